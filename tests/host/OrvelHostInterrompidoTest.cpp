// orvel-host killed (SIGKILL) while a line's boxes flow: whatever moment the kill hits, every stock
// entry the station wrote has its success row and every success row its stock entry, and no
// pre-label is registered twice, also when the station starts again on the same boxes.
#include "BancoDeTeste.h"
#include "ProcessoSimulador.h"

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(OrvelHostInterrompido, MortoNoMeioDasCaixasNaoDeixaCaixaPelaMetade) {
    if (!BancoDeTeste::Disponivel())
        GTEST_FAIL() << "ORVEL_TEST_PG not set: run the tests through scripts/test";
    BancoDeTeste banco(true);
    const QDir bin(QStringLiteral(ORVEL_BIN_DIR));
    QTemporaryDir etiquetas;
    ProcessoSimulador impressora;
    impressora.Inicia(QStringLiteral(ORVEL_SIM_IMPRESSORA),
                      {"--endereco", "127.0.0.1", "--porta", "0", "--pasta", etiquetas.path(), "--modo", "normal"});
    ASSERT_TRUE(impressora.EsperaSaida("ouvindo ")) << impressora.Erro().toStdString();
    const QByteArray depois = impressora.Saida().mid(impressora.Saida().indexOf("ouvindo ") + 8);
    const QByteArray portaImpressora = depois.left(depois.indexOf('\n')).trimmed();
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
    const quint16 porta = livre.serverPort();
    livre.close();
    banco.Executa(QStringLiteral(
                      "update orvel_pcp.parametro_balanca set porta_impressora_1 = '127.0.0.1:%1';"
                      "update orvel_pcp.linha_producao set port_automatizacao = %2 where id_linha_producao = 2;"
                      "update orvel_pec.destino_abate set utiliza_coleta_lote = 0;"
                      "update orvel_pcp.parametros set hora_inicio_dia = date '2000-01-01';"
                      "update orvel_pcp.tabela_pcp set data_programacao = current_date where data_programacao is not null")
                      .arg(QString::fromLatin1(portaImpressora))
                      .arg(porta));
    // The controller counts up through line 2's pre-labels, quickly, reconnecting to each new station.
    ProcessoSimulador controlador;
    controlador.Inicia(QStringLiteral(ORVEL_SIM_TORFRESMA),
                       {"--servidor", QStringLiteral("127.0.0.1:%1").arg(porta), "--continuo", "--produto", "1002",
                        "--pre-etiqueta", "20001", "--pecas", "8", "--pesos", "25600", "--intervalo", "30",
                        "--aguarda-resposta", "2000", "--reconecta", "50"});

    const auto registradas = [&] {
        return banco.Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")).toInt();
    };
    int antes = 0;
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ClientName", "ORVEL-DEMO");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.setStandardOutputFile(QProcess::nullDevice());
        host.start(bin.filePath("orvel-host"), {"--db", banco.Conninfo(), "--headless", "--station", "--linha", "2",
                                               "--iniciar", "--quit-after", "60"});
        ASSERT_TRUE(host.waitForStarted(5000));
        // Some boxes go through, then the host dies at whatever step it is in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return registradas() >= antes + 5; }, 30000))
            << controlador.Saida().right(2000).toStdString();
        ::kill(pid_t(host.processId()), SIGKILL);
        ASSERT_TRUE(host.waitForFinished(10000));
        antes = registradas();
    }
    controlador.Encerra();

    // Entries and success rows match one to one, and a pre-label has one success row at most.
    EXPECT_EQ(banco.Linhas(QStringLiteral(
                  "select coalesce(l.id_lote_entrada, p.id_lote_entrada) from orvel_pcp.lote_entrada l"
                  "  full join (select * from orvel_pcp.producao_automatica where mensagem_erro = 'Gerado Lote Entrada') p"
                  "    on p.id_lote_entrada = l.id_lote_entrada"
                  " where l.id_lote_entrada is null or p.id_lote_entrada is null")),
              QStringList());
    EXPECT_EQ(banco.Linhas(QStringLiteral("select id_pre_etiqueta from orvel_pcp.producao_automatica"
                                          " where mensagem_erro = 'Gerado Lote Entrada'"
                                          " group by id_pre_etiqueta having count(*) > 1")),
              QStringList());
    // No row refers to a stock entry that does not exist (a rolled-back box's error row included).
    EXPECT_EQ(banco.Linhas(QStringLiteral("select p.id_producao_automatica from orvel_pcp.producao_automatica p"
                                          " where p.id_lote_entrada is not null and not exists (select 1 from"
                                          " orvel_pcp.lote_entrada l where l.id_lote_entrada = p.id_lote_entrada)")),
              QStringList());
    EXPECT_GE(antes, 15);
}

} // namespace
