// The module's lifecycle, linked directly so its state can be inspected.
#include "BancoDeTeste.h"
#include "DataModule_Library.h"
#include "FormatoModulo.h"
#include "Modulo.h"
#include "Query.h"
#include "U_ORVEL.h"
#include "ServicoMensagens.h"
#include "U_Erro.h"
#include "U_ProducaoAutomatizada.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>

namespace {
const QString kAvisoRelogio = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

class ModuloCarregado : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BancoDeTeste::Disponivel())
            GTEST_FAIL() << "ORVEL_TEST_PG not set: run the tests through scripts/test";
        Banco = std::make_unique<BancoDeTeste>();
        Host = Banco->NovaConexao();
        Modulo::Carrega();
        DefineServicoMensagens(&Mensagens);
    }
    void TearDown() override {
        Modulo::RelogioLocal = [] { return Now(); };
        if (DataModule_Library)
            Modulo::LibExit();
        DefineServicoMensagens(nullptr);
        if (Host)
            PQfinish(Host);
        Banco.reset();
    }
    // On the host's connection: a connection reads only the session rows it wrote.
    void EscreveSessao(const QList<QPair<QString, QString>>& linhas) {
        int ordem = 1;
        for (const auto& l : linhas) {
            const QByteArray sql =
                QStringLiteral("insert into orvel.orvel_session (name, c_value, n_value) values ('*BDE*%1', '%2', %3)")
                    .arg(l.first, l.second)
                    .arg(ordem++)
                    .toUtf8();
            PGresult* r = PQexec(Host, sql.constData());
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(Host);
            PQclear(r);
        }
    }
    // Closes the modal station window as soon as it shows (an operator closing it).
    void FechaEstacaoQuandoAparecer() {
        auto* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer] {
            if (F_ProducaoAutomatizada && F_ProducaoAutomatizada->isVisible()) {
                F_ProducaoAutomatizada->reject();
                timer->deleteLater();
            }
        });
        timer->start();
    }

    std::unique_ptr<BancoDeTeste> Banco;
    PGconn* Host = nullptr;
    TServicoMensagensRegistro Mensagens;
};

TEST_F(ModuloCarregado, CargaCriaObjetosDoModulo) {
    EXPECT_NE(F_Erro, nullptr);
    ASSERT_NE(DataModule_Library, nullptr);
    EXPECT_EQ(FormatoModulo().ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), 1);
    EXPECT_EQ(DataModule_Library->Database1.DatabaseName(), QStringLiteral("Data_Base"));
}

TEST_F(ModuloCarregado, DBSyncLeParametrosEmOrdemEApagaAsLinhas) {
    EscreveSessao({{"LANGUAGE", "2"}, {"DEFAULT COMPANY", "5"}});
    Modulo::DBSync(Host);
    TDatabase& db = DataModule_Library->Database1;
    EXPECT_EQ(db.Params(), QStringList({"LANGUAGE=2", "DEFAULT COMPANY=5"}));
    EXPECT_EQ(db.Handle(), Host);
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), 2);
    EXPECT_EQ(Banco->Valor("select count(*) from orvel.orvel_session_sessao"), "0");

    // Without new rows a second DBSync leaves an empty list and Portuguese.
    Modulo::DBSync(Host);
    EXPECT_TRUE(db.Params().isEmpty());
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), 1);
}

TEST_F(ModuloCarregado, IdiomaInvalidoOuAusenteEhPortugues) {
    for (const QString& valor : {QStringLiteral("x"), QString()}) {
        DataModule_Library->siLangDispatcher_Main.SetActiveLanguage(3);
        if (!valor.isNull())
            EscreveSessao({{"LANGUAGE", valor}});
        Modulo::DBSync(Host);
        EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), 1) << valor.toStdString();
    }
}

TEST_F(ModuloCarregado, DBSyncNaoEnviaComandosDeSessao) {
    // The host's session already has its role, formats and company: adopting sends none of them.
    QStringList enviados;
    DefineMonitorComandos([&](const QString&, const QString& c) { enviados << c; });
    Modulo::DBSync(Host);
    DefineMonitorComandos({});
    for (const QString& c : enviados) {
        EXPECT_FALSE(c.contains(QStringLiteral("SET ROLE"), Qt::CaseInsensitive)) << c.toStdString();
        EXPECT_FALSE(c.contains(QStringLiteral("SET_NLS"), Qt::CaseInsensitive)) << c.toStdString();
        EXPECT_FALSE(c.contains(QStringLiteral("SET_EMPRESA"), Qt::CaseInsensitive)) << c.toStdString();
    }
}

TEST(RelogiosCompativeis, TresHorasExatasPassam) {
    const TDateTime dia = 46000; // any day
    const TDateTime hora = 1.0 / 24, minuto = hora / 60, ms = minuto / 60000;
    struct {
        double servidor, local;
        bool aceito;
    } casos[] = {
        {dia + 10 * hora, dia + 13 * hora, true},
        {dia + 10 * hora, dia + 13 * hora + minuto, false},
        {dia + 13 * hora, dia + 10 * hora, true},
        {dia + 13 * hora + minuto, dia + 10 * hora, false},
        // Compared to the second, as the server gives its time: a fraction that rounds to the same
        // second is no difference, one that rounds to the next second is.
        {dia + 10 * hora, dia + 13 * hora + 400 * ms, true},
        {dia + 10 * hora, dia + 13 * hora + 600 * ms, false},
        {dia + 10 * hora + 400 * ms, dia + 13 * hora, true},
        {dia + 13 * hora + 600 * ms, dia + 10 * hora, false},
        {dia + 10 * hora, dia + 13 * hora + 1000 * ms, false},
        {dia + 23 * hora, dia + 1 + 2 * hora, true}, // across midnight
        {dia, dia, true},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Modulo::RelogiosCompativeis(c.servidor, c.local), c.aceito) << c.servidor << " " << c.local;
}

