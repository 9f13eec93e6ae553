// orvel-sim-torfresma / orvel-sim-wr: a line controller that connects to the station's TCP server,
// sends one message per box (a reading string or an error word) and records the station's answers
// byte for byte. A "Torfresma" controller answers every box, so by default it waits for the answer
// before the next box; a "WR Automação" controller only hears about failures, so it goes by time.

#include "MensagensLinha.h"
#include "SequenciaMensagens.h"
#include "Simulacao.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

namespace {

// Settings gathered by main and copied into the controller; every duration is in milliseconds.
struct Configuracao {
    QString host;
    quint16 porta = 0;
    QByteArray terminador;
    // aguardaResposta 0 means the controller does not wait for answers, and permanece -1 means it
    // stays connected after the script ends.
    int intervalo = 1000, aguardaResposta = 0, reconecta = 1000, permanece = 1000;
    int lixoCada = 0;
    // Empty when the option is absent, which turns that behaviour off.
    std::optional<int> travaApos, desconectaApos;
    QList<QByteArray> brutos;    // sent first, as they are
    bool segundoCliente = false; // the raw messages go through a second connection
    std::optional<int> dividida; // each message in two writes this many ms apart
    QHostAddress origem;         // the connections' own address (null: the system's choice)
    bool medeResposta = false;   // print the time from each message to its answer
};

// Drives one connection, plus an optional second one, through a single-shot timer. passo sends one
// message; aposEnvio and recebe decide when passo runs next; caiu and Inicia reconnect after any
// drop.
class Controlador : public QObject {
  public:
    // Only copies the raw messages into FPreambulo and wires the signals; nothing is sent or
    // connected until Inicia.
    Controlador(Configuracao cfg, linha::SequenciaMensagens mensagens, QFile* respostas, QTextStream& saida)
        : FCfg(std::move(cfg)), FMensagens(std::move(mensagens)), FPreambulo(FCfg.brutos), FRespostas(respostas),
          FSaida(saida) {
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, &Controlador::passo);
        connect(&FSocket, &QTcpSocket::connected, this, [this] {
            FSaida << "conectado a " << FCfg.host << ':' << FCfg.porta << " de " << FSocket.localAddress().toString()
                   << '\n' << Qt::flush;
            // The per-connection count restarts on every connection, so --desconecta-apos counts
            // afresh after each reconnection.
            FEnviadasNaConexao = 0;
            // The second client is opened only while raw messages remain and it is neither up nor
            // connecting, so a reconnection of the first client can reopen it.
            if (FCfg.segundoCliente && !FPreambulo.isEmpty() && FSegundo.state() == QAbstractSocket::UnconnectedState)
                conecta(FSegundo);
            // passo runs from the event loop instead of inside this signal.
            agenda(0);
        });
        // The second client only sends; the station answers its first client.
        connect(&FSegundo, &QTcpSocket::connected, this, [this] {
            FSaida << "segundo cliente conectado de " << FSegundo.localAddress().toString() << '\n' << Qt::flush;
            // passo returns early while this client is not connected, so it is scheduled again
            // now.
            agenda(0);
        });
        connect(&FSegundo, &QTcpSocket::disconnected, this,
                [this] { FSaida << "segundo cliente desconectado\n" << Qt::flush; });
        connect(&FSegundo, &QTcpSocket::errorOccurred, this,
                [this] { FSaida << "segundo cliente: " << FSegundo.errorString() << '\n' << Qt::flush; });
        connect(&FSocket, &QTcpSocket::readyRead, this, &Controlador::recebe);
        connect(&FSocket, &QTcpSocket::disconnected, this, [this] { caiu(QStringLiteral("desconectado")); });
        // errorOccurred also fires on a live connection; only errors that leave the socket
        // unconnected count as a drop.
        connect(&FSocket, &QTcpSocket::errorOccurred, this, [this] {
            if (FSocket.state() != QAbstractSocket::ConnectedState)
                caiu(FSocket.errorString());
        });
    }
    // Runs at start and from the reconnection timer; clearing the flag lets the next drop schedule
    // another attempt.
    void Inicia() {
        FReconexaoAgendada = false;
        conecta(FSocket);
    }

