// What a station publishes for the plant overview: its state row and heartbeat, and the
// announcement of each event row, made in the row's own transaction and numbered in commit order.
#include "BancoDeTeste.h"
#include "EstadoEstacao.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <libpq-fe.h>
#include <poll.h>

namespace {

// A libpq connection of the test's own, closed with the test.
struct ConexaoTeste {
    PGconn* c;
    explicit ConexaoTeste(const BancoDeTeste& b) : c(b.NovaConexao()) {}
    ~ConexaoTeste() { PQfinish(c); }
    // Runs one statement; returns the first column of the first row ("" when none), or the error.
    QString Executa(const QString& sql) {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        QString v;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            v = QString::fromUtf8(PQgetvalue(r, 0, 0));
        else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
            v = QStringLiteral("ERRO: ") + QString::fromUtf8(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        PQclear(r);
        return v;
    }
    // The notifications that arrive before the deadline.
    QList<QJsonObject> Notificacoes(int ms) {
        QList<QJsonObject> lista;
        QDeadlineTimer prazo(ms);
        while (!prazo.hasExpired()) {
            pollfd p{PQsocket(c), POLLIN, 0};
            poll(&p, 1, int(std::max<qint64>(1, prazo.remainingTime())));
            PQconsumeInput(c);
            while (PGnotify* n = PQnotifies(c)) {
                lista << QJsonDocument::fromJson(n->extra).object();
                PQfreemem(n);
            }
        }
        return lista;
    }
};

const QString InsereEvento = QStringLiteral(
    "insert into orvel_pcp.producao_automatica (id_linha_producao, mensagem_erro) values (7, '%1') "
    "returning id_producao_automatica");

} // namespace

class AvisosDeEventos : public TesteComBanco {};

// A row is announced once, when its transaction commits, with the id of its announcement and of
// the row; a refusal is told apart from a box by its error code, a label sent is told as such; a
// rolled-back row is never told.
TEST_F(AvisosDeEventos, AnunciadoAoConfirmarComOsIdsDaLinha) {
    ConexaoTeste ouvinte(*Banco), estacao(*Banco);
    ouvinte.Executa(QStringLiteral("listen orvel_eventos"));

    estacao.Executa(QStringLiteral("begin"));
    const QString caixa = estacao.Executa(InsereEvento.arg(QStringLiteral("Gerado Lote Entrada")));
    EXPECT_TRUE(ouvinte.Notificacoes(300).isEmpty()) << "announced before the commit";
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.aviso_estacao")), QStringLiteral("0"));
    estacao.Executa(QStringLiteral("commit"));
    const QString recusa = estacao.Executa(InsereEvento.arg(QStringLiteral("ERROR_0005: Caixa já utilizada")));
    estacao.Executa(QStringLiteral("begin"));
    estacao.Executa(InsereEvento.arg(QStringLiteral("ERROR_0009: desfeita")));
    estacao.Executa(QStringLiteral("rollback"));
    const QString etiqueta = estacao.Executa(
        QStringLiteral("insert into orvel_pcp.etiqueta_enviada (id_producao_automatica, id_linha_producao, zpl, resultado)"
                       " values (%1, 7, '\\x5e5841', 'impressa') returning id_etiqueta_enviada")
            .arg(caixa));

    const QList<QJsonObject> avisos = ouvinte.Notificacoes(500);
    ASSERT_EQ(avisos.size(), 3);
    struct {
        QString tipo, registro;
    } esperados[] = {{QStringLiteral("caixa"), caixa}, {QStringLiteral("recusa"), recusa},
                     {QStringLiteral("etiqueta"), etiqueta}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject& a = avisos[i];
        EXPECT_EQ(a.value(QStringLiteral("tipo")).toString(), esperados[i].tipo);
        EXPECT_EQ(QString::number(a.value(QStringLiteral("id_registro")).toInteger()), esperados[i].registro);
        EXPECT_EQ(a.value(QStringLiteral("id_linha_producao")).toInteger(), 7);
        // The row behind the announcement is there when it arrives.
        EXPECT_EQ(Banco->Valor(QStringLiteral("select tipo || ':' || id_registro from orvel_pcp.aviso_estacao "
                                              "where id_aviso_estacao = %1")
                                   .arg(a.value(QStringLiteral("id")).toInteger())),
                  esperados[i].tipo + QLatin1Char(':') + esperados[i].registro);
    }
    EXPECT_LT(avisos[0].value(QStringLiteral("id")).toInteger(), avisos[1].value(QStringLiteral("id")).toInteger());
}

// Two stations commit out of the order of their rows' ids: the announcements follow the commits, so
// a reader that resumes "after the last id it saw" misses neither.
TEST_F(AvisosDeEventos, NumeradosNaOrdemDosCommits) {
    ConexaoTeste primeira(*Banco), segunda(*Banco);
    primeira.Executa(QStringLiteral("begin"));
    const QString antes = primeira.Executa(InsereEvento.arg(QStringLiteral("Gerado Lote Entrada")));
    segunda.Executa(QStringLiteral("begin"));
    const QString depois = segunda.Executa(InsereEvento.arg(QStringLiteral("Gerado Lote Entrada")));
    ASSERT_LT(antes.toLongLong(), depois.toLongLong());
    segunda.Executa(QStringLiteral("commit"));
    const QString primeiroVisto = Banco->Valor(QStringLiteral("select max(id_aviso_estacao) from orvel_pcp.aviso_estacao"));
    primeira.Executa(QStringLiteral("commit"));
    EXPECT_EQ(Banco->Linhas(QStringLiteral("select id_registro from orvel_pcp.aviso_estacao order by id_aviso_estacao")),
              (QStringList{depois, antes}));
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.aviso_estacao where id_aviso_estacao > %1")
                               .arg(primeiroVisto)),
              QStringLiteral("1"));
}

