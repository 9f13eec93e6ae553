// The real module, loaded with dlopen and driven through its exports as orvel-host does.
#include "BancoDeTeste.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <ctime>
#include <unistd.h>

namespace {
using FDBSync = void (*)(void*, void*, void*);
using FEx = void (*)(void*, bool);
using FLibExit = void (*)();

// Collects what the module writes to standard error (its headless message boxes).
class CapturaStderr {
public:
    CapturaStderr() {
        FArquivo.open();
        fflush(stderr);
        FOriginal = dup(2);
        dup2(FArquivo.handle(), 2);
    }
    ~CapturaStderr() { Restaura(); }
    QString Texto() {
        Restaura();
        QFile f(FArquivo.fileName());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private:
    void Restaura() {
        if (FOriginal < 0)
            return;
        fflush(stderr);
        dup2(FOriginal, 2);
        close(FOriginal);
        FOriginal = -1;
    }
    QTemporaryFile FArquivo;
    int FOriginal = -1;
};

QWidget* JanelaEstacao() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("F_ProducaoAutomatizada"))
            return w;
    return nullptr;
}

void Executa(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    ASSERT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    PQclear(r);
}

TEST(ModuloPorDlopen, CicloCompletoComoOHost) {
    if (!BancoDeTeste::Disponivel())
        GTEST_FAIL() << "ORVEL_TEST_PG not set: run the tests through scripts/test";
    BancoDeTeste banco;
    PGconn* host = banco.NovaConexao();

    void* lib = dlopen(QDir(QStringLiteral(ORVEL_BIN_DIR)).filePath("liborvel_producao.so").toLocal8Bit().constData(),
                       RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto dbsync = reinterpret_cast<FDBSync>(dlsym(lib, "DBSync"));
    auto ex = reinterpret_cast<FEx>(dlsym(lib, "Ex_F_ProducaoAutomatizada"));
    auto libExit = reinterpret_cast<FLibExit>(dlsym(lib, "LibExit"));
    ASSERT_TRUE(dbsync && ex && libExit);
    // Nothing but the three exports is visible.
    EXPECT_EQ(dlsym(lib, "_ZN6Modulo7CarregaEv"), nullptr);

    Executa(host, "insert into orvel.orvel_session (name, c_value, n_value) values "
                  "('*BDE*DEFAULT COMPANY', '1', 2), ('*BDE*LANGUAGE', '2', 1)");
    dbsync(nullptr, host, nullptr);
    EXPECT_EQ(banco.Valor("select count(*) from orvel.orvel_session_sessao"), "0");

    // The server clock, as the module reads it on the shared session, runs 3 h 01 min ahead.
    // The workstation runs on UTC for this test.
    qputenv("TZ", "UTC");
    tzset();
    Executa(host, "set time zone interval '+03:01' hour to minute");
    {
        CapturaStderr erro;
        ex(nullptr, true);
        const QString texto = erro.Texto();
        EXPECT_TRUE(texto.contains(QStringLiteral("Data/hora do servidor é muito diferente do computador local.")))
            << texto.toStdString();
    }
    EXPECT_EQ(JanelaEstacao(), nullptr);

    // Modeless: no clock check; the window stays open beside the host until closed.
    ex(nullptr, false);
    QWidget* estacao = JanelaEstacao();
    ASSERT_NE(estacao, nullptr);
    EXPECT_TRUE(estacao->isVisible());
    estacao->close();
    QElapsedTimer prazo;
    prazo.start();
    while (JanelaEstacao() && prazo.elapsed() < 5000) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(JanelaEstacao(), nullptr);

    libExit();
    dlclose(lib);
    // The host's connection outlives the module.
    PGresult* r = PQexec(host, "select 1");
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    PQclear(r);
    PQfinish(host);
}
} // namespace
