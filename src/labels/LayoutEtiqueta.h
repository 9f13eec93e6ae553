#pragma once
// A label's layout and its substitution: the layout's header (which of the two kinds it is, its
// data statement) and, for a ZPL template layout, the label texts its statement's rows make. A
// field-list layout builds its print file in its own branch (EtiquetaListaCampos.h).
//
// Owner: a label job (TGeraEtiquetaTesteira), one per job; runs on the job's thread. The header is
// read on the job's connection (the name given); the ZPL layout's statements run on "Data_Base",
// as every ZPL label's do.

#include "U_EtiquetaZPL.h"

#include <QString>

class TQuery;

// The layout header columns the job and the field-list branch use.
struct TCabecalhoLayout {
    QString id;        // ID_LAYOUT_EXP as text
    QString descricao; // DESCRICAO
    QString sql;       // the data statement
    int ativo = 1;     // 0 = inactive
    int novoLayout = 0;
};
// The header from the current row of a statement over ORVEL_VEN.LAYOUT_EXP that selects those
// columns (NOVO_LAYOUT with its nulls as 0).
TCabecalhoLayout CabecalhoLayout(const TQuery& linha);
// Reads a layout's header; false when there is no such layout.
bool LeCabecalhoLayout(const QString& banco, double idLayout, TCabecalhoLayout& cabecalho);

class TLayoutEtiqueta {
  public:
    explicit TLayoutEtiqueta(QString banco) : FBanco(std::move(banco)) {}

    // The layout's header; false when there is no such layout.
    bool LeCabecalho(double idLayout, TCabecalhoLayout& cabecalho) const {
        return LeCabecalhoLayout(FBanco, idLayout, cabecalho);
    }
    // A ZPL template layout's labels for the parameters, at the station's resolution
    // (SubstituiEtiquetasZPL). Raises Exception with the operator message.
    TEtiquetasZPL SubstituiZPL(const TParametrosEtiquetaList& parametros, const QString& sqlFixa,
                               double idLayout) const {
        return SubstituiEtiquetasZPL(parametros, sqlFixa, idLayout, QString());
    }

  private:
    QString FBanco;
};
