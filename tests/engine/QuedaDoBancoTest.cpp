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
#include "Query.h"
#include "SqlEstacao.h"

#include "../labels/ImpressoraSimulada.h"
#include "ReleBanco.h"

#include <QProcess>
#include <QTcpSocket>

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <libpq-fe.h>

#include <algorithm>
#include <signal.h>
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
        Congela(false);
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
    // The station (its session, and so its engine's, lots' and label jobs') goes through the relay.
    void IniciaPeloRele(const ReleBanco& rele) {
        SessaoPor(rele.Conninfo());
        Motor.reset(); // its port goes with it, for the engine on the relay
        Cria(2, EsteiraTorfresma);
        Motor->ProcessaCaixa = nullptr;
        Motor->Inicia();
    }
    bool EstacaoRodando() { return !Motor->AguardaTermino(QDeadlineTimer(0)) && !Estacao->erroThread; }
    QString Linhas(int preEtiqueta) {
        return Banco->Linhas(QStringLiteral("select coalesce(mensagem_erro, '') from orvel_pcp.producao_automatica"
                                            " where id_pre_etiqueta = %1 order by id_producao_automatica")
                                 .arg(preEtiqueta))
            .join(QLatin1Char(';'));
    }

    // Stops (or lets go on) every process of the test's server, as a hung machine would leave them:
    // their sockets stay open and nothing answers. The postmaster first, so it forks no new backend.
    void Congela(bool congela) {
        if (!congela && FPostmaster == 0)
            return;
        if (congela) {
            const QString pid = Banco->Valor(QStringLiteral("select pg_backend_pid()"));
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
            // pid (comm) state ppid ...: the name may hold blanks, so count from its closing parenthesis
            const QByteArray linha = stat.readAll();
            FPostmaster = linha.mid(linha.lastIndexOf(')') + 2).split(' ').value(1).toInt();
            ASSERT_GT(FPostmaster, 1);
        }
        QList<int> filhos;
        for (const QString& d : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(d));
            if (d.toInt() <= 0 || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray linha = stat.readAll();
            if (linha.mid(linha.lastIndexOf(')') + 2).split(' ').value(1).toInt() == FPostmaster)
                filhos << d.toInt();
        }
        if (congela) {
            ::kill(FPostmaster, SIGSTOP);
            for (int f : filhos)
                ::kill(f, SIGSTOP);
        } else {
            for (int f : filhos)
                ::kill(f, SIGCONT);
            ::kill(FPostmaster, SIGCONT);
            FPostmaster = 0;
        }
    }

    std::unique_ptr<ImpressoraSimulada> Impressora;
    QTcpSocket Controlador;
    int TempoLimiteComando = 1; // seconds a statement of the station may run
    int FPostmaster = 0;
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

// Frozen: the server's processes stopped, its sockets open, so nothing answers and no error comes
// either. The box is answered "500" by the station's own limit while the server is still frozen;
// the controller's socket is served while the window's thread (this one) waits on the server; and
// once the server goes on, each box is registered once on its next try.
TEST_F(QuedaDoBanco, ServidorCongeladoNaoPrendeALinha) {
    Motor->Inicia();
    EXPECT_EQ(Envia(20001), Ok);

    Congela(true);
    const auto descongela = qScopeGuard([this] { Congela(false); });
    const QString lento = Envia(20002);
    EXPECT_TRUE(lento.startsWith(QStringLiteral("500: ") + ERROR_9999 + QStringLiteral("-Banco de dados lento")))
        << lento.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Estacao->Status().startsWith(QStringLiteral("Banco de dados lento")); }, 5000))
        << Estacao->Status().toStdString();
    EXPECT_TRUE(EstacaoRodando());

    // The next reading arrives while this thread is held by the frozen server, as the window's grid
    // refresh would be: this thread serves no event meanwhile, yet the engine (waiting for its next
    // reading since Envia returned) takes it.
    Controlador.abort();
    Controlador.connectToHost(QHostAddress::LocalHost, Porta);
    ASSERT_TRUE(Controlador.waitForConnected(10000));
    const QString leitura = Leitura(1002, 20003, 8, 25600);
    Controlador.write(BytesWindows1252(leitura));
    ASSERT_TRUE(Controlador.waitForBytesWritten(5000));
    QDeadlineTimer prazo(30000);
    do {
        TQuery q;
        q.SQL << QStringLiteral("select 1");
        EXPECT_THROW(q.Open(), EDatabaseError);
    } while (!Motor->CaixasRecebidas().contains(leitura) && !prazo.hasExpired());
    EXPECT_TRUE(Motor->CaixasRecebidas().contains(leitura)) << "the engine never got the reading";
    // Its answer comes while the server is still frozen.
    QByteArray resposta;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        resposta += Controlador.readAll();
        return resposta.startsWith(BytesWindows1252(QStringLiteral("500: ")));
    }, 20000)) << resposta.toStdString();

    Congela(false);
    EXPECT_EQ(Envia(20002), Ok);
    EXPECT_EQ(Envia(20003), Ok);
    EXPECT_EQ(Banco->Valor(QStringLiteral("select string_agg(p.id_pre_etiqueta::text, ',' order by p.id_pre_etiqueta)"
                                          "  from orvel_pcp.lote_entrada l join orvel_pcp.producao_automatica p"
                                          "    on p.id_lote_entrada = l.id_lote_entrada and p.mensagem_erro = 'Gerado Lote Entrada'")),
              QStringLiteral("20001,20002,20003"));
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("3"));
    EXPECT_EQ(Impressora->AguardaTrabalhos(3).size(), 3);
}

