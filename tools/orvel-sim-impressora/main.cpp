// orvel-sim-impressora: a raw TCP label printer for tests, the demo and commissioning.
//
//   orvel-sim-impressora [--endereco 127.0.0.1] [--porta 9100] [--pasta DIR]
//                        [--modo normal|recusa|trava|fecha|corta|reinicia]
//                        [--sem-papel] [--sem-ribbon] [--cabeca-aberta] [--pausada]
//                        [--sem-status | --status-invalido] [--atraso MS]
//                        [--png [--pontos-por-mm 8|12|24]]
//
// Modes (how the printer takes a connection):
// normal    every connection is one job: its bytes go to DIR/trabalho-NNNN.prn, and when the sender
//           closes, the printer closes too and prints a line "trabalho N BYTES CAMINHO" on
//           standard output
// recusa    the port is held but nothing listens, so connections are refused
// trava     connections are accepted and never read nor closed: the sender's writes stall once the
//           buffers fill, and its wait for the printer's close never ends
// fecha     each connection is closed as soon as it is accepted
// corta     10 bytes of each connection are read, then it is closed with the rest unread
// reinicia  each connection is reset when its first bytes arrive
//
// --atraso MS (normal mode): a slow printer, which starts reading each connection MS ms after it
// was accepted, so that a job is over (and its connection closed) no sooner than that.
//
// State (normal mode), as the printer answers "~HS" (its host status: three strings framed by STX
// and ETX): --sem-papel, --sem-ribbon, --cabeca-aberta, --pausada set their flags; --sem-status
// never answers; --status-invalido answers with three framed strings that are no host status (as a
// printer set to another language might). "~HS" is a command, never part of a job: a connection
// that only asked for the status stores no job.
//
// --png also draws each job's labels as the printer would print them, beside the job: one label
// in DIR/trabalho-NNNN.png, several in DIR/trabalho-NNNN-1.png, -2.png, ..., at --pontos-por-mm
// (default 8, a 203 dpi head). The pictures are written before the job file gets its final name, and
// each is announced as "desenho N CAMINHO"; what the drawing left out as "aviso N TEXTO".
//
// Once ready it prints "ouvindo PORTA" (the actual port when --porta 0 asked for any free one).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QTextStream>

#include "RenderizadorZpl.h"
#include "StatusImpressoraZpl.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

QTextStream& saida() {
    static QTextStream s(stdout);
    return s;
}

void anuncia(const QString& linha) {
    saida() << linha << '\n';
    saida().flush();
}

// Binds the port without listening: the system then refuses every connection to it.
int recusa(const QString& endereco, quint16 porta) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(porta);
    if (fd < 0 || ::inet_pton(AF_INET, endereco.toLatin1().constData(), &sa.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        std::perror("orvel-sim-impressora: bind");
        return 1;
    }
    socklen_t n = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n);
    anuncia(QStringLiteral("ouvindo %1").arg(ntohs(sa.sin_port)));
    const int r = QCoreApplication::exec();
    ::close(fd);
    return r;
}

// One job of the normal mode: its bytes, minus the status questions, go to a file renamed to its
// final name when the sender closes, so a reader never sees half a job.
struct TTrabalho {
    QFile arquivo;
    QString caminho;
    QByteArray pendente; // the tail that may be the start of a "~HS" split between two reads
    qint64 bytes = 0;
    bool pediuStatus = false;
};

// Takes what arrived: answers every "~HS" with `resposta` (nothing when it is empty: a silent
// printer) and stores the rest.
void processa(QTcpSocket* s, TTrabalho& t, const QByteArray& dados, bool fim, const QByteArray& resposta) {
    t.pendente += dados;
    const QByteArray comando(kComandoStatusZpl);
    for (qsizetype i; (i = t.pendente.indexOf(comando)) >= 0;) {
        t.bytes += t.arquivo.write(t.pendente.left(i));
        t.pendente.remove(0, i + comando.size());
        t.pediuStatus = true;
        if (!resposta.isEmpty())
            s->write(resposta);
    }
    qsizetype guarda = 0;
    if (!fim)
        for (qsizetype n = std::min<qsizetype>(comando.size() - 1, t.pendente.size()); n > 0 && guarda == 0; --n)
            if (t.pendente.endsWith(comando.left(n)))
                guarda = n;
    t.bytes += t.arquivo.write(t.pendente.left(t.pendente.size() - guarda));
    t.pendente.remove(0, t.pendente.size() - guarda);
}

