#pragma once
// TSocketReconectavel: a device's client socket (the network scale) that stays connected while a
// run lasts. When the connection drops, or a dial fails, it dials again after a pause that doubles
// from EsperaInicialMs up to EsperaMaximaMs, until the device answers or the program closes it
// (FechaPeriferico). A loss is reported once (Perdida), however many dials fail before the device
// is back (Recuperada).
//
// Dialled with ConectaSocket (Rotinas.h), which notes the address to dial again; otherwise a plain
// QTcpSocket. Lives and runs on the user-interface thread, like every device object.

#include <QAbstractSocket>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

class TSocketReconectavel : public QTcpSocket {
    Q_OBJECT
  public:
    // A device back on its feet (a scale restarted, a network port up again) is connected within
    // about a second; one away for long costs a dial every few seconds, and is weighed again at
    // most that long after it returns.
    static constexpr int EsperaInicialMs = 250;
    static constexpr int EsperaMaximaMs = 4000;

    explicit TSocketReconectavel(QObject* parent = nullptr);
    // Closed by the program: a socket destroyed while connected is no lost device.
    ~TSocketReconectavel() override;

    // A new dial is scheduled (the device is away; a dial the program called off meanwhile is
    // dropped when its time comes).
    bool Aguardando() const { return FTentativa.isActive(); }
    // The pause before the dial after the next failure.
    int ProximaEsperaMs() const { return FEspera; }

  signals:
    // The connection dropped or could not be made, with the socket's reason: once per loss.
    void Perdida(const QString& motivo);
    // Connected again after a loss.
    void Recuperada();

  private:
    void estadoMudou(QAbstractSocket::SocketState estado);
    void disca();

    QTimer FTentativa; // a child of the socket, so it follows it to its thread
    int FEspera = EsperaInicialMs;
    bool FPerdida = false; // reported, and not connected since
};