TEST_F(ModuloCarregado, AberturaModalVerificaORelogio) {
    Modulo::DBSync(Host);
    const TDateTime servidor = DataServidor();
    // Exactly three hours ahead of the server: opens (and is closed by the "operator").
    Modulo::RelogioLocal = [servidor] { return servidor + 3.0 / 24; };
    FechaEstacaoQuandoAparecer();
    Modulo::Ex_F_ProducaoAutomatizada(true);
    EXPECT_FALSE(Mensagens.Textos().contains(kAvisoRelogio));
    EXPECT_TRUE(F_ProducaoAutomatizada.isNull()); // destroyed after the modal display

    // One minute more: refused with the warning, nothing shown, window destroyed.
    Modulo::RelogioLocal = [servidor] { return servidor + 3.0 / 24 + 1.0 / 1440 + 1.0 / 86400; };
    Modulo::Ex_F_ProducaoAutomatizada(true);
    EXPECT_EQ(Mensagens.Textos().count(kAvisoRelogio), 1);
    EXPECT_TRUE(F_ProducaoAutomatizada.isNull());
}

// A workstation exactly three time zones away from the server's session: the real clocks, read as
// the module reads them, pass every time. The server's time comes rounded to the second while the
// workstation's has its milliseconds; compared as they came, about half the openings were refused.
TEST_F(ModuloCarregado, EstacaoTresFusosDistanteAbreSempre) {
    // The server's local time three hours ahead of this workstation's, whatever zone the test runs in.
    const int aFrenteSegundos = QDateTime::currentDateTime().offsetFromUtc() + 3 * 3600;
    const QByteArray fuso = QStringLiteral("set time zone interval '%1%2:%3' hour to minute")
                                .arg(aFrenteSegundos < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                .arg(std::abs(aFrenteSegundos) / 3600, 2, 10, QLatin1Char('0'))
                                .arg(std::abs(aFrenteSegundos) % 3600 / 60, 2, 10, QLatin1Char('0'))
                                .toUtf8();
    PGresult* r = PQexec(Host, fuso.constData());
    ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(Host);
    PQclear(r);
    Modulo::DBSync(Host);
    const double diferencaHoras = (DataServidor() - Now()) * 24;
    ASSERT_NEAR(diferencaHoras, 3.0, 1.0 / 3600) << "the server's session is not three hours ahead";
    // The "operator" closes every station that shows.
    QObject dono;
    auto* fecha = new QTimer(&dono);
    fecha->setInterval(10);
    QObject::connect(fecha, &QTimer::timeout, [] {
        if (F_ProducaoAutomatizada && F_ProducaoAutomatizada->isVisible())
            F_ProducaoAutomatizada->reject();
    });
    fecha->start();
    // Openings spread over the second: the server rounds some of them down and some up.
    for (int abertura = 0; abertura < 12; ++abertura) {
        const int fase = 20 + abertura * 1000 / 12;
        ASSERT_TRUE(QTest::qWaitFor(
            [fase] {
                const int ms = QTime::currentTime().msec();
                return ms >= fase && ms < fase + 40;
            },
            3000));
        Modulo::Ex_F_ProducaoAutomatizada(true);
    }
    EXPECT_EQ(Mensagens.Textos().count(kAvisoRelogio), 0) << "openings refused, of 12";
    EXPECT_TRUE(F_ProducaoAutomatizada.isNull());
}

TEST_F(ModuloCarregado, AberturaNaoModalSemVerificacao) {
    Modulo::DBSync(Host);
    Modulo::RelogioLocal = [] { return Now() + 10.0 / 24; };
    Modulo::Ex_F_ProducaoAutomatizada(false);
    ASSERT_FALSE(F_ProducaoAutomatizada.isNull());
    EXPECT_TRUE(F_ProducaoAutomatizada->isVisible());
    EXPECT_TRUE(Mensagens.Textos().isEmpty());
    // Closing it destroys it and clears the module-wide pointer.
    F_ProducaoAutomatizada->close();
    QElapsedTimer prazo;
    prazo.start();
    while (!F_ProducaoAutomatizada.isNull() && prazo.elapsed() < 5000) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(F_ProducaoAutomatizada.isNull());
}

TEST_F(ModuloCarregado, LibExitLiberaEConservaConexaoDoHost) {
    Modulo::DBSync(Host);
    Modulo::LibExit();
    EXPECT_EQ(F_Erro, nullptr);
    EXPECT_EQ(DataModule_Library, nullptr);
    PGresult* r = PQexec(Host, "select 41 + 1");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    EXPECT_STREQ(PQgetvalue(r, 0, 0), "42");
    PQclear(r);
}
} // namespace
