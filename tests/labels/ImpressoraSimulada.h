#pragma once
// Runs orvel-sim-impressora for a test: a raw TCP printer on a free port whose jobs land in a
// temporary folder, one file per job.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ImpressoraSimulada {
public:
    // modo: how it takes connections (normal, recusa, trava, fecha, corta, reinicia); estado: its
    // status knobs (--sem-papel, --pausada, --sem-status, ...). See orvel-sim-impressora --help.
    explicit ImpressoraSimulada(const QString& modo = QStringLiteral("normal"), const QStringList& estado = {}) {
        FProcesso.setProgram(QStringLiteral(ORVEL_SIM_IMPRESSORA));
        FProcesso.setArguments(QStringList{QStringLiteral("--porta"), QStringLiteral("0"), QStringLiteral("--pasta"),
                                           FPasta.path(), QStringLiteral("--modo"), modo} +
                               estado);
        FProcesso.start();
        QDeadlineTimer prazo(10000);
        while (!FProcesso.canReadLine() && !prazo.hasExpired())
            FProcesso.waitForReadyRead(int(qMax<qint64>(1, prazo.remainingTime())));
        const QByteArray linha = FProcesso.readLine().trimmed();
        if (linha.startsWith("ouvindo "))
            FPorta = linha.mid(8).toInt();
        EXPECT_GT(FPorta, 0) << "o simulador não anunciou a porta";
    }
    ~ImpressoraSimulada() {
        FProcesso.kill();
        FProcesso.waitForFinished(5000);
    }

    int Porta() const { return FPorta; }
    // Where the jobs (and, with --png, their pictures) land.
    QString Pasta() const { return FPasta.path(); }
    QString Endereco() const { return QStringLiteral("127.0.0.1:%1").arg(FPorta); }

    // The jobs received so far, oldest first.
    QList<QByteArray> Trabalhos() const {
        QList<QByteArray> r;
        const QDir d(FPasta.path());
        for (const QString& nome : d.entryList({QStringLiteral("trabalho-*.prn")}, QDir::Files, QDir::Name)) {
            QFile f(d.filePath(nome));
            if (f.open(QIODevice::ReadOnly))
                r << f.readAll();
        }
        return r;
    }
    // Waits until n jobs are complete or the deadline passes.
    QList<QByteArray> AguardaTrabalhos(int n, int ms = 10000) {
        QDeadlineTimer prazo(ms);
        QList<QByteArray> r = Trabalhos();
        while (r.size() < n && !prazo.hasExpired()) {
            FProcesso.waitForReadyRead(50);
            FProcesso.readAll();
            r = Trabalhos();
        }
        return r;
    }

private:
    QTemporaryDir FPasta;
    QProcess FProcesso;
    int FPorta = 0;
};
