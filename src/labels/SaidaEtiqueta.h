#pragma once
// A label's output, once its bytes are final: ZPL labels to the record's printer port, and the
// print files of field-list layouts to a port or the spooler. Every wait on the printer (its
// status, the connection, the write, the close) is bounded by the transport (SaidaImpressora.h);
// a paused printer is only a notice, the label is not lost.
//
// Owner: a label job (TGeraEtiquetaTesteira), one per job; runs on the job's thread. Messages go
// through the job's relay.

#include "Etiqueta.h"

#include <QByteArray>
#include <QString>

struct TEtiquetasZPL;

// The print-file routines with their message relay made explicit. 0 = sent; 1 (port) / nonzero
// (spooler, the spooler's code) = failed, after the message was shown.
int ImprimeArquivoPortaCom(const QString& arquivo, const QString& porta, const TRelayMensagem& mensagem);
int ImprimeArquivoSpoolerCom(const QString& arquivo, const QString& impressora,
                             const TRelayMensagem& mensagem);
// What a port receives of a print file: its bytes as they are (the station's code page) without its
// line breaks, and one CR LF at the end.
QByteArray BytesPortaArquivoImpressao(QByteArray arquivo);

class TSaidaEtiqueta {
  public:
    TSaidaEtiqueta(const TEtiqueta& etiqueta, TRelayMensagem mensagem);

    // ZPL labels to the record's port, the layout's use stamped after each (EnviaEtiquetasZPL).
    // Raises Exception with the operator message at the first label that did not go out.
    void EnviaZPL(const TEtiquetasZPL& etiquetas, double idLayout) const;
    // A print file (ImprimeArquivoPortaCom, ImprimeArquivoSpoolerCom).
    int ImprimeArquivoPorta(const QString& arquivo, const QString& porta) const;
    int ImprimeArquivoSpooler(const QString& arquivo, const QString& impressora) const;

  private:
    const TEtiqueta& etiqueta;
    TRelayMensagem FMensagem;
};
