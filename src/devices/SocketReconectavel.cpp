#include "SocketReconectavel.h"

#include "Rotinas.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcPortas)

TSocketReconectavel::TSocketReconectavel(QObject* parent) : QTcpSocket(parent), FTentativa(this) {
    FTentativa.setSingleShot(true);
    connect(&FTentativa, &QTimer::timeout, this, &TSocketReconectavel::disca);
    connect(this, &QAbstractSocket::stateChanged, this, &TSocketReconectavel::estadoMudou);
}

TSocketReconectavel::~TSocketReconectavel() {
    FechaPeriferico(this);
}

void TSocketReconectavel::estadoMudou(QAbstractSocket::SocketState estado) {
    if (!SocketDeveFicarConectado(this)) {
        // Closed (or being dialled anew) by the program: nothing is lost, nothing to dial again.
        FTentativa.stop();
        FEspera = EsperaInicialMs;
        FPerdida = false;
        return;
    }
    if (estado == QAbstractSocket::ConnectedState) {
        FTentativa.stop();
        FEspera = EsperaInicialMs;
        if (FPerdida) {
            FPerdida = false;
            qCInfo(lcPortas).noquote() << "conexão com" << EnderecoSocket(this) << "restabelecida";
            emit Recuperada();
        }
        return;
    }
    if (estado != QAbstractSocket::UnconnectedState || FTentativa.isActive())
        return;
    // The socket has its reason by now (a refused dial, the peer gone), whichever signal comes first.
    if (!FPerdida) {
        FPerdida = true;
        qCWarning(lcPortas).noquote() << "conexão com" << EnderecoSocket(this) << "perdida:" << errorString()
                                      << "- nova tentativa a cada" << EsperaMaximaMs << "ms no máximo";
        emit Perdida(errorString());
    }
    FTentativa.start(FEspera);
    FEspera = std::min(2 * FEspera, EsperaMaximaMs);
}

void TSocketReconectavel::disca() {
    if (!SocketDeveFicarConectado(this)) {
        // Closed by the program while it waited: the dial is called off.
        FEspera = EsperaInicialMs;
        FPerdida = false;
        return;
    }
    RediscaSocket(this);
}
