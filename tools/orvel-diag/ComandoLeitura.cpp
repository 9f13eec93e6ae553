// orvel-diag leitura STRING: the fields the engine takes from a reading string, one name=value
// line each, so a technician can check what a controller or PLC is sending.

#include "Excecoes.h"
#include "LeituraEquipamento.h"
#include "Subcomandos.h"

void ajudaLeitura(QTextStream& saida) {
    saida << "orvel-diag leitura STRING\n"
             "  Decompõe uma string de leitura (produto 1-9, pré-etiqueta 10-19, temperatura 20,\n"
             "  tipo de linha 21, peças 23-24, peso em gramas de 26 em diante seguido de \"g\")\n"
             "  e mostra um campo por linha: FCodigoProduto, FNumeroCaixa, FTemperatura, FTipoLinha,\n"
             "  FPecas, FPeso.\n";
}

int executaLeitura(const QStringList& argumentos, Terminal& terminal) {
    if (argumentos.size() != 1) {
        terminal.erro << "orvel-diag leitura: informe uma string de leitura (veja orvel-diag leitura --help)\n";
        return csUsoIncorreto;
    }
    try {
        const TCamposLeitura c = DecompoeLeitura(argumentos.first());
        terminal.saida << "FCodigoProduto=" << c.FCodigoProduto << '\n'
                       << "FNumeroCaixa=" << c.FNumeroCaixa << '\n'
                       << "FTemperatura=" << c.FTemperatura << '\n'
                       << "FTipoLinha=" << c.FTipoLinha << '\n'
                       << "FPecas=" << c.FPecas << '\n'
                       << "FPeso=" << c.FPeso << '\n';
    } catch (const Exception& e) {
        terminal.erro << "orvel-diag leitura: " << e.Message() << '\n';
        return csFalha;
    }
    return csSucesso;
}
