#pragma once
// A pair of linked pseudo terminals made by socat: what is written to one end is read on the other.
// The station side is linked as PASTA/COMn (found through ORVEL_PORTAS), the device side as
// PASTA/peerN.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QtCore/qtestsupport_core.h>

#include <csignal>
#include <sys/prctl.h>

class ParPty {
  public:
    ParPty(const QString& pasta, int numero)
        : Estacao(QDir(pasta).filePath(QStringLiteral("COM%1").arg(numero))),
          Dispositivo(QDir(pasta).filePath(QStringLiteral("peer%1").arg(numero))) {
        FSocat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Even a crashed test must not leave socat behind.
        FSocat.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        FSocat.start(QStringLiteral("socat"),
                     {QStringLiteral("pty,raw,echo=0,link=") + Estacao, QStringLiteral("pty,raw,echo=0,link=") + Dispositivo});
        // socat creates the links a moment after it starts.
        Pronto = FSocat.waitForStarted(5000) &&
                 QTest::qWaitFor([this] { return QFileInfo::exists(Estacao) && QFileInfo::exists(Dispositivo); }, 5000);
    }
    ~ParPty() {
        FSocat.terminate();
        if (!FSocat.waitForFinished(3000))
            FSocat.kill();
        FSocat.waitForFinished(3000);
    }
    ParPty(const ParPty&) = delete;
    ParPty& operator=(const ParPty&) = delete;

    const QString Estacao;
    const QString Dispositivo;
    bool Pronto = false;

  private:
    QProcess FSocat;
};
