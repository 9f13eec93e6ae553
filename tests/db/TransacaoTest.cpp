#include "BancoDeTeste.h"
#include "Excecoes.h"
#include "Query.h"
#include "Transacao.h"

#include <gtest/gtest.h>

namespace {

class Transacao : public TesteComBanco {
protected:
    void SetUp() override {
        TesteComBanco::SetUp();
        Banco->Executa(QStringLiteral("create table t_transacao (n integer primary key)"));
    }
    static void Insere(int n) {
        TQuery q;
        q.SQL << QStringLiteral("insert into t_transacao values (:n)");
        q.ParamByName(QStringLiteral("n")).SetAsInteger(n);
        q.ExecSQL();
    }
    // Seen from another connection: only what was committed.
    QString Linhas() const { return Banco->Linhas(QStringLiteral("select n from t_transacao order by n")).join(','); }
};

TEST_F(Transacao, CommitGravaJuntoEFimDoEscopoDesfaz) {
    {
        TTransacao t;
        Insere(1);
        Insere(2);
        EXPECT_EQ(Linhas(), QString()); // not visible before the commit
        t.Commit();
    }
    EXPECT_EQ(Linhas(), QStringLiteral("1,2"));
    {
        TTransacao t;
        Insere(3);
    } // no commit: rolled back
    EXPECT_EQ(Linhas(), QStringLiteral("1,2"));
    // An exception leaving the scope rolls back too, and the connection is usable afterwards.
    EXPECT_THROW(
        {
            TTransacao t;
            Insere(4);
            Insere(1); // duplicate key
            t.Commit();
        },
        EDatabaseError);
    Insere(5);
    EXPECT_EQ(Linhas(), QStringLiteral("1,2,5"));
}

TEST_F(Transacao, ComandoQueFalhouNaoPassaPorCommit) {
    TTransacao t;
    Insere(1);
    EXPECT_THROW(Insere(1), EDatabaseError); // caught: the transaction is aborted on the server
    EXPECT_THROW(t.Commit(), EDatabaseError);
    EXPECT_FALSE(t.Aberta());
    Insere(2);
    EXPECT_EQ(Linhas(), QStringLiteral("2"));
}

TEST_F(Transacao, DentroDeOutraEhSavepoint) {
    TTransacao externa;
    Insere(1);
    {
        TTransacao interna;
        EXPECT_TRUE(interna.Savepoint());
        Insere(2);
        EXPECT_THROW(Insere(2), EDatabaseError);
    } // only the savepoint's statements are undone
    {
        TTransacao interna;
        Insere(3);
        interna.Commit(); // releases the savepoint; the outer transaction decides
    }
    EXPECT_EQ(Linhas(), QString());
    externa.Commit();
    EXPECT_EQ(Linhas(), QStringLiteral("1,3"));
}

TEST_F(Transacao, ComandoPreparadoNoServidorUmaVezPorConexao) {
    TQuery q;
    q.SQL << QStringLiteral("select :n::integer * 2 dobro");
    q.PreparaNoServidor = true;
    for (int n : {1, 2, 3}) {
        q.ParamByName(QStringLiteral("n")).SetAsInteger(n);
        q.Open();
        EXPECT_EQ(q.FieldByName(QStringLiteral("dobro")).AsInteger(), 2 * n);
        q.Close();
    }
    TQuery preparados;
    preparados.SQL << QStringLiteral("select count(*) n from pg_prepared_statements where statement like '%dobro%'");
    preparados.Open();
    EXPECT_EQ(preparados.FieldByName(QStringLiteral("n")).AsInteger(), 1);
    // A statement the server forgot (DEALLOCATE, or a connection opened again) is prepared anew.
    TQuery esquece;
    esquece.SQL << QStringLiteral("deallocate all");
    esquece.ExecSQL();
    q.ParamByName(QStringLiteral("n")).SetAsInteger(5);
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("dobro")).AsInteger(), 10);
}

} // namespace
