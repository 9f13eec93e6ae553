#pragma once
// A label's output, once its bytes are final: ZPL labels to the record's printer port, and the
// print files of field-list layouts to a port or the spooler. Every wait on the printer (its
// status, the connection, the write, the close) is bounded by the transport (SaidaImpressora.h);
// a paused printer is only a notice, the label is not lost.
//
// Every label handed to a printer is recorded with its outcome (RegistroEtiquetaEnviada.h), on the
// job's connection, once that outcome is known.
//
// Owner: a label job (TGeraEtiquetaTesteira), one per job; runs on the job's thread. Messages go
// through the job's relay.

#include "Etiqueta.h"
#include "RegistroEtiquetaEnviada.h"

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

// What goes out for a print file: on a port its bytes without line breaks and one CR LF (the
// GENERIC route: its text in UTF-8, without the CR LF); through the spooler its bytes unchanged.
QByteArray BytesEnviadosArquivoImpressao(const QByteArray& arquivo, const QString& porta, bool spooler);

class TSaidaEtiqueta {
  public:
    // `banco`: the job's connection, where the labels sent are recorded.
    TSaidaEtiqueta(const TEtiqueta& etiqueta, const QString& banco, TRelayMensagem mensagem);

    // ZPL labels to the record's port, the layout's use stamped after each (EnviaEtiquetasZPL).
    // Raises Exception with the operator message at the first label that did not go out.
    void EnviaZPL(const TEtiquetasZPL& etiquetas, double idLayout) const;
    // A print file of the layout (ImprimeArquivoPortaCom, ImprimeArquivoSpoolerCom).
    int ImprimeArquivoPorta(const QString& arquivo, const QString& porta, double idLayout) const;
    int ImprimeArquivoSpooler(const QString& arquivo, const QString& impressora, double idLayout) const;
    // A text-mode field-list label the layout's branch sent itself (EnviaTextoImpressora), with the
    // reason it did not go out (empty: printed).
    void RegistraTexto(const QString& texto, double idLayout, const QString& falha) const;

  private:
    int ImprimeArquivo(const QString& arquivo, const QString& destino, double idLayout, bool spooler) const;
    // The station's printer resolution, read once per job (print files carry none of their own).
    int PontosPorMmEstacao() const;

    const TEtiqueta& etiqueta;
    TRelayMensagem FMensagem;
    TRegistroEtiquetaEnviada FRegistro;
    mutable int FPontosPorMm = -1; // -1: not read yet
};
