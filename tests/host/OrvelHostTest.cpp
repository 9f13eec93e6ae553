// orvel-host run the way a plant technician or the demo runs it: headless, from the command line.
// The session drills start several hosts on one database: together, or after one killed at start-up.
#include "BancoDeTeste.h"
#include "ProcessoSimulador.h"

#include "../monitor/Pdf.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <memory>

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

// ----- the session rows of hosts that start together ---------------------------------------------

// A host writes its language row, then its company row, and its DBSync reads the rows back. Here the
// company row waits for a lock the test holds, one per language: the hosts the test lets go have all
// written their language and none has read it yet, the moment at which two hosts starting together
// (or a host and the rows of one killed there) meet; and the test chooses which goes first.
class OrvelHostSessao : public OrvelHost {
protected:
    void SetUp() override {
        OrvelHost::SetUp();
        if (HasFatalFailure())
            return;
        Banco->Executa(QStringLiteral(
            "create function public.espera_trava_do_teste() returns trigger language plpgsql as $$ begin"
            "  perform pg_advisory_xact_lock_shared(%1, coalesce((select c_value::integer"
            "    from orvel.orvel_session_sessao where sessao = new.sessao and name = '*BDE*LANGUAGE'), 0));"
            "  return new; end $$;"
            "create trigger espera_trava_do_teste before insert on orvel.orvel_session_sessao for each row"
            " when (new.name = '*BDE*DEFAULT COMPANY') execute function public.espera_trava_do_teste()")
                           .arg(Chave));
        Trava = Banco->NovaConexao();
    }
    void TearDown() override {
        PQfinish(Trava); // lets go whatever still waits
        OrvelHost::TearDown();
    }
    // Holds back, or lets go, the hosts of a language.
    void Segura(int idioma) { ExecutaNaTrava("pg_advisory_lock", idioma); }
    void Solta(int idioma) { ExecutaNaTrava("pg_advisory_unlock", idioma); }
    // Waits until `n` hosts are held back, their language rows written.
    bool EsperaHostsNaTrava(int n) {
        return QTest::qWaitFor(
            [&] {
                return Banco->Valor(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                                   "current_database() and wait_event = 'advisory'")) ==
                       QString::number(n);
            },
            30000);
    }
    // A host that opens the station in `idioma` and quits.
    std::unique_ptr<ProcessoSimulador> Host(int idioma) {
        auto host = std::make_unique<ProcessoSimulador>();
        host->Inicia(QDir(QStringLiteral(ORVEL_BIN_DIR)).filePath("orvel-host"),
                     {"--db", Banco->Conninfo(), "--headless", "--station", "--language", QString::number(idioma),
                      "--quit-after", "1"});
        return host;
    }
    // The language the module took at DBSync, as the host's log says; 0 when it never said.
    static int IdiomaTomado(const ProcessoSimulador& host) {
        static const QRegularExpression dbsync(QStringLiteral("DBSync: language (\\d+)"));
        return dbsync.match(QString::fromUtf8(host.Erro())).captured(1).toInt();
    }

    PGconn* Trava = nullptr; // the test's session, holding the locks (Chave, language)
    static constexpr int Chave = 110008;

private:
    void ExecutaNaTrava(const char* funcao, int idioma) {
        const QByteArray sql = QByteArray("select ") + funcao + '(' + QByteArray::number(Chave) + ", " +
                               QByteArray::number(idioma) + ')';
        PGresult* r = PQexec(Trava, sql.constData());
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
        PQclear(r);
    }
};

// Pairs of hosts asking for different languages: each host takes its own language, and nothing is
// left behind. Six pairs start at the same moment and are let go together. In two more the second
// host logs in while the first one waits, its start-up under way, and the first is let go and ends
// before the second goes on.
TEST_F(OrvelHostSessao, HostsQueComecamJuntosTomamCadaUmSeuIdioma) {
    const struct {
        int a, b;
        bool umDepoisDoOutro;
    } pares[] = {{2, 3, false}, {3, 2, false}, {1, 2, false}, {2, 1, false},
                 {1, 3, false}, {3, 1, false}, {2, 3, true},  {3, 2, true}};
    for (const auto& [a, b, umDepoisDoOutro] : pares) {
        SCOPED_TRACE(testing::Message() << "languages " << a << " and " << b << (umDepoisDoOutro ? ", one after" : ""));
        Segura(a);
        Segura(b);
        const auto hostA = Host(a);
        if (umDepoisDoOutro) {
            ASSERT_TRUE(EsperaHostsNaTrava(1)) << hostA->Erro().toStdString();
        }
        const auto hostB = Host(b);
        ASSERT_TRUE(EsperaHostsNaTrava(2)) << hostA->Erro().toStdString() << hostB->Erro().toStdString();
        Solta(a);
        if (umDepoisDoOutro) {
            ASSERT_TRUE(hostA->EsperaFim(30000));
        }
        Solta(b);
        ASSERT_TRUE(hostA->EsperaFim(30000) && hostB->EsperaFim(30000));
        for (const auto& [host, idioma] : {std::pair{hostA.get(), a}, std::pair{hostB.get(), b}}) {
            EXPECT_EQ(host->CodigoSaida(), 0) << host->Erro().toStdString();
            EXPECT_EQ(IdiomaTomado(*host), idioma) << host->Erro().toStdString();
        }
    }
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel.orvel_session_sessao")), QStringLiteral("0"));
}

// A host killed (SIGKILL) while it starts, its language written and not yet read, leaves its rows;
// the next host, asking for another language, takes its own, and the dead host's rows go.
TEST_F(OrvelHostSessao, HostMortoAoComecarNaoPassaSeuIdiomaAoSeguinte) {
    Segura(2);
    const auto morto = Host(2);
    ASSERT_TRUE(EsperaHostsNaTrava(1)) << morto->Erro().toStdString();
    morto->Mata();
    Solta(2);
    // Its server process ends with it: the rows stay, and no connection owns them any more.
    const QString processo = Banco->Valor(QStringLiteral(
        "select split_part(sessao, '@', 1) from orvel.orvel_session_sessao where name = '*BDE*LANGUAGE'"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Banco->Valor(QStringLiteral("select count(*) from pg_stat_activity where pid = %1")
                                    .arg(processo.toInt())) == QStringLiteral("0");
        },
        30000))
        << processo.toStdString();
    ASSERT_EQ(Banco->Valor(QStringLiteral(
                  "select c_value from orvel.orvel_session_sessao where name = '*BDE*LANGUAGE'")),
              QStringLiteral("2"));

    const auto seguinte = Host(3);
    ASSERT_TRUE(seguinte->EsperaFim(30000));
    EXPECT_EQ(seguinte->CodigoSaida(), 0) << seguinte->Erro().toStdString();
    EXPECT_EQ(IdiomaTomado(*seguinte), 3) << seguinte->Erro().toStdString();
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel.orvel_session_sessao")), QStringLiteral("0"));
}
} // namespace