// The overview's role reads and listens, and writes nothing; the stations' users write events but
// never announcements.
TEST_F(AvisosDeEventos, PapeisDoPainelEDasEstacoes) {
    ConexaoTeste c(*Banco);
    c.Executa(QStringLiteral("set role orvel_painel"));
    EXPECT_EQ(c.Executa(QStringLiteral("select count(*) from orvel_pcp.producao_automatica")), QStringLiteral("0"));
    EXPECT_EQ(c.Executa(QStringLiteral("listen orvel_eventos")), QString());
    const struct {
        const char* role;
        const char* sql;
    } recusados[] = {
        {"orvel_painel", "insert into orvel_pcp.producao_automatica (mensagem_erro) values ('x')"},
        {"orvel_painel", "update orvel_pcp.estado_estacao set estado = 'falha'"},
        {"orvel_painel", "delete from orvel_pcp.aviso_estacao"},
        {"orvel_user", "insert into orvel_pcp.aviso_estacao (id_aviso_estacao, tipo) values (999, 'caixa')"},
        {"orvel_user", "update orvel_pcp.aviso_estacao set tipo = 'caixa'"},
    };
    for (const auto& r : recusados) {
        c.Executa(QStringLiteral("reset role"));
        c.Executa(QStringLiteral("set role %1").arg(QLatin1String(r.role)));
        EXPECT_EQ(c.Executa(QString::fromUtf8(r.sql)), QStringLiteral("ERRO: 42501")) << r.role << ": " << r.sql;
    }
    c.Executa(QStringLiteral("reset role"));
    c.Executa(QStringLiteral("set role orvel_user"));
    EXPECT_FALSE(c.Executa(InsereEvento.arg(QStringLiteral("Gerado Lote Entrada"))).startsWith(QStringLiteral("ERRO")));
}

class EstadoPublicado : public TesteComBanco {
protected:
    std::unique_ptr<TEstadoEstacao> Estado(int intervaloMs) {
        TIdentidadeEstacao id;
        id.nomeEstacao = QStringLiteral("ESTACAO-1");
        id.idLinhaProducao = 3;
        id.codigoEmpresa = 1;
        auto e = std::make_unique<TEstadoEstacao>(id, DataBase->NovaConexaoMesmaSessao(QStringLiteral("Estado")),
                                                  intervaloMs);
        e->EstadoImpressora = [this] {
            QMutexLocker t(&FMutex);
            return FImpressora;
        };
        return e;
    }
    void DefineImpressora(const QString& s) {
        QMutexLocker t(&FMutex);
        FImpressora = s;
    }
    QString Linha() {
        return Banco->Valor(QStringLiteral(
            "select estado || '|' || coalesce(estado_impressora, '-') || '|' || (ultima_caixa is not null) || '|' || "
            "(versao <> '') from orvel_pcp.estado_estacao where nome_estacao = 'ESTACAO-1' and id_linha_producao = 3"));
    }
    QString Avisos() {
        return Banco->Linhas(QStringLiteral("select estado from orvel_pcp.aviso_estacao where tipo = 'estado' "
                                            "order by id_aviso_estacao"))
            .join(QLatin1Char(','));
    }
    bool Espera(const std::function<bool()>& condicao) {
        QDeadlineTimer prazo(10000);
        while (!condicao()) {
            if (prazo.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    QMutex FMutex;
    QString FImpressora;
};

// A change of state is written at once and announced once; the heartbeat rewrites the row (with
// the printer's latest state and the last box) without announcing it again; the last state is
// written when the station ends.
TEST_F(EstadoPublicado, MudancasAnunciadasEBatimentoSilencioso) {
    DefineImpressora(QStringLiteral("pronta"));
    auto estado = Estado(150);
    estado->Inicia(TSituacaoEstacao::Iniciando);
    estado->DefineEstado(TSituacaoEstacao::Executando);
    ASSERT_TRUE(Espera([&] { return Linha().startsWith(QStringLiteral("executando|")); })) << Linha().toStdString();
    const QString primeiro = Banco->Valor(QStringLiteral("select batimento from orvel_pcp.estado_estacao"));
    estado->CaixaRegistrada();
    DefineImpressora(QStringLiteral("Impressora sem papel."));
    ASSERT_TRUE(Espera([&] {
        return Linha() == QStringLiteral("executando|Impressora sem papel.|true|true") &&
               Banco->Valor(QStringLiteral("select batimento from orvel_pcp.estado_estacao")) != primeiro;
    })) << Linha().toStdString();
    // A further beat with nothing new announces nothing.
    const QString batimento = Banco->Valor(QStringLiteral("select batimento from orvel_pcp.estado_estacao"));
    ASSERT_TRUE(Espera([&] { return Banco->Valor(QStringLiteral("select batimento from orvel_pcp.estado_estacao")) != batimento; }));
    const QString avisosAntes = Avisos();
    estado->DefineEstado(TSituacaoEstacao::Falha);
    estado->Termina();
    EXPECT_EQ(Linha(), QStringLiteral("falha|Impressora sem papel.|true|true"));
    // The starting state may be overtaken by the running one before it is written.
    EXPECT_TRUE(avisosAntes == QStringLiteral("iniciando,executando,executando") ||
                avisosAntes == QStringLiteral("executando,executando"))
        << avisosAntes.toStdString();
    EXPECT_EQ(Avisos(), avisosAntes + QStringLiteral(",falha"));
}
