// orvel-diag balanca reading a live scale: the simulated scale on a pseudo terminal, the settings
// taken from the demo station's row as the station takes them.
#include "BancoDeTeste.h"
#include "ProcessoSimulador.h"

#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using OrvelDiagBalanca = TesteComBancoDemo;

QProcess* RodaDiag(const QString& pastaPortas, const QStringList& argumentos) {
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVEL_PORTAS", pastaPortas);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(ORVEL_DIAG), QStringList{"balanca"} + argumentos);
    return p;
}

TEST_F(OrvelDiagBalanca, LeAPortaComAConfiguracaoDaEstacao) {
    QTemporaryDir pasta;
    ProcessoSimulador balanca;
    balanca.Inicia(QStringLiteral(ORVEL_SIM_BALANCA),
                   {"--pty", pasta.filePath("COM3"), "--pesos", "12345", "--intervalo", "50"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(pasta.filePath("COM3")); }, 10000))
        << balanca.Erro().toStdString();

    struct {
        QStringList argumentos;
        QString esperado; // every frame is the same weight
    } casos[] = {
        // The demo row: STX start, CR end, stability at 1, weight at 3, six digits, three decimals.
        {{"--db=" + Banco->Conninfo(), "--estacao=ORVEL-DEMO", "--porta=COM3", "--quadros=3"},
         "12,345 1 1"},
        // The row's settings can be overridden: a field one character later misreads the weight.
        {{"--db=" + Banco->Conninfo(), "--estacao=ORVEL-DEMO", "--porta=COM3", "--quadros=3", "--PosicaoInicioPeso=4",
          "--TamanhoPeso=5", "--CasasDecimaisPeso=2"},
         "123,45 1 1"},
    };
    for (const auto& c : casos) {
        std::unique_ptr<QProcess> diag(RodaDiag(pasta.path(), c.argumentos));
        ASSERT_TRUE(diag->waitForFinished(30000));
        EXPECT_EQ(diag->exitCode(), 0) << diag->readAllStandardError().toStdString();
        const QStringList linhas = QString::fromUtf8(diag->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The first frame may be one the scale wrote while nobody read the port (a stale, cut frame);
        // the frames after it are read live.
        ASSERT_EQ(linhas.size(), 3);
        EXPECT_EQ(linhas.mid(1), QStringList({c.esperado, c.esperado}));
    }
}

TEST_F(OrvelDiagBalanca, EstacaoSemParametrosOuPortaAusente) {
    QTemporaryDir pasta;
    struct {
        QStringList argumentos;
        int codigo;
        const char* mensagem;
    } casos[] = {
        {{"--db=" + Banco->Conninfo(), "--estacao=NAO-EXISTE"}, 1, "não está parametrizada"},
        {{"--db=" + Banco->Conninfo()}, 2, "--db pede também --estacao"},
        {{"--porta=COM9", "--quadros=1", "--segundos=1"}, 1, "COM9"},
    };
    for (const auto& c : casos) {
        std::unique_ptr<QProcess> diag(RodaDiag(pasta.path(), c.argumentos));
        diag->closeWriteChannel();
        ASSERT_TRUE(diag->waitForFinished(30000));
        EXPECT_EQ(diag->exitCode(), c.codigo) << c.argumentos.join(' ').toStdString();
        EXPECT_TRUE(diag->readAllStandardError().contains(c.mensagem)) << c.argumentos.join(' ').toStdString();
    }
}
TEST(OrvelDiagPortas, DizQuaisExistemEstaoOcupadasEOQueEnviam) {
    QTemporaryDir pasta;
    ProcessoSimulador balanca, ocupada;
    balanca.Inicia(QStringLiteral(ORVEL_SIM_BALANCA), {"--pty", pasta.filePath("COM7"), "--intervalo", "20"});
    // COM5 is held by another program for the whole probe: a scale that answers it would be idle.
    ocupada.Inicia(QStringLiteral(ORVEL_SIM_BALANCA), {"--pty", pasta.filePath("COM5"), "--intervalo", "20"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(pasta.filePath("COM7")) && QFileInfo::exists(pasta.filePath("COM5")); }, 10000));
    QSerialPort dono(pasta.filePath("COM5"));
    ASSERT_TRUE(dono.open(QIODevice::ReadWrite));

    std::unique_ptr<QProcess> diag(new QProcess);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVEL_PORTAS", pasta.path());
    diag->setProcessEnvironment(env);
    diag->start(QStringLiteral(ORVEL_DIAG), {"portas", "--todas"});
    ASSERT_TRUE(diag->waitForFinished(60000));
    EXPECT_EQ(diag->exitCode(), 0) << diag->readAllStandardError().toStdString();
    const QStringList linhas = QString::fromUtf8(diag->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    auto linha = [&](const QString& porta) {
        for (const QString& l : linhas)
            if (l.startsWith(porta + ' '))
                return l;
        return QString();
    };
    EXPECT_TRUE(linha("COM7").contains("livre, enviou \"\\x02S 012345\\x0d")) << linha("COM7").toStdString();
    EXPECT_TRUE(linha("COM5").contains("ocupada")) << linha("COM5").toStdString();
    EXPECT_TRUE(linha("COM1").contains("inexistente")) << linha("COM1").toStdString();
}
} // namespace
