#pragma once
// The data a label is made of, beyond what the caller put in its record: the box's number (from
// the line's numbering parameters and the box number sequence) and the parameters a layout's
// statement binds, taken from the record with the look-ups some of them cost.
//
// Owner: a label job (TGeraEtiquetaTesteira), one per job. It is created on the caller's thread,
// the only moment the caller's additional-parameter dataset is read (an internal label's extra
// layout parameters are copied); from then on it runs on the job's thread, on the job's connection
// (the name given) and, for the look-ups by key, on the job's "Data_Base". The label record is the
// job's own copy, held by reference: GeraNumeroCaixa writes codigoFabricaCodBar back into it.

#include "Etiqueta.h"

#include <QList>
#include <QPair>
#include <QString>

class TParametrosEtiquetaList;

// A whole number in a box number mask: "0" a digit or a leading zero, "#" a digit when there is one,
// every other character copied in place ("0000-0000" with 52 gives "0000-0052"). Digits the mask
// has no room for go before its leftmost placeholder.
QString FormataMascaraNumero(const QString& mascara, double valor);
// Formats a box number: the sequence value with the mask (FormataMascaraNumero) followed, when
// codigoFabrica is not null, by the factory code in three digits. Raises EConvertError for a
// factory code that is no number.
QString FormataNumeroCaixa(const QString& formato, double sequencial, const QString* codigoFabrica);

class TDadosEtiqueta {
  public:
    // quantidadeEtiquetasInternas: the number of internal labels asked for, which reaches an
    // internal label's layout as a parameter.
    TDadosEtiqueta(TEtiqueta& etiqueta, QString banco, int quantidadeEtiquetasInternas);

    // A new box number; sets codigoFabricaCodBar. Empty when the numbering failed (the label goes
    // out with an empty number).
    QString GeraNumeroCaixa();
    // The parameters of a ZPL template layout: the names its statement binds, each with its type
    // and the record's value; an internal label's own items and additional parameters after them.
    void MontaParametros(TParametrosEtiquetaList& lista, const QString& sqlLayout) const;

  private:
    TEtiqueta& etiqueta;
    QString FBanco;
    int quantidadeEtiquetasInternas = 0;
    // The additional parameters of an internal label, copied when the job is created: the caller's
    // dataset belongs to the user-interface thread and may move on while the job runs.
    QList<QPair<QString, QString>> FParametrosAdicionais;
};
