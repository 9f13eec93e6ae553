// orvel-painel: the plant overview. Every line of the company on one web page, live, and the
// stations' events for the plant's other systems (/api/linhas, /api/eventos). It reads the plant
// database with the read-only role orvel_painel and never writes to it.
//
//   orvel-painel [--db CONNINFO] [--escuta ENDEREÇO:PORTA]
//
// The database comes from --db, else ORVEL_DB, else the private cluster's demo database. It
// listens on 127.0.0.1:8080 unless told otherwise; any address beyond the loopback requires the
// token of ORVEL_PAINEL_TOKEN on every request.
#include "ServidorPainel.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <pthread.h>
#include <thread>

#ifndef ORVEL_DB_PADRAO
#define ORVEL_DB_PADRAO ""
#endif

namespace {

// "host:port", "[v6]:port"; false when it is neither.
bool Endereco(const QString& texto, std::string& host, int& porta) {
    const int p = texto.lastIndexOf(QLatin1Char(':'));
    if (p <= 0)
        return false;
    QString h = texto.left(p);
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    bool ok = false;
    porta = texto.mid(p + 1).toInt(&ok);
    host = h.toStdString();
    return ok && porta >= 0 && porta <= 65535 && !host.empty();
}

} // namespace

int main(int argc, char** argv) {
    // The HTTP workers would each take a malloc arena of their own (glibc allows 8 per core), and an
    // arena keeps the memory it once held: a few shared ones keep a long-running overview's memory
    // flat, at the cost of a little waiting between workers that allocate at the same moment.
    mallopt(M_ARENA_MAX, 4);
    // A label's canvases are several MB each. glibc serves a block that large from the kernel and
    // gives it back when freed, but after the first such free it raises that bar to the freed size
    // and serves the next ones from the arenas, which keep them: a moment of many drawings then
    // stayed resident all day. A fixed bar keeps the large blocks going back to the kernel.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // The label pictures are drawn with the system's fonts; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // SIGINT and SIGTERM are taken by one thread, which stops the server in order.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvel-painel"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Painel da planta: todas as linhas numa página web, ao vivo, e os eventos das estações para os "
        "sistemas da planta (GET /api/linhas, GET /api/eventos). Token: ORVEL_PAINEL_TOKEN."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("Banco de dados (conninfo da libpq)."), QStringLiteral("CONNINFO")});
    parser.addOption({QStringLiteral("escuta"), QStringLiteral("Endereço e porta (padrão 127.0.0.1:8080)."),
                      QStringLiteral("ENDEREÇO:PORTA")});
    parser.process(app);

    TOpcoesPainel opcoes;
    QString db = parser.value(QStringLiteral("db"));
    if (db.isEmpty())
        db = qEnvironmentVariable("ORVEL_DB");
    if (db.isEmpty())
        db = QStringLiteral(ORVEL_DB_PADRAO);
    opcoes.conninfo = db.toStdString();
    if (parser.isSet(QStringLiteral("escuta")) &&
        !Endereco(parser.value(QStringLiteral("escuta")), opcoes.endereco, opcoes.porta)) {
        std::fprintf(stderr, "orvel-painel: --escuta espera ENDEREÇO:PORTA, por exemplo 127.0.0.1:8080\n");
        return 2;
    }
    opcoes.token = qEnvironmentVariable("ORVEL_PAINEL_TOKEN").trimmed().toStdString();

    TServidorPainel servidor(opcoes);
    std::string erro;
    if (!servidor.Liga(erro)) {
        std::fprintf(stderr, "orvel-painel: %s\n", erro.c_str());
        return 2;
    }
    const bool v6 = opcoes.endereco.find(':') != std::string::npos;
    std::printf("orvel-painel: escutando em http://%s%s%s:%d/\n", v6 ? "[" : "", opcoes.endereco.c_str(),
                v6 ? "]" : "", servidor.Porta());
    std::fflush(stdout);

    std::thread sinal([&] {
        int s = 0;
        sigwait(&sinais, &s);
        servidor.Para();
    });
    servidor.Executa();
    servidor.Para();
    // The signal thread waits for a signal that may never come once the server has stopped.
    pthread_kill(sinal.native_handle(), SIGTERM);
    sinal.join();
    return 0;
}
