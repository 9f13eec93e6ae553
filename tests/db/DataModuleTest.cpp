#include "BancoDeTeste.h"
#include "DataModule_Library.h"
#include "Excecoes.h"
#include "Query.h"
#include "U_ORVEL.h"

#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QThread>
#include <unistd.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {
// A data module whose connection logs in by itself (no host handle), as when a statement runs
// before DBSync. Each test gets its own database.
class DataModuleSozinho : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BancoDeTeste::Disponivel())
            GTEST_FAIL() << "ORVEL_TEST_PG not set: run the tests through scripts/test";
        Banco = std::make_unique<BancoDeTeste>();
        qputenv("ORVEL_PASTA_EXECUTAVEL", Pasta.path().toLocal8Bit());
        Dm = std::make_unique<TDataModule_Library>();
    }
    void TearDown() override {
        Dm.reset();
        qunsetenv("ORVEL_PASTA_EXECUTAVEL");
        Banco.reset();
    }
    QTemporaryDir Pasta;
    std::unique_ptr<BancoDeTeste> Banco;
    std::unique_ptr<TDataModule_Library> Dm;
};

TEST_F(DataModuleSozinho, LoginProprioPreparaASessao) {
    struct {
        QStringList parametros;
        int empresa;
    } casos[] = {
        {{"DEFAULT COMPANY=12"}, 12},
        {{}, 1},
        {{"DEFAULT COMPANY=abc"}, 1},
    };
    for (const auto& c : casos) {
        Dm->Database1.Close();
        Dm->Database1.SetParams(QStringList{QStringLiteral("SERVER NAME=") + Banco->Conninfo()} + c.parametros);
        QStringList enviados;
        DefineMonitorComandos([&](const QString&, const QString& cmd) { enviados << cmd; });
        EXPECT_EQ(EmpresaAtual().toInt(), c.empresa) << c.parametros.join(',').toStdString();
        DefineMonitorComandos({});
        // Role, formats and company, in this order, before the first statement of the caller.
        ASSERT_GE(enviados.size(), 4);
        EXPECT_EQ(enviados[0], QStringLiteral("SET ROLE ORVEL_USER"));
        EXPECT_EQ(enviados[1], QStringLiteral("select ORVEL.SET_NLS_PARAMETERS()"));
        EXPECT_EQ(enviados[2], QStringLiteral("select PKG_ORVEL.SET_EMPRESA(:empresa)"));
        EXPECT_EQ(UsuarioBanco(), Banco->Valor("select session_user"));
    }
}

TEST_F(DataModuleSozinho, ParametrosSoMudamSemConexao) {
    Dm->Database1.SetParams({QStringLiteral("SERVER NAME=") + Banco->Conninfo()});
    DataServidor(); // logs in by itself
    ASSERT_TRUE(Dm->Database1.Connected());
    try {
        Dm->Database1.SetParams({});
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot perform this operation on an open database"));
    }
    Dm->Database1.Close();
    EXPECT_NO_THROW(Dm->Database1.SetParams({}));
}

TEST_F(DataModuleSozinho, ConexaoPertenceASuaThread) {
    Dm->Database1.SetParams({QStringLiteral("SERVER NAME=") + Banco->Conninfo(), QStringLiteral("DEFAULT COMPANY=7")});
    DataServidor();
    // Another thread may not run statements on it; it gets a connection of its own, same company.
    QString erroOutraThread;
    int empresaOutraConexao = 0;
    std::unique_ptr<TDatabase> propria = Dm->Database1.NovaConexaoMesmaSessao(QStringLiteral("Data_Base"));
    QThread* t = QThread::create([&] {
        try {
            DataServidor();
        } catch (const Exception& e) {
            erroOutraThread = e.Message();
        }
        Databases::VinculaThread(propria.get());
        empresaOutraConexao = EmpresaAtual().toInt();
        Databases::DesvinculaThread(QStringLiteral("Data_Base"));
    });
    t->start();
    ASSERT_TRUE(t->wait(30000));
    delete t;
    EXPECT_EQ(erroOutraThread, QStringLiteral("A conexão \"Data_Base\" pertence a outra thread"));
    EXPECT_EQ(empresaOutraConexao, 7);
}

