/*
 * Checks each scale frame of a box's window and keeps the weight of the last one that is fresh,
 * non-negative and, when required, stable.
 */
#include "PesoJanela.h"

#include "U_RotinaBalanca.h"

bool TPesoJanela::SomenteEstavel(const TBalanca& balanca, bool balancaSemEstabilidade) {
    return balanca.IndicaEstabilidade() && !balancaSemEstabilidade;
}

bool TPesoJanela::Considera(const TBalanca& balanca) {
    if (!balanca.PesoLido() || balanca.Peso() < 0)
        return false;
    if (FSomenteEstavel && !balanca.PesoEstavel())
        return false;
    FPeso = balanca.Peso();
    return true;
}
