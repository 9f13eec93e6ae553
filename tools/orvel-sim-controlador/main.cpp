// orvel-sim-torfresma / orvel-sim-wr: a line controller that connects to the station's TCP server,
// sends one message per box (a reading string or an error word) and records the station's answers
// byte for byte. A "Torfresma" controller answers every box, so by default it waits for the answer
// before the next box; a "WR Automação" controller only hears about failures, so it goes by time.

#include "MensagensLinha.h"
#include "SequenciaMensagens.h"
#include "Simulacao.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

namespace {

struct Configuracao {
    QString host;
    quint16 porta = 0;
    QByteArray terminador;
    int intervalo = 1000, aguardaResposta = 0, reconecta = 1000, permanece = 1000;
    int lixoCada = 0;
    std::optional<int> travaApos, desconectaApos;
};

class Controlador : public QObject {
  public:
    Controlador(Configuracao cfg, linha::SequenciaMensagens mensagens, QFile* respostas, QTextStream& saida)
        : FCfg(std::move(cfg)), FMensagens(std::move(mensagens)), FRespostas(respostas), FSaida(saida) {
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, &Controlador::passo);
        connect(&FSocket, &QTcpSocket::connected, this, [this] {
            FSaida << "conectado a " << FCfg.host << ':' << FCfg.porta << '\n' << Qt::flush;
            FEnviadasNaConexao = 0;
            agenda(0);
        });
        connect(&FSocket, &QTcpSocket::readyRead, this, &Controlador::recebe);
        connect(&FSocket, &QTcpSocket::disconnected, this, [this] { caiu(QStringLiteral("desconectado")); });
        connect(&FSocket, &QTcpSocket::errorOccurred, this, [this] {
            if (FSocket.state() != QAbstractSocket::ConnectedState)
                caiu(FSocket.errorString());
        });
    }
    void Inicia() {
        FReconexaoAgendada = false;
        FSocket.connectToHost(FCfg.host, FCfg.porta);
    }

  private:
    void agenda(int ms) { FTimer.start(qMax(0, ms)); }

    void caiu(const QString& motivo) {
        // A drop can be reported twice (error, then disconnected); one new attempt is enough.
        if (FEncerrando || FReconexaoAgendada)
            return;
        FReconexaoAgendada = true;
        FTimer.stop();
        FAguardando = false;
        FSaida << "sem conexão (" << motivo << "), nova tentativa em " << FCfg.reconecta << " ms\n"
               << Qt::flush;
        FSocket.abort();
        QTimer::singleShot(FCfg.reconecta, this, &Controlador::Inicia);
    }

    void recebe() {
        const QByteArray bytes = FSocket.readAll();
        if (FRespostas) {
            FRespostas->write(bytes);
            FRespostas->flush();
        }
        FSaida << "resposta " << linha::TextoWindows1252(bytes) << '\n' << Qt::flush;
        if (FAguardando) {
            FAguardando = false;
            agenda(int(FIntervalo.remainingTime()));
        }
    }

    // Sends the next message when the connection is up and the pacing allows it.
    void passo() {
        if (FSocket.state() != QAbstractSocket::ConnectedState)
            return;
        if (FAguardando) { // the answer did not come in time: go on
            FAguardando = false;
            FSaida << "sem resposta em " << FCfg.aguardaResposta << " ms\n" << Qt::flush;
        }
        if (FCfg.desconectaApos && FEnviadasNaConexao >= *FCfg.desconectaApos) {
            FSaida << "derrubando a conexão\n" << Qt::flush;
            FSocket.disconnectFromHost();
            return;
        }
        if (FCfg.travaApos && FEnviadas >= *FCfg.travaApos) {
            FSaida << "travado\n" << Qt::flush;
            return; // connected and silent for good
        }
        const auto mensagem = FMensagens.Proxima();
        if (!mensagem) {
            fim();
            return;
        }
        ++FEnviadas;
        ++FEnviadasNaConexao;
        const bool lixo = FCfg.lixoCada > 0 && FEnviadas % FCfg.lixoCada == 0;
        const QByteArray bytes = lixo ? sim::Lixo() : *mensagem + FCfg.terminador;
        FSocket.write(bytes);
        FSaida << "enviada " << (lixo ? QStringLiteral("(lixo)") : QString::fromLatin1(*mensagem)) << '\n'
               << Qt::flush;
        FIntervalo.setRemainingTime(FCfg.intervalo);
        if (FCfg.aguardaResposta > 0) {
            FAguardando = true;
            agenda(FCfg.aguardaResposta);
        } else {
            agenda(FCfg.intervalo);
        }
    }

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
    QFile* FRespostas;
    QTextStream& FSaida;
    QTcpSocket FSocket;
    QTimer FTimer;
    QDeadlineTimer FIntervalo;
    bool FAguardando = false, FEncerrando = false, FReconexaoAgendada = false;
    int FEnviadas = 0, FEnviadasNaConexao = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
    if (!ok) {
        erro << "orvel-sim-" TIPO_PADRAO
                ": --servidor HOST:PORTA é obrigatório e os números devem ser válidos "
                "(veja --help)\n";
        return 2;
    }
    QString falha;
    auto mensagens =
        linha::SequenciaDosArgumentos(p, torfresma ? linha::Controlador::Torfresma : linha::Controlador::WR,
                                      linha::Formato::Leitura, falha);
    if (!mensagens) {
        erro << "orvel-sim-" TIPO_PADRAO ": " << falha << '\n';
        return 2;
    }
    QFile respostas;
    if (p.isSet("respostas")) {
        respostas.setFileName(p.value("respostas"));
        if (!respostas.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            erro << "orvel-sim-" TIPO_PADRAO ": " << respostas.fileName() << ": " << respostas.errorString()
                 << '\n';
            return 1;
        }
    }
    Controlador controlador(cfg, std::move(*mensagens), respostas.isOpen() ? &respostas : nullptr, saida);
    controlador.Inicia();
    return app.exec();
}
