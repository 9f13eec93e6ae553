#pragma once
// Printer transport: moves bytes to a printer port or a CUPS queue and nothing else. What the bytes
// are (ZPL, a print file) is decided by the callers in U_EtiquetaZPL and U_GeraEtiquetaProducao.
//
// Port names, as the station row stores them:
//   "GENERIC" (any case)  the first CUPS destination whose name contains "Generic", raw job
//   "TSPRN" (exact)       the current printer as a text document (QPrinter); "PRN" too for print files
//   LPTn (any case)       /dev/usb/lp(n-1)
//   host:port             a raw TCP connection (label printers listen on 9100)
//   anything else         a file path, truncated and written

#include "Excecoes.h"

#include <QByteArray>
#include <QString>

enum class TClassePorta { Generic, DocumentoTexto, Lpt, Tcp, Arquivo, Vazia };

// aceitaPrn: print files also accept "PRN" as the text-document printer.
TClassePorta ClassificaPorta(const QString& porta, bool aceitaPrn = false);

// The stage of a port output that failed; each has its own operator message.
enum class TEtapaImpressora { Abertura, Escrita, Fechamento, Conexao };

class EImpressora : public Exception {
public:
    EImpressora(TEtapaImpressora etapa, QString mensagem, QString detalhe = {})
        : Exception(std::move(mensagem)), Etapa(etapa), Detalhe(std::move(detalhe)) {}
    TEtapaImpressora Etapa;
    QString Detalhe; // the system's own reason, for the log
};

// The operator message of a stage, for the given port.
QString MensagemEtapaImpressora(TEtapaImpressora etapa, const QString& porta);

// Writes the bytes to a port that is not GENERIC: opens, writes, closes (always, once opened).
// Raises EImpressora with the message of the first stage that failed; a failed write still closes
// and reports the write.
void EscreveBytesPorta(const QByteArray& bytes, const QString& porta, bool aceitaPrn = false);

// TCP printers: how long to wait for the connection and for the printer to take the bytes. A printer
// on the plant network answers in milliseconds; the limits only keep a dead or hung printer from
// holding the station (and the print lock) for ever.
void DefineTemposImpressoraTcp(int conexaoMs, int escritaMs);

// ---- CUPS ------------------------------------------------------------------------------------

// The application's current printer (a CUPS destination name; empty = the CUPS default). The
// GENERIC route changes it for the whole process, as the operator's printer selection would.
QString ImpressoraAtual();
void DefineImpressoraAtual(const QString& nome);

// Makes the first destination whose upper-cased name contains the upper-cased fragment the current
// printer; none matching leaves it as it was. Returns whether one matched.
bool SelecionaImpressoraPorFragmento(const QString& fragmento);

// Result of a raw spooler job; etapa tells which step failed, codigo is CUPS' last error.
struct TResultadoSpooler {
    enum Etapa { Ok, SemImpressora, CriaTrabalho, Transfere, Conclui } etapa = Ok;
    int codigo = 0;
    QString detalhe;
    int idTrabalho = 0;
    bool ok() const { return etapa == Ok; }
};

// Sends the bytes as one raw document to the named destination (empty = the current printer, or
// the CUPS default when none is current).
TResultadoSpooler EnviaRawCups(const QString& impressora, const QByteArray& bytes, const QString& nomeDocumento);
