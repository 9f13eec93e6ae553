// A running "Torfresma" station (line 2) while its database server is restarted, stopped and kept
// waiting on a lock, and while the plant's primary server is lost and its synchronous standby
// promoted: every box is answered, no box answered "200" is lost or recorded twice, and the station
// goes on by itself once a server takes writes again. The test plays the line controller on a
// socket of its own.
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
            "update orvel_pcp.parametro_balanca set tempo_limite_comando = %1").arg(TempoLimiteComando));
        Impressora = std::make_unique<ImpressoraSimulada>();
        Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set porta_impressora_1 = '%1'")
                           .arg(Impressora->Endereco()));
        Estacao->parametrosProducao = ContextoEstacaoDaLinha(5, QStringLiteral("ORVEL-DEMO")).ParametrosProducao;
        PreparaServidores();
        Cria(2, EsteiraTorfresma);
        Motor->ProcessaCaixa = nullptr; // the real road
    }
    void TearDown() override {
        Servidor(QStringLiteral("start")); // whatever happened, the other tests find the server up
        MotorControladorCliente::TearDown();
    }
    // Before the engine copies the station's connection.
    virtual void PreparaServidores() {}
    // scripts/pg with these arguments; its output.
    static QString Servidor(const QStringList& argumentos) {
        QProcess pg;
        pg.start(QStringLiteral(ORVEL_SCRIPTS_PG), argumentos);
        const bool terminou = pg.waitForFinished(90000);
        EXPECT_TRUE(terminou) << argumentos.join(' ').toStdString();
        EXPECT_EQ(pg.exitCode(), 0) << argumentos.join(' ').toStdString() << ": " << pg.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(pg.readAllStandardOutput()).trimmed();
    }
    static void Servidor(const QString& acao) { Servidor(QStringList{acao}); }
    // The controller: one reading, and the answer the station sends back. The station's socket lives
    // on this thread: every wait here serves its events.
    QString Envia(int preEtiqueta) { return Resposta(EscreveLeitura(preEtiqueta), preEtiqueta); }
    // The reading written; the engine's cycle it went to.
    std::uint64_t EscreveLeitura(int preEtiqueta) {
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
        return ciclo;
    }
    // Everything the station answers to the reading of that cycle.
    QString Resposta(std::uint64_t ciclo, int preEtiqueta) {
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
    int TempoLimiteComando = 1; // seconds a statement of the station may run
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

// The host named by a connection string.
QString Host(const QString& conninfo) {
    QString host;
    PQconninfoOption* opcoes = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    for (PQconninfoOption* o = opcoes; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "host") == 0 && o->val)
            host = QString::fromUtf8(o->val);
    PQconninfoFree(opcoes);
    return host;
}

// The plant's two database servers: the primary, and a standby that streams from it and without
// which the primary commits nothing (synchronous_standby_names). The station's connection string
// names both and asks for the one that takes writes; the standby comes first in the list, so a
// connection of the station that lost the kind of server it wants would log in there and fail.
class QuedaDoPrimario : public QuedaDoBanco {
protected:
    // A statement held on a lock is still waiting when the primary goes.
    QuedaDoPrimario() { TempoLimiteComando = 10; }
    void PreparaServidores() override {
        Servidor(QStringList{QStringLiteral("standby"), QStringLiteral("start")});
        Standby = Servidor(QStringList{QStringLiteral("standby"), QStringLiteral("conninfo"), Banco->Nome()});
        PGconn* estacao = AbreConexaoPg(Banco->Conninfo() + QStringLiteral(" host=%1,%2 target_session_attrs=read-write")
                                                                .arg(Host(Standby), Host(Banco->Conninfo())));
        PQclear(PQexec(estacao, "select pkg_orvel.set_empresa(1)"));
        DataBase->SetHandle(estacao);
        PQfinish(Conexao);
        Conexao = estacao;
    }
    void TearDown() override {
        // The station stops while a server may still answer it.
        if (Motor && Motor->Iniciado() && !Motor->TerminoSolicitado()) {
            Motor->DesconectarThread();
            Motor->Terminate();
        }
        if (Motor) {
            EXPECT_TRUE(Termina());
        }
        EXPECT_TRUE(TGeraEtiquetaTesteira::TerminaTodos(10000));
        // The other tests find the primary as it was, and no standby.
        Servidor(QStringList{QStringLiteral("standby"), QStringLiteral("remove")});
        QuedaDoBanco::TearDown();
    }
    // First column of the first row on the standby (the new primary once promoted).
    QString NoStandby(const QString& sql) const {
        PGconn* c = AbreConexaoPg(Standby);
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        QString v = QStringLiteral("<none>");
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            v = PQgetisnull(r, 0, 0) ? QStringLiteral("<null>") : QString::fromUtf8(PQgetvalue(r, 0, 0));
        else
            ADD_FAILURE() << PQresultErrorMessage(r) << sql.toStdString();
        PQclear(r);
        PQfinish(c);
        return v;
    }
    QString Standby;
};