  private:
    void conecta(QTcpSocket& s) {
        // With an origin address set, the socket is bound to it before connecting so that the
        // connection leaves from that address.
        if (!FCfg.origem.isNull() && !s.bind(FCfg.origem)) {
            FSaida << "origem " << FCfg.origem.toString() << " indisponível: " << s.errorString() << '\n' << Qt::flush;
            return;
        }
        s.connectToHost(FCfg.host, FCfg.porta);
    }

    // Negative delays become 0. For example, QDeadlineTimer::remainingTime returns -1 for a
    // deadline that never expires.
    void agenda(int ms) { FTimer.start(qMax(0, ms)); }

    void caiu(const QString& motivo) {
        // A drop can be reported twice (error, then disconnected); one new attempt is enough.
        if (FEncerrando || FReconexaoAgendada)
            return;
        FReconexaoAgendada = true;
        // Stopping the timer keeps a pending passo off the dead connection, and clearing
        // FAguardando keeps the first passo after reconnecting from reporting a missing answer.
        // Once fim has set FEncerrando, no reconnection happens.
        FTimer.stop();
        FAguardando = false;
        FSaida << "sem conexão (" << motivo << "), nova tentativa em " << FCfg.reconecta << " ms\n"
               << Qt::flush;
        // abort drops any unsent data and leaves the socket unconnected, so Inicia can connect it
        // again.
        FSocket.abort();
        QTimer::singleShot(FCfg.reconecta, this, &Controlador::Inicia);
    }

    // Every chunk is recorded and printed, even when no answer was awaited; only an awaited answer
    // changes the pace.
    void recebe() {
        const QByteArray bytes = FSocket.readAll();
        if (FRespostas) {
            FRespostas->write(bytes);
            FRespostas->flush();
        }
        FSaida << "resposta " << linha::TextoWindows1252(bytes) << '\n' << Qt::flush;
        // The time is measured from aposEnvio, that is, from the end of the last write; with
        // --dividida it leaves out the gap between the two halves.
        if (FAguardando && FCfg.medeResposta)
            FSaida << "tempo_resposta_us " << FEnvio.nsecsElapsed() / 1000 << '\n' << Qt::flush;
        if (FAguardando) {
            FAguardando = false;
            // After an answer, the next message waits only for what is left of the interval. With
            // --intervalo 1000 and an answer 300 ms after sending, passo runs about 700 ms later;
            // an answer later than the interval gives 0.
            agenda(int(FIntervalo.remainingTime()));
        }
    }

