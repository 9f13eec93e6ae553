#pragma once
// A private CUPS scheduler for a test: it listens only on a Unix socket in a temporary folder, and
// the client library is pointed at it with CUPS_SERVER, so the machine's own printers are never
// touched. libcups reads CUPS_SERVER once per process: a test that uses it is an executable of its
// own, and starts the scheduler before anything in the process asks for a printer.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

class EscalonadorCups {
  public:
    ~EscalonadorCups() { Para(); }

    // Starts the scheduler; a failure is reported as a test failure and leaves Rodando() false.
    void Inicia() {
        if (!QFileInfo::exists(Cupsd()) || !QFileInfo::exists(Lpadmin())) {
            ADD_FAILURE() << "cupsd is not installed: run scripts/setup";
            return;
        }
        const QString d = FPasta.path();
        for (const char* sub : {"spool", "cache", "state", "log", "tmp", "etc/ppd"})
            QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub));
        FSocket = d + QStringLiteral("/cups.sock");
        Escreve(QStringLiteral("cupsd.conf"),
                QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                    .arg(FSocket));
        // Run by root, the scheduler drops to lp for its backends; the folder must be readable.
        const QString usuario = geteuid() == 0 ? QStringLiteral("User lp\nGroup lp\nSystemGroup root\n") : QString();
        Escreve(QStringLiteral("cups-files.conf"),
                QStringLiteral("ServerRoot %1/etc\nStateDir %1/state\nCacheDir %1/cache\nRequestRoot %1/spool\n"
                               "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                               "PageLog %1/log/page_log\nDataDir /usr/share/cups\nServerBin /usr/lib/cups\n"
                               "FileDevice No\n")
                        .arg(d) +
                    usuario);
        QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                     QFileDevice::ExeOther);

        FCupsd.start(Cupsd(), {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/cupsd.conf"),
                               QStringLiteral("-s"), d + QStringLiteral("/cups-files.conf")});
        if (!FCupsd.waitForStarted(5000)) {
            ADD_FAILURE() << "cupsd did not start";
            return;
        }
        QDeadlineTimer prazo(15000);
        while (!QFileInfo::exists(FSocket) && !prazo.hasExpired() && FCupsd.state() == QProcess::Running)
            FCupsd.waitForFinished(50);
        if (!QFileInfo::exists(FSocket)) {
            ADD_FAILURE() << "o escalonador não abriu o socket: " << Log().toStdString();
            return;
        }
        qputenv("CUPS_SERVER", FSocket.toUtf8());
    }
    bool Rodando() const { return FCupsd.state() == QProcess::Running && QFileInfo::exists(FSocket); }

    // A raw queue (bytes passed unchanged) whose device is a TCP printer at `endereco` (host:port).
    void AdicionaFilaRaw(const QString& nome, const QString& endereco, bool padrao) {
        Admin({QStringLiteral("-p"), nome, QStringLiteral("-E"), QStringLiteral("-v"),
               QStringLiteral("socket://%1").arg(endereco), QStringLiteral("-m"), QStringLiteral("raw")});
        if (padrao)
            Admin({QStringLiteral("-d"), nome});
    }

    // The scheduler's error log, for failure messages.
    QString Log() const {
        QFile f(FPasta.filePath(QStringLiteral("log/error_log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString Pasta() const { return FPasta.path(); }

    void Para() {
        if (FCupsd.state() == QProcess::NotRunning)
            return;
        FCupsd.terminate();
        if (!FCupsd.waitForFinished(5000))
            FCupsd.kill();
        FCupsd.waitForFinished(5000);
    }

  private:
    static QString Cupsd() { return QStringLiteral("/usr/sbin/cupsd"); }
    static QString Lpadmin() { return QStringLiteral("/usr/sbin/lpadmin"); }

    void Escreve(const QString& nome, const QString& texto) {
        QFile f(FPasta.filePath(nome));
        if (!f.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot write " << nome.toStdString();
        f.write(texto.toUtf8());
    }
    void Admin(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), FSocket);
        p.setProcessEnvironment(env);
        p.start(Lpadmin(), args);
        if (!p.waitForFinished(15000) || p.exitCode() != 0)
            ADD_FAILURE() << "lpadmin " << args.join(' ').toStdString() << ": "
                          << p.readAllStandardError().toStdString();
    }

    QTemporaryDir FPasta;
    QString FSocket;
    QProcess FCupsd;
};