TEST_F(QuedaDoPrimario, PromocaoDoStandbyNaoPerdeCaixaRespondida) {
    const QString semBanco = QStringLiteral("500: ") + ERROR_9999 + QLatin1Char('-');
    EXPECT_EQ(Banco->Valor(QStringLiteral("select string_agg(sync_state, ',') from pg_stat_replication")),
              QStringLiteral("sync"));
    Motor->Inicia();

    // Boxes flow through the primary. None of the station's sessions (the engine's, the label
    // jobs') sits on the standby listed first.
    for (int p = 20101; p <= 20105; ++p)
        EXPECT_EQ(Envia(p), Ok) << p;
    EXPECT_EQ(NoStandby(QStringLiteral("select count(*) from pg_stat_activity"
                                       " where backend_type = 'client backend' and pid <> pg_backend_pid()")),
              QStringLiteral("0"));

    // A box in flight: another session holds its pre-label, so the station's transaction is open
    // on the primary when the primary dies, at once, as in a crash.
    PGconn* trava = Banco->NovaConexao();
    PQclear(PQexec(trava, "begin; select * from orvel_pcp.pre_etiqueta where id_pre_etiqueta = 20106 for update"));
    const std::uint64_t ciclo = EscreveLeitura(20106);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Banco->Valor(QStringLiteral("select count(*) from pg_stat_activity"
                                           " where datname = current_database() and wait_event_type = 'Lock'")) == QLatin1String("1");
    }, 5000));
    Servidor(QStringList{QStringLiteral("stop"), QStringLiteral("immediate")});
    PQfinish(trava);
    const QString emVoo = Resposta(ciclo, 20106);
    EXPECT_TRUE(emVoo.startsWith(semBanco)) << emVoo.toStdString();

    // Until the standby is promoted no server takes writes: a box is answered "500", the status
    // line says why, and the station keeps running.
    const QString semPrimario = Envia(20106);
    EXPECT_TRUE(semPrimario.startsWith(semBanco)) << semPrimario.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Estacao->Status().startsWith(QStringLiteral("Banco de dados indisponível")); }, 5000))
        << Estacao->Status().toStdString();
    EXPECT_TRUE(EstacaoRodando());

    // The plant's tooling promotes the standby. The next box finds the new primary by itself, the
    // box that was in flight is registered on its retry, and the line goes on.
    Servidor(QStringList{QStringLiteral("standby"), QStringLiteral("promote")});
    EXPECT_EQ(Envia(20106), Ok);
    for (int p = 20107; p <= 20109; ++p)
        EXPECT_EQ(Envia(p), Ok) << p;
    EXPECT_TRUE(EstacaoRodando());
    EXPECT_EQ(Estacao->terminos.load(), 0);

    // The new primary's books: every box answered "200" once, with its success row and its label.
    EXPECT_EQ(NoStandby(QStringLiteral("select string_agg(p.id_pre_etiqueta::text, ',' order by p.id_pre_etiqueta)"
                                       "  from orvel_pcp.lote_entrada l join orvel_pcp.producao_automatica p"
                                       "    on p.id_lote_entrada = l.id_lote_entrada and p.mensagem_erro = 'Gerado Lote Entrada'")),
              QStringLiteral("20101,20102,20103,20104,20105,20106,20107,20108,20109"));
    EXPECT_EQ(NoStandby(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("9"));
    EXPECT_EQ(Impressora->AguardaTrabalhos(9).size(), 9);
}

} // namespace
