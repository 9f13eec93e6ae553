#pragma once
// A raw TCP connection to a label printer (port 9100 of a ZPL printer), driven blocking from the
// calling thread (a label job or orvel-diag): every wait has a deadline, and a failure raises
// EImpressora with the operator message of its stage.
//
// "Sent" is not "printed": after the job's bytes the connection is half-closed and the printer's
// orderly close is awaited. A printer that resets the connection, or closes it before it took
// every byte, did not print the label.
//
// Plain POSIX sockets rather than QTcpSocket: a half-close, the socket's pending error and the
// count of bytes the printer has not acknowledged are what tell a printed label from a lost one,
// and Qt exposes none of them.

#include "SaidaImpressora.h"
#include "StatusImpressoraZpl.h"

#include <QByteArray>
#include <QString>

class TConexaoImpressoraTcp {
  public:
    // `nome`: the port name as the station stores it, for the messages.
    TConexaoImpressoraTcp(QString host, quint16 porta, QString nome);
    ~TConexaoImpressoraTcp(); // closes at once, without waiting for the printer
    TConexaoImpressoraTcp(const TConexaoImpressoraTcp&) = delete;
    TConexaoImpressoraTcp& operator=(const TConexaoImpressoraTcp&) = delete;

    // Raises EImpressora (opening stage) when no address of the host accepts within `ms`.
    void Conecta(int ms);
    // Sends "~HS" and reads the answer for up to `ms`. False when the printer gave no complete,
    // valid answer in time (some printers stay silent while out of paper).
    bool ConsultaStatus(TStatusImpressoraZpl& status, int ms);
    // Hands every byte to the system within `ms` (writing stage).
    void Envia(const QByteArray& bytes, int ms);
    // Half-closes and waits up to `ms` for the printer's orderly close. A reset, or a close before
    // the printer acknowledged every byte, is the writing stage; no close in time is the closing
    // stage. The connection is closed either way.
    void Conclui(int ms);
    // Closes at once (a job that failed or was refused).
    void Fecha();

  private:
    [[noreturn]] void Falha(TEtapaImpressora etapa, const QString& detalhe);
    QString FHost;
    quint16 FPorta;
    QString FNome;
    int FSocket = -1;
};
