#include "ServidorSocket.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPortas)

TServidorSocket::TServidorSocket(QObject* parent) : QTcpServer(parent) {
    FRetomada.setSingleShot(true);
    FRetomada.setInterval(PausaAceiteMs);
    connect(&FRetomada, &QTimer::timeout, this, [this] {
        if (isListening())
            resumeAccepting();
    });
    connect(this, &QTcpServer::acceptError, this, &TServidorSocket::falhaAceite);
}

void TServidorSocket::falhaAceite(QAbstractSocket::SocketError erro) {
    pauseAccepting();
    // One line per pause: a shortage that lasts logs twice a second, not at every turn of the loop.
    qCWarning(lcPortas) << "servidor na porta" << serverPort() << "não aceitou uma conexão (" << erro << errorString()
                        << "): nova tentativa em" << PausaAceiteMs << "ms";
    FRetomada.start();
}