    // Sends the next message when the connection is up and the pacing allows it.
    void passo() {
        // The connected signal schedules passo again, so a tick that finds no connection can be
        // dropped.
        if (FSocket.state() != QAbstractSocket::ConnectedState)
            return;
        if (FAguardando) { // the answer did not come in time: go on
            FAguardando = false;
            FSaida << "sem resposta em " << FCfg.aguardaResposta << " ms\n" << Qt::flush;
        }
        // Checked before a message is taken. With --desconecta-apos 2 each connection carries two
        // messages and the third passo drops it; with 0 the first passo drops it. The disconnected
        // signal then goes through caiu to reconnect.
        if (FCfg.desconectaApos && FEnviadasNaConexao >= *FCfg.desconectaApos) {
            FSaida << "derrubando a conexão\n" << Qt::flush;
            FSocket.disconnectFromHost();
            return;
        }
        // FEnviadas counts across connections and includes raw messages, so --trava-apos is a
        // total for the whole run. No timer is scheduled afterwards.
        if (FCfg.travaApos && FEnviadas >= *FCfg.travaApos) {
            FSaida << "travado\n" << Qt::flush;
            return; // connected and silent for good
        }
        QTcpSocket* destino = &FSocket;
        QByteArray bytes;
        QString descricao;
        // Raw messages from --bruto go before the script, one per passo, in the order they were
        // given.
        if (!FPreambulo.isEmpty()) {
            if (FCfg.segundoCliente) {
                if (FSegundo.state() != QAbstractSocket::ConnectedState)
                    return; // its connection calls this again
                destino = &FSegundo;
            }
            bytes = FPreambulo.takeFirst();
            descricao = QStringLiteral("(%1 bytes brutos%2)")
                            .arg(bytes.size())
                            .arg(destino == &FSegundo ? QStringLiteral(", pelo segundo cliente") : QString());
        } else {
            const auto mensagem = FMensagens.Proxima();
            if (!mensagem) {
                fim();
                return;
            }
            // FEnviadas + 1 is this message's number, raw messages included. With --lixo-cada 5
            // the 5th, 10th, … sends are garbage, and the script message taken for each of them is
            // never sent.
            const bool lixo = FCfg.lixoCada > 0 && (FEnviadas + 1) % FCfg.lixoCada == 0;
            bytes = lixo ? sim::Lixo() : *mensagem + FCfg.terminador;
            descricao = lixo ? QStringLiteral("(lixo)") : QString::fromLatin1(*mensagem);
        }
        ++FEnviadas;
        ++FEnviadasNaConexao;
        if (!FCfg.dividida) {
            destino->write(bytes);
            FSaida << "enviada " << descricao << '\n' << Qt::flush;
            aposEnvio();
            return;
        }
        // Two writes far enough apart to be two segments: the station must put them together.
        const qsizetype metade = bytes.size() / 2;
        destino->write(bytes.left(metade));
        destino->flush();
        FSaida << "enviada a primeira metade de " << descricao << '\n' << Qt::flush;
        // No passo is scheduled until the second write is done, so nothing else goes out on that
        // socket in between.
        QTimer::singleShot(*FCfg.dividida, this, [this, destino = QPointer<QTcpSocket>(destino), resto = bytes.mid(metade),
                                                  descricao] {
            if (!destino || destino->state() != QAbstractSocket::ConnectedState)
                return; // the drop schedules the reconnection
            destino->write(resto);
            FSaida << "enviada " << descricao << " (em dois segmentos)\n" << Qt::flush;
            aposEnvio();
        });
    }

    // The pace after a message: the answer awaited, or the interval.
    void aposEnvio() {
        // The response clock and the interval both start only once the whole message has been
        // written.
        FEnvio.start();
        FIntervalo.setRemainingTime(FCfg.intervalo);
        // When an answer is awaited, the timer is set to the timeout. recebe replaces it with the
        // remaining interval when an answer arrives; otherwise passo runs as soon as the timeout
        // ends.
        if (FCfg.aguardaResposta > 0) {
            FAguardando = true;
            agenda(FCfg.aguardaResposta);
        } else {
            agenda(FCfg.intervalo);
        }
    }

    // With --permanece -1 the controller stays connected and keeps reconnecting after drops.
    // Otherwise FEncerrando stops caiu from reconnecting, and the program disconnects and quits
    // permanece ms later.
    void fim() {
        FSaida << "fim do roteiro\n" << Qt::flush;
        if (FCfg.permanece < 0)
            return;
        FEncerrando = true;
        QTimer::singleShot(FCfg.permanece, this, [this] {
            FSocket.disconnectFromHost();
            QCoreApplication::quit();
        });
    }

    Configuracao FCfg;
    linha::SequenciaMensagens FMensagens;
    // Starts as a copy of cfg.brutos, and passo takes messages from its front.
    QList<QByteArray> FPreambulo; // the raw messages not sent yet
    // Null when --respostas was not given; the file belongs to main.
    QFile* FRespostas;
    QTextStream& FSaida;
    QTcpSocket FSocket, FSegundo;
    QTimer FTimer;
    // Deadline for the minimum interval, reset on every send.
    QDeadlineTimer FIntervalo;
    QElapsedTimer FEnvio; // since the last message went out
    // FAguardando: a message went out and its answer is awaited. FEncerrando: the script is over
    // and the program is quitting. FReconexaoAgendada: a reconnection attempt is pending.
    bool FAguardando = false, FEncerrando = false, FReconexaoAgendada = false;
    // FEnviadas counts for the whole run; FEnviadasNaConexao counts since the current connection
    // came up.
    int FEnviadas = 0, FEnviadasNaConexao = 0;
};

} // namespace