// Draws the job's labels beside it (before the job file gets its final name, so whoever sees the
// job sees its pictures too).
void Desenha(const TRenderizadorZpl& renderizador, int n, const QString& trabalho, const QString& caminhoFinal) {
    QFile f(trabalho);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const TEtiquetasDesenhadas d = renderizador.Renderiza(f.readAll());
    for (const QString& aviso : d.avisos)
        anuncia(QStringLiteral("aviso %1 %2").arg(n).arg(aviso));
    if (d.etiquetas.isEmpty())
        return;
    QString base = caminhoFinal;
    base.chop(4); // ".prn"
    QString erro;
    const QStringList arquivos = TRenderizadorZpl::SalvaPng(d.etiquetas, base + QStringLiteral(".png"), erro);
    if (arquivos.isEmpty())
        std::fprintf(stderr, "orvel-sim-impressora: %s\n", qPrintable(erro));
    for (const QString& a : arquivos)
        anuncia(QStringLiteral("desenho %1 %2").arg(n).arg(a));
}

// --png draws with the system's fonts, which need a QGuiApplication; the simulator never opens a
// window, so without a platform named it runs on the offscreen one.
std::unique_ptr<QCoreApplication> CriaAplicacao(int& argc, char** argv) {
    bool png = false;
    for (int i = 1; i < argc; ++i)
        png = png || std::strcmp(argv[i], "--png") == 0;
    if (!png)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Resets a connection: closed with a zero linger, the system answers with a reset.
void reinicia(QTcpSocket* s) {
    const linger l{1, 0};
    ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    s->abort();
    s->deleteLater();
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> aplicacao = CriaAplicacao(argc, argv);
    QCoreApplication& app = *aplicacao;
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Impressora de etiquetas simulada (TCP bruto)"));
    p.addHelpOption();
    p.addOption({QStringLiteral("endereco"), QStringLiteral("endereço de escuta"), QStringLiteral("ENDERECO"),
                 QStringLiteral("127.0.0.1")});
    p.addOption({QStringLiteral("porta"), QStringLiteral("porta TCP (0 = qualquer livre)"), QStringLiteral("PORTA"),
                 QStringLiteral("9100")});
    p.addOption({QStringLiteral("pasta"), QStringLiteral("pasta dos trabalhos recebidos"), QStringLiteral("PASTA"),
                 QStringLiteral(".")});
    p.addOption({QStringLiteral("modo"), QStringLiteral("normal, recusa, trava, fecha, corta ou reinicia"),
                 QStringLiteral("MODO"), QStringLiteral("normal")});
    p.addOption({QStringLiteral("sem-papel"), QStringLiteral("o status informa papel acabado")});
    p.addOption({QStringLiteral("sem-ribbon"), QStringLiteral("o status informa ribbon acabado")});
    p.addOption({QStringLiteral("cabeca-aberta"), QStringLiteral("o status informa a cabeça de impressão aberta")});
    p.addOption({QStringLiteral("pausada"), QStringLiteral("o status informa a impressora em pausa")});
    p.addOption({QStringLiteral("sem-status"), QStringLiteral("nunca responde ao ~HS")});
    p.addOption({QStringLiteral("atraso"), QStringLiteral("começa a ler cada conexão MS ms depois de aceitá-la"),
                 QStringLiteral("MS"), QStringLiteral("0")});
    p.addOption({QStringLiteral("status-invalido"), QStringLiteral("responde ao ~HS com algo que não é um status")});
    p.addOption({QStringLiteral("png"), QStringLiteral("desenha as etiquetas de cada trabalho em PNG ao lado dele")});
    p.addOption({QStringLiteral("pontos-por-mm"), QStringLiteral("resolução do desenho: 8, 12 ou 24 pontos por mm"),
                 QStringLiteral("N"), QStringLiteral("8")});
    p.process(app);

    bool ok = false;
    const uint porta = p.value(QStringLiteral("porta")).toUInt(&ok);
    const QString modo = p.value(QStringLiteral("modo"));
    const QStringList modos = {QStringLiteral("normal"), QStringLiteral("recusa"), QStringLiteral("trava"),
                               QStringLiteral("fecha"),  QStringLiteral("corta"),  QStringLiteral("reinicia")};
    if (!ok || porta > 65535 || !modos.contains(modo)) {
        std::fputs("orvel-sim-impressora: porta ou modo inválido (veja --help)\n", stderr);
        return 2;
    }
    const int atraso = p.value(QStringLiteral("atraso")).toInt(&ok);
    if (!ok || atraso < 0) {
        std::fputs("orvel-sim-impressora: --atraso deve ser um número de milissegundos\n", stderr);
        return 2;
    }
    const int pontosPorMm = p.value(QStringLiteral("pontos-por-mm")).toInt();
    if (pontosPorMm != 8 && pontosPorMm != 12 && pontosPorMm != 24) {
        std::fputs("orvel-sim-impressora: --pontos-por-mm deve ser 8, 12 ou 24\n", stderr);
        return 2;
    }
    std::optional<TRenderizadorZpl> renderizador;
    if (p.isSet(QStringLiteral("png"))) {
        TOpcoesDesenhoZpl opcoes;
        opcoes.pontosPorMm = pontosPorMm;
        renderizador.emplace(opcoes);
    }
    const QString endereco = p.value(QStringLiteral("endereco"));
    if (modo == QLatin1String("recusa"))
        return recusa(endereco, quint16(porta));

    const QDir pasta(p.value(QStringLiteral("pasta")));
    if (!pasta.exists() && !QDir().mkpath(pasta.path())) {
        std::fputs("orvel-sim-impressora: pasta inacessível\n", stderr);
        return 1;
    }

    QTcpServer servidor;
    if (!servidor.listen(QHostAddress(endereco), quint16(porta))) {
        std::fprintf(stderr, "orvel-sim-impressora: %s\n", qPrintable(servidor.errorString()));
        return 1;
    }
    TStatusImpressoraZpl estado;
    estado.papelAcabou = p.isSet(QStringLiteral("sem-papel"));
    estado.ribbonAcabou = p.isSet(QStringLiteral("sem-ribbon"));
    estado.cabecaAberta = p.isSet(QStringLiteral("cabeca-aberta"));
    estado.pausada = p.isSet(QStringLiteral("pausada"));
    const QByteArray status = p.isSet(QStringLiteral("sem-status"))        ? QByteArray()
                              : p.isSet(QStringLiteral("status-invalido")) ? QByteArray("\x02?\x03\r\n").repeated(3)
                                                                           : RespostaStatusZpl(estado);

    int trabalhos = 0;
    QObject::connect(&servidor, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = servidor.nextPendingConnection()) {
            if (modo == QLatin1String("trava")) {
                // Takes a single byte into its buffer and then stops reading: the sender stalls.
                s->setReadBufferSize(1);
                continue;
            }
            if (modo == QLatin1String("fecha")) {
                s->close();
                s->deleteLater();
                continue;
            }
            if (modo == QLatin1String("corta")) {
                // Only 10 bytes leave the system's buffer; closing with more unread resets.
                s->setReadBufferSize(10);
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (s->bytesAvailable() >= 10 || s->state() != QAbstractSocket::ConnectedState) {
                        s->close();
                        s->deleteLater();
                    }
                });
                continue;
            }
            if (modo == QLatin1String("reinicia")) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { reinicia(s); });
                continue;
            }
            const int n = ++trabalhos;
            auto t = std::make_shared<TTrabalho>();
            t->caminho = pasta.filePath(QStringLiteral("trabalho-%1.prn").arg(n, 4, 10, QLatin1Char('0')));
            t->arquivo.setFileName(t->caminho + QStringLiteral(".parcial"));
            if (!t->arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                std::fprintf(stderr, "orvel-sim-impressora: %s\n", qPrintable(t->arquivo.errorString()));
                s->abort();
                s->deleteLater();
                continue;
            }
            // A slow printer holds what arrives in the system's buffers (a one-byte read buffer) and
            // so sees neither the job nor the sender's close until it starts reading.
            if (atraso > 0)
                s->setReadBufferSize(1);
            const auto le = [s, t, status] { processa(s, *t, s->readAll(), false, status); };
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, le] {
                if (s->readBufferSize() != 1)
                    le();
            });
            if (atraso > 0)
                QTimer::singleShot(atraso, s, [s, le] {
                    s->setReadBufferSize(0);
                    le();
                });
            QObject::connect(s, &QTcpSocket::disconnected, s, [s, t, status, n, &trabalhos, &renderizador] {
                processa(s, *t, s->readAll(), true, status);
                t->arquivo.close();
                s->deleteLater();
                if (t->bytes == 0 && t->pediuStatus) {
                    // Only a status question: no job. Its number goes to the next one.
                    t->arquivo.remove();
                    if (trabalhos == n)
                        --trabalhos;
                    return;
                }
                if (renderizador)
                    Desenha(*renderizador, n, t->arquivo.fileName(), t->caminho);
                QFile::remove(t->caminho);
                QFile::rename(t->arquivo.fileName(), t->caminho);
                anuncia(QStringLiteral("trabalho %1 %2 %3").arg(n).arg(t->bytes).arg(t->caminho));
            });
        }
    });
    anuncia(QStringLiteral("ouvindo %1").arg(servidor.serverPort()));
    return app.exec();
}
