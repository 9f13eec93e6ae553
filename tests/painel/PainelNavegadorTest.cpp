// The overview's page in a real browser: prepares a demo plant whose product 1002 has a hostile
// description, runs a real station on line 2 ("Torfresma", headless orvel-host) printing to the
// printer simulator, starts orvel-painel on it and runs the puppeteer-core script
// tests/painel/navegador/painel.mjs, which drives Debian's chromium headless and feeds the station
// one box through the controller simulator while the page is open.
#include "BancoDeTeste.h"

#include "../tools/ProcessoSimulador.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

TEST(PainelNavegador, PaginaComoOSupervisorVe) {
    if (!BancoDeTeste::Disponivel())
        GTEST_SKIP() << "ORVEL_TEST_PG not set";
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is installed by scripts/setup";
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral(ORVEL_WEB "/node_modules/puppeteer-core")))
        << "puppeteer-core is installed by scripts/setup";
    BancoDeTeste banco(true);
    const QString hostil = QStringLiteral("Coxa \"><img src=x onerror=alert(1)><script>alert(2)</script>");
    banco.Executa(QStringLiteral("update orvel_ven.produto set descricao = '%1' where codigo_produto = '1002'").arg(hostil));

    // The station of line 2 listens for its controller on a free port and prints to the simulator;
    // every box goes the whole road (no lots sampled) on today's order.
    QTemporaryDir etiquetas;
    ProcessoSimulador impressora;
    impressora.Inicia(QStringLiteral(ORVEL_SIM_IMPRESSORA),
                      {"--endereco", "127.0.0.1", "--porta", "0", "--pasta", etiquetas.path(), "--modo", "normal"});
    ASSERT_TRUE(impressora.EsperaSaida("ouvindo ")) << impressora.Erro().toStdString();
    const QByteArray depois = impressora.Saida().mid(impressora.Saida().indexOf("ouvindo ") + 8);
    const QString portaImpressora = QString::fromLatin1(depois.left(depois.indexOf('\n')).trimmed());
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
    const quint16 portaEstacao = livre.serverPort();
    livre.close();
    banco.Executa(QStringLiteral("update orvel_pcp.parametro_balanca set porta_impressora_1 = '127.0.0.1:%1';"
                                 "update orvel_pcp.linha_producao set port_automatizacao = %2 where id_linha_producao = 2;"
                                 "update orvel_pec.destino_abate set utiliza_coleta_lote = 0;"
                                 "update orvel_pcp.parametros set hora_inicio_dia = date '2000-01-01';"
                                 "update orvel_pcp.tabela_pcp set data_programacao = current_date"
                                 " where data_programacao is not null")
                      .arg(portaImpressora)
                      .arg(portaEstacao));
    qputenv("ClientName", "ORVEL-DEMO");
    ProcessoSimulador estacao;
    estacao.Inicia(QDir(QStringLiteral(ORVEL_BIN_DIR)).filePath(QStringLiteral("orvel-host")),
                   {"--db", banco.Conninfo(), "--headless", "--station", "--linha", "2", "--iniciar", "--quit-after", "110"});

    ProcessoSimulador painel;
    painel.Inicia(QStringLiteral(ORVEL_PAINEL), {QStringLiteral("--db"), banco.Conninfo(), QStringLiteral("--escuta"),
                                                  QStringLiteral("127.0.0.1:0")});
    const int porta = painel.EsperaPorta(10000);
    ASSERT_NE(porta, 0) << painel.Erro().toStdString();

    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVEL_PAINEL_URL"), QStringLiteral("http://127.0.0.1:%1/").arg(porta));
    env.insert(QStringLiteral("ORVEL_TEST_DB"), banco.Conninfo());
    env.insert(QStringLiteral("ORVEL_HOSTIL"), hostil);
    env.insert(QStringLiteral("CHROMIUM"), chromium);
    env.insert(QStringLiteral("ORVEL_WEB"), QStringLiteral(ORVEL_WEB));
    env.insert(QStringLiteral("ORVEL_SIM_TORFRESMA"), QStringLiteral(ORVEL_SIM_TORFRESMA));
    env.insert(QStringLiteral("ORVEL_ESTACAO"), QStringLiteral("127.0.0.1:%1").arg(portaEstacao));
    node.setProcessEnvironment(env);
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(QStringLiteral("node"), {QStringLiteral(ORVEL_NAVEGADOR)});
    ASSERT_TRUE(node.waitForFinished(100000)) << node.readAll().toStdString();
    const QByteArray saida = node.readAll();
    EXPECT_EQ(node.exitCode(), 0) << saida.toStdString() << "\norvel-painel:\n" << painel.Erro().toStdString()
                                  << "\nestação:\n" << estacao.Erro().right(4000).toStdString();
    std::printf("%s", saida.constData());
    qunsetenv("ClientName");
}