// Parses the options and checks them into a Configuracao, builds the message sequence and opens
// the answers file, then runs a Controlador until the event loop ends.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // TIPO_PADRAO is a string literal joined at compile time, giving each build its own program
    // name and default --tipo.
    QCoreApplication::setApplicationName(QStringLiteral("orvel-sim-" TIPO_PADRAO));
    QTextStream erro(stderr), saida(stdout);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Controlador de linha \"Torfresma\" ou \"WR Automação\" simulado: conecta ao servidor TCP da "
        "estação,\n"
        "envia uma mensagem por caixa (uma leitura ou uma palavra de erro) e registra as respostas da "
        "estação\n"
        "byte a byte (\"200: Transação OK\", \"400: ...\", \"500: ...\", Windows-1252, sem terminador).\n"
        "Palavras de erro: Torfresma ERRO1 ERRO2 ERRO3 ERRO4; WR Automação NO READ.\n"
        "Leitura: produto (9) + pré-etiqueta (10) + \"R10\" + peças (2) + \"%\" + gramas + \"g\".\n"
        "Na saída: \"conectado a ...\", \"enviada MENSAGEM\", \"resposta TEXTO\", \"fim do roteiro\".\n"
        "Sem conexão (recusada ou derrubada), tenta de novo a cada --reconecta ms.\n"
        "Exemplo: orvel-sim-torfresma --servidor 127.0.0.1:5000 --continuo --erro-cada 5 --aleatorio "
        "9000:15000"));
    p.addHelpOption();
    p.addOptions({
        {"servidor", "Servidor da estação (obrigatório).", "HOST:PORTA"},
        {"tipo", "torfresma ou wr (padrão: o do nome do programa, " TIPO_PADRAO ").", "TIPO", TIPO_PADRAO},
        {"intervalo", "Milissegundos mínimos entre duas mensagens (padrão 1000).", "MS", "1000"},
        {"aguarda-resposta",
         "Depois de cada mensagem espera a resposta da estação até MS antes da próxima "
         "(0 = não espera; padrão 5000 para torfresma, 0 para wr).",
         "MS"},
        {"terminador", "Bytes acrescentados a cada mensagem (escapes \\r \\n \\xHH; padrão nenhum).", "TEXTO",
         ""},
        {"respostas", "Arquivo em que grava as respostas da estação, byte a byte.", "ARQUIVO"},
        {"reconecta", "Milissegundos entre tentativas de conexão (padrão 1000).", "MS", "1000"},
        {"permanece", "Depois do roteiro fica conectado MS e termina (-1 = até ser encerrado; padrão 1000).",
         "MS", "1000"},
        {"lixo-cada", "A cada N mensagens envia bytes sem sentido no lugar (0 = nunca).", "N", "0"},
        {"trava-apos", "Depois de N mensagens fica conectado e calado.", "N"},
        {"desconecta-apos",
         "Depois de N mensagens em uma conexão a derruba e reconecta "
         "(0 = derruba assim que conecta).",
         "N"},
        {"bruto",
         "Antes do roteiro envia os bytes do ARQUIVO como estão, de uma vez (qualquer tamanho, qualquer "
         "byte: um controlador com defeito). Pode ser repetida; vão na ordem dada.",
         "ARQUIVO"},
        {"segundo-cliente",
         "As mensagens de --bruto vão por uma segunda conexão, aberta depois da primeira; as respostas "
         "da estação continuam a ser lidas na primeira."},
        {"dividida",
         "Cada mensagem vai em duas escritas (dois segmentos TCP), a segunda MS depois da primeira.", "MS"},
        {"origem",
         "Endereço de origem das conexões (127.0.0.2 passa por outro computador na interface de loopback).",
         "IP"},
        {"mede-resposta",
         "Depois de cada resposta aguardada escreve \"tempo_resposta_us N\": microssegundos da mensagem "
         "enviada à resposta."},
    });
    linha::AdicionaOpcoesSequencia(p);
    p.process(app);
    sim::TerminaComSinais();

    const QString tipo = p.value("tipo").toLower();
    if (tipo != QLatin1String("torfresma") && tipo != QLatin1String("wr")) {
        erro << "orvel-sim-" TIPO_PADRAO ": --tipo espera torfresma ou wr\n";
        return 2;
    }
    const bool torfresma = tipo == QLatin1String("torfresma");
    Configuracao cfg;
    const QString servidor = p.value("servidor");
    const qsizetype doisPontos = servidor.lastIndexOf(QLatin1Char(':'));
    bool ok = doisPontos > 0;
    cfg.host = servidor.left(doisPontos);
    const int porta = servidor.mid(doisPontos + 1).toInt(&ok);
    ok = ok && doisPontos > 0 && porta > 0 && porta <= 65535;
    cfg.porta = quint16(porta);
    // Each number has its own minimum: -1 lets --permanece mean "until ended", and 1 keeps
    // --reconecta and --dividida above zero. Failures all fold into `ok`.
    const auto inteiro = [&](const char* nome, int minimo) {
        bool v = false;
        const int n = p.value(nome).toInt(&v);
        ok = ok && v && n >= minimo;
        return n;
    };
    cfg.intervalo = inteiro("intervalo", 0);
    cfg.aguardaResposta =
        p.isSet("aguarda-resposta") ? inteiro("aguarda-resposta", 0) : (torfresma ? 5000 : 0);
    cfg.reconecta = inteiro("reconecta", 1);
    cfg.permanece = inteiro("permanece", -1);
    cfg.lixoCada = inteiro("lixo-cada", 0);
    if (p.isSet("trava-apos"))
        cfg.travaApos = inteiro("trava-apos", 0);
    if (p.isSet("desconecta-apos"))
        cfg.desconectaApos = inteiro("desconecta-apos", 0);
    cfg.terminador = sim::DecodificaEscapes(p.value("terminador"));
    if (p.isSet("dividida"))
        cfg.dividida = inteiro("dividida", 1);
    cfg.segundoCliente = p.isSet("segundo-cliente");
    cfg.medeResposta = p.isSet("mede-resposta");
    if (p.isSet("origem") && !cfg.origem.setAddress(p.value("origem"))) {
        erro << "orvel-sim-" TIPO_PADRAO ": --origem espera um endereço IP\n";
        return 2;
    }
    // Each raw file is read whole, in the order given; a file that cannot be opened ends the
    // program with 1, before the numbers are checked.
    for (const QString& caminho : p.values("bruto")) {
        QFile arquivo(caminho);
        if (!arquivo.open(QIODevice::ReadOnly)) {
            erro << "orvel-sim-" TIPO_PADRAO ": " << caminho << ": " << arquivo.errorString() << '\n';
            return 1;
        }
        cfg.brutos << arquivo.readAll();
    }
    if (!ok) {
        erro << "orvel-sim-" TIPO_PADRAO
                ": --servidor HOST:PORTA é obrigatório e os números devem ser válidos "
                "(veja --help)\n";
        return 2;
    }
    QString falha;
    // When raw files are given with no script option and no positional argument, the script is
    // empty: the raw messages are sent, and then fim is reached. Otherwise the sequence is built
    // from the arguments.
    auto mensagens =
        cfg.brutos.isEmpty() || p.isSet("continuo") || p.isSet("roteiro") || !p.positionalArguments().isEmpty()
            ? linha::SequenciaDosArgumentos(p, torfresma ? linha::Controlador::Torfresma : linha::Controlador::WR,
                                            linha::Formato::Leitura, falha)
            : std::optional(linha::SequenciaMensagens::Roteiro({}));
    if (!mensagens) {
        erro << "orvel-sim-" TIPO_PADRAO ": " << falha << '\n';
        return 2;
    }
    QFile respostas;
    if (p.isSet("respostas")) {
        respostas.setFileName(p.value("respostas"));
        // Truncated on open, so the file holds only this run's answers.
        if (!respostas.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            erro << "orvel-sim-" TIPO_PADRAO ": " << respostas.fileName() << ": " << respostas.errorString()
                 << '\n';
            return 1;
        }
    }
    // The answers file and the output stream stay in main, which outlives the event loop the
    // controller runs in.
    Controlador controlador(cfg, std::move(*mensagens), respostas.isOpen() ? &respostas : nullptr, saida);
    controlador.Inicia();
    return app.exec();
}