// A plant with two database servers names both in the connection string. Every connection of the
// module keeps the whole list and the kind of server it wants, so each of its new logins, after a
// failover too, looks for the server that takes writes. The first server here is a socket folder
// with no server in it.
TEST_F(DataModuleSozinho, ListaDeServidoresValeParaCadaConexao) {
    QTemporaryDir semServidor;
    char* host = nullptr;
    {
        PQconninfoOption* opcoes = PQconninfoParse(Banco->Conninfo().toUtf8().constData(), nullptr);
        ASSERT_NE(opcoes, nullptr);
        for (PQconninfoOption* o = opcoes; o->keyword; ++o)
            if (qstrcmp(o->keyword, "host") == 0 && o->val)
                host = qstrdup(o->val);
        PQconninfoFree(opcoes);
    }
    ASSERT_NE(host, nullptr);
    const QString lista = semServidor.path() + QLatin1Char(',') + QString::fromUtf8(host);
    delete[] host;
    Dm->Database1.SetParams({QStringLiteral("SERVER NAME=%1 host=%2 target_session_attrs=read-write").arg(Banco->Conninfo(), lista)});
    DataServidor(); // logs in by itself
    ASSERT_TRUE(Dm->Database1.Connected());
    std::unique_ptr<TDatabase> copia = Dm->Database1.NovaConexaoMesmaSessao(QStringLiteral("Data_Base"));
    TConexaoEmprestada emprestada = Dm->Database1.EmprestaConexao(QStringLiteral("Data_Base"));

    const auto opcao = [](PGconn* c, const char* chave) {
        QString v;
        PQconninfoOption* opcoes = PQconninfo(c);
        for (PQconninfoOption* o = opcoes; o && o->keyword; ++o)
            if (qstrcmp(o->keyword, chave) == 0 && o->val)
                v = QString::fromUtf8(o->val);
        PQconninfoFree(opcoes);
        return v;
    };
    const struct {
        const char* nome;
        PGconn* conexao;
    } conexoes[] = {{"login próprio", Dm->Database1.Handle()}, {"cópia da sessão", copia->Handle()},
                    {"emprestada", emprestada->Handle()}};
    for (const auto& c : conexoes) {
        ASSERT_NE(c.conexao, nullptr) << c.nome;
        EXPECT_EQ(PQstatus(c.conexao), CONNECTION_OK) << c.nome;
        EXPECT_EQ(opcao(c.conexao, "host"), lista) << c.nome;
        EXPECT_EQ(opcao(c.conexao, "target_session_attrs"), QStringLiteral("read-write")) << c.nome;
    }
}

TEST(TraducaoDosComponentes, ArquivoAoLadoDoExecutavel) {
    QTemporaryDir pasta;
    qputenv("ORVEL_PASTA_EXECUTAVEL", pasta.path().toLocal8Bit());
    {
        TDataModule_Library semArquivo; // no file: built-in texts, no error
        EXPECT_FALSE(semArquivo.cxLocalizer.Active);
        EXPECT_EQ(semArquivo.cxLocalizer.Texto("cxSDatePopupToday", "Today"), QStringLiteral("Today"));
    }
    const QString arquivo = pasta.filePath("traducaodevexpress.ini");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[English]\ncxSDatePopupToday=Today\n[Portugu\xc3\xaas (Brasil)]\ncxSDatePopupToday=Hoje\n");
    f.close();
    {
        TDataModule_Library comArquivo;
        EXPECT_TRUE(comArquivo.cxLocalizer.Active);
        EXPECT_EQ(comArquivo.cxLocalizer.LanguageIndex(), 1);
        EXPECT_EQ(comArquivo.cxLocalizer.Languages().value(1), QStringLiteral("Português (Brasil)"));
        EXPECT_EQ(comArquivo.cxLocalizer.Texto("cxSDatePopupToday", "Today"), QStringLiteral("Hoje"));
    }
    // A file that is there but cannot be read stops the creation.
    if (geteuid() != 0) {
        f.setPermissions(QFileDevice::Permissions());
        EXPECT_THROW(TDataModule_Library(), Exception);
    } else {
        QFile::remove(arquivo);
        ASSERT_TRUE(QDir(pasta.path()).mkdir("traducaodevexpress.ini")); // a folder cannot be read as a file
        EXPECT_THROW(TDataModule_Library(), Exception);
    }
    qunsetenv("ORVEL_PASTA_EXECUTAVEL");
}
} // namespace