// The server commits a box and the station hears neither the answer nor, for a while, the server:
// the box is in the stock and the controller was told "500". The station restarts and tells its
// operator which box is owed its label; when the box is read again, its label (the one built at its
// registration) is printed and the box answered "200"; read once more, it is refused as registered.
TEST_F(QuedaDoBanco, CaixaRegistradaSemEtiquetaRecebeAEtiquetaQuandoVolta) {
    ReleBanco rele(ReleBanco::SocketDoServidorDeTeste());
    IniciaPeloRele(rele);

    Banco->Executa(SqlLoteDoDiaAberto);
    rele.ArmaCorteAposCommit();
    rele.RecusaConexoes(true);
    const QString semResposta = Envia(20001);
    EXPECT_TRUE(semResposta.startsWith(QStringLiteral("500: ") + ERROR_9999)) << semResposta.toStdString();
    EXPECT_EQ(rele.Cortes(), 1);
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("1"));
    EXPECT_TRUE(Impressora->Trabalhos().isEmpty());
    const QString numero = Banco->Valor(QStringLiteral("select numero_caixa from orvel_pcp.lote_entrada"));

    Motor->DesconectarThread();
    Motor->Terminate();
    ASSERT_TRUE(Termina(10000));
    rele.RecusaConexoes(false);
    Motor.reset();
    Cria(2, EsteiraTorfresma);
    Motor->ProcessaCaixa = nullptr;
    Motor->Inicia();
    const auto avisado = [&] {
        for (const QString& a : Mensagens.Avisos())
            if (a.contains(QStringLiteral("sem etiqueta impressa")) && a.contains(numero))
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(avisado, 10000)) << Mensagens.Textos().join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(Envia(20001), Ok);
    const QList<QByteArray> etiquetas = Impressora->AguardaTrabalhos(1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains(numero.toLatin1())) << etiquetas[0].toStdString();
    // (A reading equal to the one just answered is the controller repeating itself: another box
    // comes in between.)
    EXPECT_EQ(Envia(20002), Ok);
    const QString repetida = Envia(20001);
    EXPECT_TRUE(repetida.startsWith(QString::fromLatin1(BytesWindows1252(QStringLiteral("400: ") + ERROR_0005))))
        << repetida.toStdString();
    // The box label of 20001 once, 20002's, and the refusal's error pre-label.
    const QList<QByteArray> trabalhos = Impressora->AguardaTrabalhos(3);
    EXPECT_EQ(trabalhos.size(), 3);
    EXPECT_EQ(std::count_if(trabalhos.begin(), trabalhos.end(),
                            [&](const QByteArray& t) { return t.contains("^FD" + numero.toLatin1() + "^FS"); }),
              1)
        << QByteArray(trabalhos.join("\n----\n")).toStdString();
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("2"));
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.etiqueta_pendente")), QStringLiteral("0"));
}

// A box opens the day's first lot, and the station never hears the answer to the COMMIT that
// numbered it (a second connection numbers lots, committed before the box goes on): the box is
// answered "500" and none of it is in the books but its lot, empty, which the next box of the
// product takes at position 1; the day's numbers have no gap.
TEST_F(QuedaDoBanco, RespostaPerdidaDaNumeracaoDoLoteDeixaOLoteParaAProximaCaixa) {
    ReleBanco rele(ReleBanco::SocketDoServidorDeTeste());
    IniciaPeloRele(rele);

    rele.ArmaCorteAposCommit();
    const QString semResposta = Envia(20001);
    EXPECT_TRUE(semResposta.startsWith(QStringLiteral("500: "))) << semResposta.toStdString();
    EXPECT_EQ(rele.Cortes(), 1);
    const QString lotes = QStringLiteral("select concat_ws('|', l.sequencia_lote, l.peso_produzido, count(p.id_pre_etiqueta))"
                                         "  from orvel_pcp.lote_separacao l"
                                         "  left join orvel_pcp.pre_etiqueta p on p.id_lote_separacao = l.id_lote_separacao"
                                         " group by l.id_lote_separacao order by l.sequencia_lote");
    EXPECT_EQ(Banco->Linhas(lotes), QStringList{QStringLiteral("1|0.000|0")});
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("0"));

    EXPECT_EQ(Envia(20002), Ok);
    EXPECT_EQ(Envia(20001), Ok);
    EXPECT_EQ(Banco->Linhas(lotes), QStringList{QStringLiteral("1|50.000|2")});
    EXPECT_EQ(Banco->Valor(QStringLiteral("select string_agg(id_pre_etiqueta || ':' || sequencia_etiqueta, ','"
                                          " order by sequencia_etiqueta) from orvel_pcp.pre_etiqueta"
                                          " where id_lote_separacao is not null")),
              QStringLiteral("20002:1,20001:2"));
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("2"));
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
