#include "ServidorSocket.h"

#include <QChildEvent>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPortas)

TServidorSocket::TServidorSocket(QObject* parent) : QTcpServer(parent), FRetomada(this) {
    FRetomada.setSingleShot(true);
    FRetomada.setInterval(PausaAceiteMs);
    connect(&FRetomada, &QTimer::timeout, this, [this] {
        if (isListening())
            resumeAccepting();
    });
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        FErroAceite = errorString();
        // Outside a watched wake-up (before the notifier was found), the signal is all there is.
        if (!FNaNotificacao)
            PausaAceite(FErroAceite);
    });
}

void TServidorSocket::incomingConnection(qintptr descritor) {
    ++FAceitas;
    QTcpServer::incomingConnection(descritor);
}

void TServidorSocket::childEvent(QChildEvent* evento) {
    // listen() makes a socket engine, a child of the server, and only then the engine's notifier:
    // it is looked for once listen() has returned.
    if (evento->added())
        QMetaObject::invokeMethod(this, &TServidorSocket::VigiaNotificador, Qt::QueuedConnection);
    QTcpServer::childEvent(evento);
}

void TServidorSocket::VigiaNotificador() {
    if (!isListening())
        return;
    const qintptr descritor = socketDescriptor();
    if (FNotificador && FNotificador->socket() == descritor)
        return;
    for (QSocketNotifier* n : findChildren<QSocketNotifier*>()) {
        if (n->socket() == descritor && n->type() == QSocketNotifier::Read) {
            FNotificador = n;
            n->installEventFilter(this);
            return;
        }
    }
    qCWarning(lcPortas) << "servidor na porta" << serverPort()
                        << ": notificador do socket de escuta não encontrado; a pausa depende do aviso do Qt";
}

bool TServidorSocket::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto != FNotificador || evento->type() != QEvent::SockAct)
        return QTcpServer::eventFilter(objeto, evento);
    // Qt accepts whatever the system hands over, and here it is seen whether anything came.
    const QPointer<TServidorSocket> vivo(this);
    const quint64 antes = FAceitas;
    FNaNotificacao = true;
    FErroAceite.clear();
    objeto->event(evento);
    if (!vivo)
        return true;
    FNaNotificacao = false;
    if (FAceitas == antes && isListening())
        PausaAceite(FErroAceite.isEmpty() ? QStringLiteral("accept falhou sem erro informado pelo Qt") : FErroAceite);
    return true;
}

void TServidorSocket::PausaAceite(const QString& motivo) {
    pauseAccepting();
    if (FRetomada.isActive())
        return;
    // One line per pause: a shortage that lasts logs twice a second, not at every turn of the loop.
    qCWarning(lcPortas) << "servidor na porta" << serverPort() << "não aceitou uma conexão (" << motivo
                        << "): nova tentativa em" << PausaAceiteMs << "ms";
    FRetomada.start();
}
