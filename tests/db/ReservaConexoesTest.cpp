#include "BancoDeTeste.h"
#include "Database.h"
#include "Query.h"
#include "Transacao.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

// A label job borrows a connection of the caller's session on the caller's thread and uses it on
// its own thread; these run the same dance.
class ReservaConexoes : public TesteComBanco {
protected:
    // The backend a borrowed connection talks to, read on a thread of its own as a job would.
    static QString PidNaThread(TDatabase& db) {
        QString pid;
        std::thread t([&] {
            Databases::VinculaThread(&db);
            TQuery q(db.DatabaseName());
            q.SQL << QStringLiteral("select pg_backend_pid()::text, pkg_orvel.get_empresa()::text");
            q.Open();
            pid = q.Fields(0).AsString() + QLatin1Char('/') + q.Fields(1).AsString();
            Databases::DesvinculaThread(db.DatabaseName());
        });
        t.join();
        return pid;
    }
    QString EmpresaDaSessao(const QString& empresa) {
        TQuery q;
        q.SQL << QStringLiteral("select pkg_orvel.set_empresa(:e::numeric)");
        q.ParamByName(QStringLiteral("e")).SetAsString(empresa);
        q.Open();
        return empresa;
    }
};

TEST_F(ReservaConexoes, DevolvidaEhEmprestadaDeNovoNaMesmaSessao) {
    const QString nome = QStringLiteral("Data_Base");
    QString primeira;
    {
        TConexaoEmprestada c = DataBase->EmprestaConexao(nome);
        primeira = PidNaThread(*c);
    }
    {
        TConexaoEmprestada c = DataBase->EmprestaConexao(nome);
        EXPECT_EQ(PidNaThread(*c), primeira) << "the idle connection is lent again, no new login";
        // Two at once: the second is a connection of its own.
        TConexaoEmprestada d = DataBase->EmprestaConexao(nome);
        EXPECT_NE(PidNaThread(*d), primeira);
    }
    // Another company on the lending session: a connection of the old company is never lent.
    EmpresaDaSessao(QStringLiteral("2"));
    TConexaoEmprestada c = DataBase->EmprestaConexao(nome);
    const QString outra = PidNaThread(*c);
    EXPECT_TRUE(outra.endsWith(QLatin1String("/2"))) << outra.toStdString();
}

TEST_F(ReservaConexoes, ConexaoCujoServidorSeFoiNaoEhEmprestada) {
    const QString nome = QStringLiteral("Data_Base");
    QString pid;
    {
        TConexaoEmprestada c = DataBase->EmprestaConexao(nome);
        pid = PidNaThread(*c).section(QLatin1Char('/'), 0, 0);
    }
    Banco->Executa(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    // The server's goodbye reaches the idle socket shortly after the terminate.
    QDeadlineTimer prazo(10000);
    while (Banco->Valor(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid)) != "0"
           && !prazo.hasExpired())
        QThread::msleep(10);
    TConexaoEmprestada c = DataBase->EmprestaConexao(nome);
    const QString novo = PidNaThread(*c).section(QLatin1Char('/'), 0, 0);
    EXPECT_NE(novo, pid);
    EXPECT_FALSE(novo.isEmpty());
}

TEST_F(ReservaConexoes, ConexaoDevolvidaNoMeioDeUmaTransacaoNaoVolta) {
    const QString nome = QStringLiteral("Data_Base");
    QString pid;
    {
        TConexaoEmprestada c = DataBase->EmprestaConexao(nome);
        std::thread t([&] {
            Databases::VinculaThread(c.get());
            TQuery q(nome);
            q.SQL << QStringLiteral("begin");
            q.ExecSQL();
            TQuery p(nome);
            p.SQL << QStringLiteral("select pg_backend_pid()::text");
            p.Open();
            pid = p.Fields(0).AsString();
            Databases::DesvinculaThread(nome);
        });
        t.join();
    }
    TConexaoEmprestada c = DataBase->EmprestaConexao(nome);
    EXPECT_NE(PidNaThread(*c).section(QLatin1Char('/'), 0, 0), pid);
}

// A statement prepared on the server is shared by every query with its text on the connection.
TEST_F(ReservaConexoes, PreparadoNoServidorEhUmPorTextoNaConexao) {
    for (int i = 0; i < 3; ++i) {
        TQuery q;
        q.PreparaNoServidor = true;
        q.SQL << QStringLiteral("select :n::integer + 1");
        q.ParamByName(QStringLiteral("n")).SetAsInteger(i);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), i + 1);
    }
    TQuery conta;
    conta.SQL << QStringLiteral("select count(*) from pg_prepared_statements where statement like 'select $1::integer + 1%'");
    conta.Open();
    EXPECT_EQ(conta.Fields(0).AsInteger(), 1);
}

} // namespace
