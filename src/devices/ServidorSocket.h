#pragma once
// TServidorSocket: the station's listening socket, to which the "Torfresma" and "WR Automação" line
// controllers connect.
//
// When a connection cannot be accepted because the process (or the system) is out of file
// descriptors, the connection stays in the kernel's queue and the listening socket stays readable:
// trying again at once fails again, as fast as the event loop turns, for as long as the shortage
// lasts. So the server stops accepting for a moment (PausaAceiteMs) after such a failure and then
// takes the queued clients as soon as descriptors are free again.
//
// A failure is recognised by what happened, not by what Qt said: every time the listening socket
// wakes the server and no connection comes out of it, accepting pauses. Qt reports some failures
// with acceptError (after pausing by itself, and never resuming), and takes others for a passing
// condition it reports nowhere, leaving the socket to wake it again at once; both end in the same
// pause here. A wake-up with nothing to accept at all (a client gone before it was accepted) costs
// one pause too: a controller connecting then waits at most PausaAceiteMs.
//
// Lives on the user-interface thread, like every device object of the station.

#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

class TServidorSocket : public QTcpServer {
    Q_OBJECT
  public:
    // Long enough for the event loop to rest, short enough that a controller waiting in the queue
    // is answered well within its own timeout.
    static constexpr int PausaAceiteMs = 500;

    explicit TServidorSocket(QObject* parent = nullptr);

    // Accepting is suspended after a failure, until the pause ends.
    bool AceitePausado() const { return FRetomada.isActive(); }

  protected:
    void incomingConnection(qintptr descritor) override;
    void childEvent(QChildEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    void VigiaNotificador();
    void PausaAceite(const QString& motivo);

    QTimer FRetomada; // a child of the server, so it follows it to its thread
    // The notifier Qt watches the listening socket with (a child of its socket engine, made anew at
    // each listen): its wake-ups pass through eventFilter.
    QPointer<QSocketNotifier> FNotificador;
    quint64 FAceitas = 0;        // connections accepted so far
    bool FNaNotificacao = false; // inside a wake-up of the listening socket
    QString FErroAceite;         // what Qt said about the last failure, if anything
};
