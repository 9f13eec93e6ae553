#pragma once
// The record of the labels a station sends (orvel_pcp.etiqueta_enviada): one row per label that went
// to a printer (a box label or an error pre-label), written once the printer's outcome is known,
// with the bytes exactly as they went out. It is the plant's audit trail of what was printed for a
// box, and what the plant overview draws.
//
// Owner: a label job's output step (TSaidaEtiqueta). Runs on the job's thread, on the job's own
// connection, one statement per label, never inside a transaction of the job. A row that cannot be
// written is only logged: the label is already out (or failed for its own reason), and neither the
// job nor the line waits on the record beyond that one statement.

#include "Etiqueta.h"

#include <QByteArray>
#include <QString>

// One label handed to a printer and what became of it.
struct TEnvioEtiqueta {
    QByteArray bytes;   // as they went to the port or the spooler
    QString impressora; // the port or printer name the label went to
    double idLayout = 0;
    int pontosPorMm = 0; // the printer's resolution (8, 12, 24); 0 = not known
    QString falha;       // empty: printed; otherwise why it did not come out
};

// The printer's dots per mm for the station's resolution setting ("1", "2", "3": 203, 300, 600
// dpi); 0 for any other value.
int PontosPorMmResolucao(const QString& resolucao);

class TRegistroEtiquetaEnviada {
  public:
    // `etiqueta`: the job's record (its origin names the event row); `banco`: the job's connection.
    TRegistroEtiquetaEnviada(const TEtiqueta& etiqueta, QString banco);

    // Writes the row. Never raises: false when the label belongs to no event row of the station
    // (nothing to record) or the row could not be written (logged as a warning).
    bool Registra(const TEnvioEtiqueta& envio) const;

  private:
    const TEtiqueta& FEtiqueta;
    QString FBanco;
};
