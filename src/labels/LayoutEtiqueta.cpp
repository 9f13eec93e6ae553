/*
 * Reads a label layout's header row from ORVEL_VEN.LAYOUT_EXP on a named connection and maps its
 * columns into a TCabecalhoLayout. LeCabecalhoLayout runs the query and hands the current row to
 * CabecalhoLayout, which can also map rows of other queries that select the same columns.
 */
#include "LayoutEtiqueta.h"

#include "Query.h"

bool LeCabecalhoLayout(const QString& banco, double idLayout, TCabecalhoLayout& cabecalho) {
    TQuery q(banco);
    q.PreparaNoServidor = true; // once per label, on a connection that prints label after label
    q.SQL << QStringLiteral(
                 "SELECT L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.ID_IDIOMA, L.SQL,")
          << QStringLiteral("       L.ATIVO, COALESCE(L.NOVO_LAYOUT, 0) NOVO_LAYOUT")
          << QStringLiteral("  FROM ORVEL_VEN.LAYOUT_EXP L")
          << QStringLiteral(" WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT");
    q.ParamByName(QStringLiteral("ID_LAYOUT")).SetAsFloat(idLayout);
    q.Open();
    // When no row has that id, the header passed in is left untouched and the caller gets false.
    if (q.IsEmpty())
        return false;
    cabecalho = CabecalhoLayout(q);
    return true;
}

TCabecalhoLayout CabecalhoLayout(const TQuery& linha) {
    TCabecalhoLayout c;
    c.id = linha.FieldByName(QStringLiteral("ID_LAYOUT_EXP")).AsString();
    c.descricao = linha.FieldByName(QStringLiteral("DESCRICAO")).AsString();
    c.sql = linha.FieldByName(QStringLiteral("SQL")).AsString();
    c.ativo = linha.FieldByName(QStringLiteral("ATIVO")).AsInteger();
    c.novoLayout = linha.FieldByName(QStringLiteral("NOVO_LAYOUT")).AsInteger();
    return c;
}
