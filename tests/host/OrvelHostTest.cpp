// orvel-host run the way a plant technician or the demo runs it: headless, from the command line.
#include "BancoDeTeste.h"

#include "../monitor/Pdf.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct Execucao {
    int codigo = -1;
    QString saida;
    QString erro;
};

Execucao RodaHost(const QStringList& argumentos, const QMap<QString, QString>& ambiente = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "UTC");
    env.insert("ClientName", "ESTACAO-TESTE");
    for (auto it = ambiente.begin(); it != ambiente.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.start(QDir(QStringLiteral(ORVEL_BIN_DIR)).filePath("orvel-host"), argumentos);
    Execucao e;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "orvel-host did not finish";
    }
    e.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.saida = QString::fromUtf8(p.readAllStandardOutput());
    e.erro = QString::fromUtf8(p.readAllStandardError());
    return e;
}

class OrvelHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BancoDeTeste::Disponivel())
            GTEST_FAIL() << "ORVEL_TEST_PG not set: run the tests through scripts/test";
        Banco = std::make_unique<BancoDeTeste>();
    }
    std::unique_ptr<BancoDeTeste> Banco;
};

TEST_F(OrvelHost, AbreAEstacaoSemTelaESalvaACaptura) {
    QTemporaryDir pasta;
    const QString captura = pasta.filePath("estacao.png");
    const Execucao e = RodaHost({"--db", Banco->Conninfo(), "--headless", "--station", "--language", "2", "--screenshot",
                                 captura, "--quit-after", "1"});
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    QImage imagem(captura);
    EXPECT_FALSE(imagem.isNull()) << e.erro.toStdString();
    // The session rows were written before DBSync and consumed by it.
    EXPECT_EQ(Banco->Valor("select count(*) from orvel.orvel_session_sessao"), "0");
    EXPECT_TRUE(e.erro.contains("DBSync: language 2")) << e.erro.toStdString();
}

TEST_F(OrvelHost, EstacaoModalRecusadaComRelogioDistante) {
    // The server's clock, as this session sees it, runs 3 h 01 min ahead of the workstation (UTC).
    const Execucao e = RodaHost({"--db", Banco->Conninfo() + " options='-c TimeZone=UTC-03:01'", "--headless",
                                 "--station", "--modal", "--quit-after", "5"});
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    EXPECT_TRUE(e.erro.contains(QStringLiteral(".:: Advertência ::.: Data/hora do servidor é muito diferente do computador local.")))
        << e.erro.toStdString();
}

// The error table without a person: the station's button, the preview's print button, a PDF file.
TEST_F(OrvelHost, TabelaDeErrosEmPdfSemTela) {
    QTemporaryDir pasta;
    const QString pdf = pasta.filePath("tabela.pdf");
    const Execucao e = RodaHost({"--db", Banco->Conninfo(), "--headless", "--station", "--tabela-erros", pdf});
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    ASSERT_EQ(Pdf::Paginas(pdf), 2) << e.erro.toStdString();
    const QString texto = Pdf::Texto(pdf);
    EXPECT_TRUE(texto.contains("ERROR_0001")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("ERROR_9999")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("2 de 2")) << texto.toStdString();

    // A file that cannot be written: the operator is told, and the run fails.
    const Execucao falha =
        RodaHost({"--db", Banco->Conninfo(), "--headless", "--station", "--tabela-erros", "/nonexistent/tabela.pdf"});
    EXPECT_EQ(falha.codigo, 1) << falha.erro.toStdString();
    EXPECT_TRUE(falha.erro.contains("the error table was not printed")) << falha.erro.toStdString();
}

// A screenshot taken while the error table's preview is open shows the preview: its page, whose
// second example lines are the only pure red on either window.
TEST_F(OrvelHost, CapturaComAPreviewAberta) {
    QTemporaryDir pasta;
    const QString captura = pasta.filePath("preview.png");
    const Execucao e = RodaHost({"--db", Banco->Conninfo(), "--headless", "--station", "--tabela-erros-preview",
                                 "--screenshot", captura, "--quit-after", "2"});
    EXPECT_EQ(e.codigo, 0) << e.erro.toStdString();
    const QImage imagem(captura);
    ASSERT_FALSE(imagem.isNull()) << e.erro.toStdString();
    int vermelhos = 0;
    for (int y = 0; y < imagem.height(); ++y)
        for (int x = 0; x < imagem.width(); ++x) {
            const QColor c = imagem.pixelColor(x, y);
            vermelhos += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(vermelhos, 0);
}

TEST_F(OrvelHost, CapturaQueNaoPodeSerSalvaFalhaAExecucao) {
    const Execucao e = RodaHost({"--db", Banco->Conninfo(), "--headless", "--station", "--screenshot",
                                 "/nonexistent/pasta/estacao.png", "--quit-after", "1"});
    EXPECT_EQ(e.codigo, 1) << e.erro.toStdString();
    EXPECT_TRUE(e.erro.contains("could not save the screenshot")) << e.erro.toStdString();
}

TEST_F(OrvelHost, ErrosDeLinhaDeComando) {
    struct {
        QStringList argumentos;
        int codigo;
        const char* mensagem;
    } casos[] = {
        {{"--language", "x"}, 2, "--language takes a number"},
        {{"--quit-after", "-1"}, 2, "--quit-after takes a number of seconds"},
        {{"--db", "host=/nonexistent dbname=x"}, 1, "cannot connect to the database"},
        {{"--data", "31/02/2026"}, 2, "--data takes a date DD/MM/YYYY"},
        {{"--data", "2026-12-16"}, 2, "--data takes a date DD/MM/YYYY"},
    };
    for (const auto& c : casos) {
        const Execucao e = RodaHost(QStringList{"--headless"} + c.argumentos);
        EXPECT_EQ(e.codigo, c.codigo) << c.argumentos.join(' ').toStdString();
        EXPECT_TRUE(e.erro.contains(c.mensagem)) << e.erro.toStdString();
    }
}
} // namespace
