// orvel-diag impressora against the printer simulator: what the printer says of itself, one
// name=value per line, and the exit code a technician's script can test.

#include "../labels/ImpressoraSimulada.h"

#include <QProcess>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// The exit code and both output streams of one run, the streams decoded as UTF-8 so they can be
// compared with the Portuguese messages.
struct Resultado {
    int codigo;
    QString saida, erro;
};

// Runs orvel-diag impressora with the given arguments. A run that does not finish within 15 s is
// recorded as a failure, but its exit code and any output are still returned, so later checks
// report what they can.
Resultado Diag(const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral(ORVEL_DIAG), QStringList{QStringLiteral("impressora")} + argumentos);
    EXPECT_TRUE(p.waitForFinished(15000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

// Each case gives simulator flags, the expected exit code and lines that must appear. A paused
// printer exits 0 like a ready one, while missing paper, missing ribbon or an open head exits 1.
TEST(OrvelDiagImpressora, MostraOStatusDecodificado) {
    const struct {
        QStringList estado;
        int codigo;
        QStringList linhas; // present in the output
    } casos[] = {
        {{},
         0,
         {"respondeu=sim", "papel_acabou=0", "ribbon_acabou=0", "cabeca_aberta=0", "pausada=0",
          "situacao=pronta"}},
        {{"--sem-papel"}, 1, {"papel_acabou=1", "situacao=Impressora sem papel."}},
        {{"--sem-ribbon", "--cabeca-aberta"},
         1,
         {"ribbon_acabou=1", "cabeca_aberta=1",
          "situacao=Impressora sem ribbon e com a cabeça de impressão aberta."}},
        {{"--pausada"}, 0, {"pausada=1", "situacao=em pausa: guarda as etiquetas até ser liberada"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.estado.join(' ').toStdString());
        ImpressoraSimulada impressora(QStringLiteral("normal"), c.estado);
        const Resultado r = Diag({QStringLiteral("--porta"), impressora.Endereco()});
        EXPECT_EQ(r.codigo, c.codigo) << r.erro.toStdString();
        const QStringList linhas = r.saida.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The first line always names the port that was probed, whatever the printer answered.
        EXPECT_EQ(linhas.value(0), QStringLiteral("porta=") + impressora.Endereco());
        for (const QString& l : c.linhas)
            EXPECT_TRUE(linhas.contains(l)) << l.toStdString() << "\n" << r.saida.toStdString();
        // Asking is not printing: a job sent afterwards is the only one stored.
        QTcpSocket job;
        // The job is sent on a fresh connection after the query. AguardaTrabalhos(1) must then
        // return exactly this job, which shows the status query stored nothing.
        job.connectToHost(QStringLiteral("127.0.0.1"), quint16(impressora.Porta()));
        ASSERT_TRUE(job.waitForConnected(5000));
        job.write("^XA^XZ");
        job.disconnectFromHost();
        // The disconnect may already be done when it returns, so the state is checked before
        // waiting.
        EXPECT_TRUE(job.state() == QAbstractSocket::UnconnectedState || job.waitForDisconnected(5000));
        EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{"^XA^XZ"});
    }
}

// One printer accepts connections but never answers status; the other refuses the connection. Exit
// 1 is for a printer that is silent or unreachable. Exit 2 is for usage errors: a missing --porta,
// a port not in HOST:PORTA form, or a non-numeric --tempo.
TEST(OrvelDiagImpressora, SemRespostaInacessivelOuUsoIncorreto) {
    ImpressoraSimulada muda(QStringLiteral("normal"), {QStringLiteral("--sem-status")});
    ImpressoraSimulada recusa(QStringLiteral("recusa"));
    const struct {
        QStringList argumentos;
        int codigo;
        QString saida, erro;
    } casos[] = {
        {{"--porta", muda.Endereco(), "--tempo", "300"},
         1,
         "respondeu=nao",
         "não respondeu ao status em 300 ms"},
        {{"--porta", recusa.Endereco()},
         1,
         "",
         "Problemas ao abrir a porta " + recusa.Endereco() + " da impressora ! (Connection refused)"},
        {{"--porta", "LPT1"}, 2, "", "--porta HOST:PORTA é obrigatória"},
        {{}, 2, "", "--porta HOST:PORTA é obrigatória"},
        {{"--porta", muda.Endereco(), "--tempo", "x"}, 2, "", "opção inválida: --tempo x"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.argumentos.join(' ').toStdString());
        const Resultado r = Diag(c.argumentos);
        EXPECT_EQ(r.codigo, c.codigo);
        // An empty expected output matches any output, because contains("") is true, so those
        // cases check only stderr.
        EXPECT_TRUE(r.saida.contains(c.saida)) << r.saida.toStdString();
        EXPECT_TRUE(r.erro.contains(c.erro)) << r.erro.toStdString();
    }
}
