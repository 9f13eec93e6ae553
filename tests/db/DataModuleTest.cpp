#include "BancoDeTeste.h"
#include "DataModule_Library.h"
#include "Database.h"
#include "EsperaLimitada.h"
#include "Excecoes.h"
#include "Query.h"
#include "U_ORVEL.h"

#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

namespace {
// A TCP port that takes connections and never answers them: a server stopped or hung with its
// socket still open. The kernel completes the handshakes; nobody reads.
class ServidorCalado {
  public:
    ServidorCalado() {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(FSocket, 16) != 0 ||
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        FPorta = ntohs(a.sin_port);
    }
    ~ServidorCalado() {
        if (FSocket >= 0)
            ::close(FSocket);
    }
    int Porta() const { return FPorta; }

  private:
    int FSocket = -1;
    int FPorta = 0;
};

QString Opcao(const QString& conninfo, const char* chave) {
    QString v;
    PQconninfoOption* opcoes = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    for (PQconninfoOption* o = opcoes; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, chave) == 0 && o->val)
            v = QString::fromUtf8(o->val);
    PQconninfoFree(opcoes);
    return v;
}
} // namespace

// A server that takes the connection and never answers does not hold the login for its whole
// limit when the string names another: each server gets its share (connect_timeout), the login
// goes on to the next, and the connection keeps every server for its later logins. When no server
// answers, the error names each.
TEST_F(DataModuleSozinho, ServidorCaladoNaListaNaoPrendeOLogin) {
    ServidorCalado calado1, calado2;
    ASSERT_GT(calado1.Porta(), 0);
    ASSERT_GT(calado2.Porta(), 0);
    const QString conninfo = Banco->Conninfo();
    const QString socket = Opcao(conninfo, "host"), porta = Opcao(conninfo, "port");
    const QString semServidor = Pasta.path(); // a socket folder with no server: refused at once
    const struct {
        const char* caso;
        QStringList hosts, portas;
        bool entra;
    } casos[] = {
        {"calado, depois o servidor", {"127.0.0.1", socket}, {QString::number(calado1.Porta()), porta}, true},
        {"recusa, calado, servidor", {semServidor, "127.0.0.1", socket},
         {porta, QString::number(calado1.Porta()), porta}, true},
        {"dois calados", {"127.0.0.1", "127.0.0.1"},
         {QString::number(calado1.Porta()), QString::number(calado2.Porta())}, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The whole login's limit is far above two servers' shares: without the shares the first
        // silent server would take all of it and the login would fail.
        const QString texto = conninfo + QStringLiteral(" host=%1 port=%2 connect_timeout=2")
                                             .arg(c.hosts.join(QLatin1Char(',')), c.portas.join(QLatin1Char(',')));
        if (c.entra) {
            PGconn* pg = nullptr;
            ASSERT_NO_THROW(pg = AbreConexaoPg(texto, 30000));
            EXPECT_EQ(PQstatus(pg), CONNECTION_OK);
            EXPECT_EQ(QString::fromUtf8(PQhost(pg)), socket);
            // The list stays whole, starting at the server that answered.
            QStringList hosts;
            for (const auto& [k, v] : ParametrosDaConexao(pg))
                if (k == "host")
                    hosts = QString::fromUtf8(v).split(QLatin1Char(','));
            EXPECT_EQ(hosts.size(), c.hosts.size());
            EXPECT_EQ(hosts.value(0), socket);
            PQfinish(pg);
        } else {
            try {
                PQfinish(AbreConexaoPg(texto, 30000));
                ADD_FAILURE() << "logged in to a silent server";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.SqlState, QStringLiteral("08001")) << e.Message().toStdString();
                EXPECT_EQ(e.Message().count(QStringLiteral("não respondeu")), 2) << e.Message().toStdString();
            }
        }
    }
}
