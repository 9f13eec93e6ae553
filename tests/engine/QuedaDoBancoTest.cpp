// A running "Torfresma" station (line 2) while its database server is restarted, stopped and kept
// waiting on a lock: every box is answered, no box is lost or recorded twice, and the station goes
// on by itself once the server is back. The test plays the line controller on a socket of its own.
#include "MotorDeTeste.h"

#include "CaixaDeTeste.h"
#include "CodigosErro.h"
#include "LeituraEquipamento.h"
#include "MensagensLinha.h"
#include "SqlEstacao.h"

#include "../labels/ImpressoraSimulada.h"

#include <QProcess>
#include <QTcpSocket>

#include <libpq-fe.h>
#include <sys/ioctl.h>

namespace {

class QuedaDoBanco : public MotorControladorCliente {
protected:
    QuedaDoBanco() : MotorControladorCliente(2, QStringLiteral(ORVEL_SIM_TORFRESMA)) {}
    void SetUp() override {
        MotorControladorCliente::SetUp();
        Banco->Executa(QStringLiteral(
            "update orvel_pcp.parametros set hora_inicio_dia = date '2000-01-01' where codigo_empresa = 1;"
            "update orvel_pcp.tabela_pcp set data_programacao = current_date where data_programacao is not null;"
            "update orvel_pec.destino_abate set utiliza_coleta_lote = 0;"
            "update orvel_pcp.parametro_balanca set tempo_limite_comando = 1"));
        Impressora = std::make_unique<ImpressoraSimulada>();
        Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set porta_impressora_1 = '%1'")
                           .arg(Impressora->Endereco()));
        Estacao->parametrosProducao = ContextoEstacaoDaLinha(5, QStringLiteral("ORVEL-DEMO")).ParametrosProducao;
        Cria(2, EsteiraTorfresma);
        Motor->ProcessaCaixa = nullptr; // the real road
    }
    void TearDown() override {
        Servidor(QStringLiteral("start")); // whatever happened, the other tests find the server up
        MotorControladorCliente::TearDown();
    }
    static void Servidor(const QString& acao) {
        QProcess pg;
        pg.start(QStringLiteral(ORVEL_SCRIPTS_PG), {acao});
        ASSERT_TRUE(pg.waitForFinished(60000));
        ASSERT_EQ(pg.exitCode(), 0) << pg.readAllStandardError().toStdString();
    }
    // The controller: one reading, and the answer the station sends back. The station's socket lives
    // on this thread: every wait here serves its events.
    QString Envia(int preEtiqueta) {
        // A connection per reading, as a controller does after a failure answer closes its connection.
        Controlador.abort();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            if (Controlador.state() == QAbstractSocket::UnconnectedState)
                Controlador.connectToHost(QHostAddress::LocalHost, Porta);
            return Controlador.state() == QAbstractSocket::ConnectedState;
        }, 10000)) << "the station does not take the controller's connection";
        // The engine waits for this reading; once it waits for the next one, every answer to this
        // box has been written to the station's socket (the worker waits for each write).
        EXPECT_TRUE(QTest::qWaitFor([&] { return Motor->LeiturasIniciadas() > 0; }, 10000));
        const std::uint64_t ciclo = Motor->LeiturasIniciadas();
        Controlador.write(BytesWindows1252(Leitura(1002, preEtiqueta, 8, 25600)));
        QByteArray resposta;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            resposta += Controlador.readAll();
            return !resposta.isEmpty() && Motor->LeiturasIniciadas() > ciclo;
        }, 20000)) << "no answer to pre-label " << preEtiqueta;
        // Over the loopback written bytes are already on this side: read until none is left.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            resposta += Controlador.readAll();
            int pendentes = 0;
            return ::ioctl(int(Controlador.socketDescriptor()), FIONREAD, &pendentes) == 0 && pendentes == 0
                   && Controlador.bytesAvailable() == 0;
        }, 5000));
        resposta += Controlador.readAll();
        return QString::fromLatin1(resposta);
    }
    bool EstacaoRodando() { return !Motor->AguardaTermino(QDeadlineTimer(0)) && !Estacao->erroThread; }
    QString Linhas(int preEtiqueta) {
        return Banco->Linhas(QStringLiteral("select coalesce(mensagem_erro, '') from orvel_pcp.producao_automatica"
                                            " where id_pre_etiqueta = %1 order by id_producao_automatica")
                                 .arg(preEtiqueta))
            .join(QLatin1Char(';'));
    }

    std::unique_ptr<ImpressoraSimulada> Impressora;
    QTcpSocket Controlador;
};

const QString Ok = QString::fromLatin1(BytesWindows1252(QStringLiteral("200: Transação OK")));

TEST_F(QuedaDoBanco, ReinicioServidorParadoETravadoNaoParamAEstacao) {
    Motor->Inicia();
    EXPECT_EQ(Envia(20001), Ok);

    // Restarted while the station is idle: the next box is registered as if nothing happened.
    Servidor(QStringLiteral("stop"));
    Servidor(QStringLiteral("start"));
    EXPECT_EQ(Envia(20002), Ok);

    // Down: the box is answered as failed, the status line says why, and the station keeps running.
    Servidor(QStringLiteral("stop"));
    const QString semBanco = Envia(20003);
    EXPECT_TRUE(semBanco.startsWith(QStringLiteral("500: ") + ERROR_9999 + QStringLiteral("-"))) << semBanco.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Estacao->Status().startsWith(QStringLiteral("Banco de dados indisponível")); }, 5000))
        << Estacao->Status().toStdString();
    EXPECT_TRUE(EstacaoRodando());
    // Back: the same box sent again is registered once.
    Servidor(QStringLiteral("start"));
    EXPECT_EQ(Envia(20003), Ok);
    // The failed reading was not tried again by itself while the server was away or since: one
    // failure, one answer.
    EXPECT_EQ(Estacao->Monitor().filter(QStringLiteral("except on E")).size(), 1);

    // Frozen: another session holds the box's pre-label. The box fails within the station's limit,
    // and goes through once the lock is gone.
    PGconn* trava = Banco->NovaConexao();
    PQclear(PQexec(trava, "begin; select * from orvel_pcp.pre_etiqueta where id_pre_etiqueta = 20004 for update"));
    const QString travado = Envia(20004);
    EXPECT_TRUE(travado.startsWith(QStringLiteral("500: ") + ERROR_9999 + QStringLiteral("-"))) << travado.toStdString();
    EXPECT_TRUE(EstacaoRodando());
    PQclear(PQexec(trava, "rollback"));
    PQfinish(trava);
    EXPECT_EQ(Envia(20004), Ok);

    // Every box once in the stock, with its success row; the failures left their rows when the
    // server could take them.
    EXPECT_EQ(Banco->Valor(QStringLiteral("select string_agg(p.id_pre_etiqueta::text, ',' order by p.id_pre_etiqueta)"
                                          "  from orvel_pcp.lote_entrada l join orvel_pcp.producao_automatica p"
                                          "    on p.id_lote_entrada = l.id_lote_entrada and p.mensagem_erro = 'Gerado Lote Entrada'")),
              QStringLiteral("20001,20002,20003,20004"));
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("4"));
    EXPECT_EQ(Linhas(20003), QStringLiteral("Gerado Lote Entrada"));
    const QString linhas = Linhas(20004);
    EXPECT_TRUE(linhas.startsWith(ERROR_9999 + QStringLiteral("-")) && linhas.endsWith(QStringLiteral(";Gerado Lote Entrada")))
        << linhas.toStdString();
    EXPECT_EQ(Impressora->AguardaTrabalhos(4).size(), 4);
}

} // namespace
