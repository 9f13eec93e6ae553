// orvel-host [--db CONNINFO] [--language N] [--company N] [--station [--modal]] [--headless]
//            [--screenshot FILE] [--quit-after SECONDS] [--linha ID] [--data DD/MM/YYYY] [--iniciar]
//            [--tabela-erros FILE.pdf] [--tabela-erros-preview]
#include "Host.h"

#include <QDate>
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>

namespace {
bool SemTelaPedido(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--headless") == 0)
            return true;
    // No display to show windows on: run headless rather than fail.
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}
} // namespace

int main(int argc, char** argv) {
    const bool semTela = SemTelaPedido(argc, argv);
    if (semTela)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvel-host"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("ORVEL host: loads the automated production station module."));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("db"), QStringLiteral("libpq connection string (default: $ORVEL_DB, else the private demo cluster)"),
         QStringLiteral("CONNINFO")},
        {QStringLiteral("language"), QStringLiteral("session language: 1 Portuguese, 2 Spanish, 3 English"), QStringLiteral("N"),
         QStringLiteral("1")},
        {QStringLiteral("company"), QStringLiteral("session company"), QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("station"), QStringLiteral("open the station window at start")},
        {QStringLiteral("modal"), QStringLiteral("open it modally (with the clock check)")},
        {QStringLiteral("headless"), QStringLiteral("no display: messages go to standard error and are answered OK")},
        {QStringLiteral("screenshot"), QStringLiteral("save the station window to FILE before quitting"), QStringLiteral("FILE")},
        {QStringLiteral("quit-after"), QStringLiteral("quit after SECONDS"), QStringLiteral("SECONDS")},
        {QStringLiteral("linha"), QStringLiteral("production line to choose on the station"), QStringLiteral("ID")},
        {QStringLiteral("data"), QStringLiteral("production date to choose on the station"), QStringLiteral("DD/MM/YYYY")},
        {QStringLiteral("iniciar"), QStringLiteral("press \"Iniciar\" on the station")},
        {QStringLiteral("tabela-erros"),
         QStringLiteral("print the error table report to a PDF file from its preview (headless without --quit-after: "
                        "then quit, exit status 1 when nothing was printed)"),
         QStringLiteral("FILE")},
        {QStringLiteral("tabela-erros-preview"), QStringLiteral("open the error table's preview and leave it open")},
    });
    p.process(app);

    TOpcoesHost o;
    o.Conninfo = p.value(QStringLiteral("db"));
    if (o.Conninfo.isEmpty())
        o.Conninfo = qEnvironmentVariable("ORVEL_DB");
    if (o.Conninfo.isEmpty())
        o.Conninfo = QStringLiteral(ORVEL_DB_PADRAO);
    bool ok = true;
    o.Idioma = p.value(QStringLiteral("language")).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "orvel-host: --language takes a number\n");
        return 2;
    }
    o.Empresa = p.value(QStringLiteral("company")).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "orvel-host: --company takes a number\n");
        return 2;
    }
    o.AbrirEstacao = p.isSet(QStringLiteral("station"));
    o.Modal = p.isSet(QStringLiteral("modal"));
    o.SemTela = semTela;
    o.Captura = p.value(QStringLiteral("screenshot"));
    if (p.isSet(QStringLiteral("quit-after"))) {
        o.SairApos = p.value(QStringLiteral("quit-after")).toDouble(&ok);
        if (!ok || o.SairApos < 0) {
            std::fprintf(stderr, "orvel-host: --quit-after takes a number of seconds\n");
            return 2;
        }
    }
    o.Linha = p.value(QStringLiteral("linha"));
    o.Data = p.value(QStringLiteral("data"));
    if (!o.Data.isEmpty() && !QDate::fromString(o.Data, QStringLiteral("dd/MM/yyyy")).isValid()) {
        std::fprintf(stderr, "orvel-host: --data takes a date DD/MM/YYYY\n");
        return 2;
    }
    o.Iniciar = p.isSet(QStringLiteral("iniciar"));
    o.TabelaErros = p.value(QStringLiteral("tabela-erros"));
    o.TabelaErrosPreview = p.isSet(QStringLiteral("tabela-erros-preview"));

    // The host's own session: the module adopts this very connection. A plant with two database
    // servers names both (host=a,b target_session_attrs=read-write): libpq logs in to the one that
    // takes writes, now and on every new login after a failover. Each server gets 5 s to answer
    // this first login unless the string says otherwise (connect_timeout comes before it), so a
    // primary that is off does not hold the host up for the operating system's minutes; the
    // module's own re-logins are bounded by the station's wait limit instead.
    const QByteArray conninfo = o.Conninfo.toUtf8();
    const char* const chaves[] = {"connect_timeout", "dbname", nullptr};
    const char* const valores[] = {"5", conninfo.constData(), nullptr};
    PGconn* conexao = PQconnectdbParams(chaves, valores, 1);
    if (PQstatus(conexao) != CONNECTION_OK) {
        std::fprintf(stderr, "orvel-host: cannot connect to the database: %s", PQerrorMessage(conexao));
        PQfinish(conexao);
        return 1;
    }
    {
        const QByteArray empresa = QByteArray::number(o.Empresa);
        const char* v[1] = {empresa.constData()};
        PQclear(PQexec(conexao, "select orvel.set_nls_parameters()"));
        PGresult* r = PQexecParams(conexao, "select pkg_orvel.set_empresa($1::numeric)", 1, nullptr, v, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "orvel-host: cannot set the session company: %s", PQresultErrorMessage(r));
            PQclear(r);
            PQfinish(conexao);
            return 1;
        }
        PQclear(r);
    }

    int resultado = 0;
    try {
        TModuloCarregado modulo(QCoreApplication::applicationDirPath());
        THost host(o, conexao, modulo);
        if (!semTela)
            host.show();

        if (o.SairApos >= 0) {
            QTimer::singleShot(int(o.SairApos * 1000), &app, [&host] {
                host.CapturaEstacao();
                // Closing every window also ends a modal station, whose exec() then returns.
                QApplication::closeAllWindows();
                QCoreApplication::quit();
            });
        }
        if (o.AbrirEstacao) {
            QTimer::singleShot(0, &host, [&host, &o] {
                if (!o.Modal)
                    QTimer::singleShot(0, &host, [&host] { host.AplicaAutomacao(); });
                else
                    QTimer::singleShot(200, &host, [&host] { host.AplicaAutomacao(); });
                host.AbreEstacao(o.Modal);
                if (o.Modal && (o.SemTela || o.SairApos < 0))
                    QCoreApplication::quit(); // the modal station was the whole job
            });
        }
        resultado = app.exec();
        // A screenshot that was asked for and not saved is a failed run.
        if (resultado == 0 && host.CapturaFalhou())
            resultado = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvel-host: %s\n", e.what());
        resultado = 1;
    }
    PQfinish(conexao);
    return resultado;
}
