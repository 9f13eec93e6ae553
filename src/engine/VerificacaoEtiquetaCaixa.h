#pragma once
// A box's label checked before it is printed. The label is made here exactly as the label job
// would make it (the layout's header, the parameters from the label record, the layout's statement
// on this thread's "Data_Base"), so inside the box's transaction it sees the box's own rows before
// they are committed; each text is then drawn at its printer's resolution and read back
// (VerificacaoEtiqueta.h). The texts that passed go to the label job, which sends them as they are:
// what was checked is what is printed.
//
// A field-list layout's print file is not a ZPL label of the station's making: it is not drawn
// here and goes out as before.
//
// Thread: the caller's (the engine's worker, or whoever prints an error pre-label).

#include "U_EtiquetaZPL.h"
#include "VerificacaoEtiqueta.h"

#include <QString>

#include <memory>

struct TCaixaProducao;
struct TEtiqueta;

struct TEtiquetaVerificada {
    bool aprovada = true;
    QString motivo; // the check that failed and what it found, for the refusal row and the operator
    // The texts checked, for the label job to send as they are; null when nothing was made here (a
    // field-list layout).
    std::shared_ptr<const TEtiquetasZPL> etiquetas;
    int codigos = 0; // bar codes read back
};

// Makes the label of the record and checks every text of it. A database error passes through (the
// box takes the database's failure path); any other failure to make the label (no such layout, a
// statement that returns no row, a bad template) fails the check with its message.
TEtiquetaVerificada VerificaEtiquetaCaixa(const TEtiqueta& etiqueta, const TRegistroVerificado& registro,
                                          TModoVerificacao modo);

// What the box's registration decided, as the label must carry it.
TRegistroVerificado RegistroDaCaixa(const TCaixaProducao& c);
