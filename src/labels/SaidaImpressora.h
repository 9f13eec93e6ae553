#pragma once
// Printer transport: moves bytes to a printer port or a CUPS queue and nothing else. What the bytes
// are (ZPL, a print file) is decided by the callers in U_EtiquetaZPL and SaidaEtiqueta.
//
// Port names, as the station row stores them (blanks around the name are ignored):
//   "GENERIC" (any case)  the first CUPS destination whose name contains "Generic", raw job
//   "TSPRN" (exact)       the current printer as a text document (QPrinter); "PRN" too for print files
//   LPTn (any case)       /dev/usb/lp(n-1); PRN in any other use is LPT1, as on the plant's stations
//   COMn (any case)       the serial port of that name (TComPort's mapping: $ORVEL_PORTAS/COMn or
//                         /dev/ttyS(n-1))
//   host:port             a raw TCP connection (label printers listen on 9100)
//   \\host\queue          the spooler queue "queue" (a CUPS destination), raw job
//   a path with a "/"     a file, truncated and written (created when missing)
// Any other name is refused: a bare word would otherwise become a file in the working folder and
// the label would count as printed.
//
// Every wait (connecting, writing, the printer's close) has a deadline, so a dead printer never
// holds the job, and with it the print lock, for ever.

#include "Excecoes.h"
#include "StatusImpressoraZpl.h"

#include <QByteArray>
#include <QString>

#include <functional>

enum class TClassePorta { Generic, DocumentoTexto, Lpt, Serial, Tcp, Spooler, Arquivo, Vazia, Invalida };

// aceitaPrn: print files also accept "PRN" as the text-document printer.
TClassePorta ClassificaPorta(const QString& porta, bool aceitaPrn = false);
// The device or file a port name of the classes Lpt, Serial or Arquivo is written to; empty for
// the other classes.
QString CaminhoPorta(const QString& porta, bool aceitaPrn = false);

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
// and reports the write. consultaStatusZpl: a TCP printer is first asked for its host status and
// refused while it cannot print (see StatusImpressoraZpl.h), and also when it gives no valid answer
// within TTemposImpressora::statusMs (silent, or answering something that is no host status).
void EscreveBytesPorta(const QByteArray& bytes, const QString& porta, bool aceitaPrn = false,
                       bool consultaStatusZpl = false);

// How long each wait on a printer may last. A printer on the plant network answers in milliseconds;
// the limits only keep a dead or hung printer from holding the station (and the print lock) for ever.
struct TTemposImpressora {
    int conexaoMs = 5000;    // a TCP connection
    int escritaMs = 10000;   // the bytes of one job taken by the TCP printer or the device
    int fechamentoMs = 5000; // the TCP printer's close after the job; a serial port draining its output
    int statusMs = 2000;     // the answer to "~HS"
};
void DefineTemposImpressora(const TTemposImpressora& tempos);
TTemposImpressora TemposImpressora();

// Asks the ZPL printer of a host:port port for its host status, on a connection of its own.
// Raises EImpressora when the port is no host:port or cannot be reached; false when the printer
// did not answer in time.
bool ConsultaStatusImpressora(const QString& porta, TStatusImpressoraZpl& status);

// The printer's state as this process last read it with ~HS (before a label, or by
// ConsultaStatusImpressora), in the operator's words: "pronta", "em pausa", the reasons it cannot
// print ("Impressora sem papel."), "sem resposta ao status" or "inacessível". Empty when this
// process never asked that port. Any thread. The station publishes it for the plant overview.
QString UltimoEstadoImpressora(const QString& porta);

// Notices about a printer that do not fail the label (a paused printer keeps the job and prints it
// when resumed). The label job installs a receiver for its thread while it runs, so the notices
// reach the station's monitor log; without one they only go to the log category.
class TReceptorAvisosImpressora {
public:
    explicit TReceptorAvisosImpressora(std::function<void(const QString&)> receptor);
    ~TReceptorAvisosImpressora();
    TReceptorAvisosImpressora(const TReceptorAvisosImpressora&) = delete;
    TReceptorAvisosImpressora& operator=(const TReceptorAvisosImpressora&) = delete;

private:
    std::function<void(const QString&)> FReceptor;
    TReceptorAvisosImpressora* FAnterior;
    friend void AvisaImpressora(const QString& texto);
};
void AvisaImpressora(const QString& texto);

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
