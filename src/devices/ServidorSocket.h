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
// Lives on the user-interface thread, like every device object of the station.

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

  private:
    void falhaAceite(QAbstractSocket::SocketError erro);

    QTimer FRetomada;
};
