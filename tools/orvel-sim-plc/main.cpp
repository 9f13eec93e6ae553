// orvel-sim-plc: the PLC of an "Asuan" line, as a Modbus TCP server. Its holding registers carry the
// reading of one box, one character code per register, and two flags: the station's "available"
// flag, which the station writes, and the "new reading" flag. When the station says it is available
// and the previous reading was taken (new-reading flag back to 0), the PLC puts the next reading in
// place and raises the flag. Every value the station writes is recorded.

#include "MensagensLinha.h"
#include "SequenciaMensagens.h"
#include "Simulacao.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <modbus.h>

#include <arpa/inet.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// This deleter lets unique_ptr close the libmodbus context before freeing it.
struct LiberaModbus {
    void operator()(modbus_t* ctx) const {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
struct LiberaMapa {
    void operator()(modbus_mapping_t* m) const { modbus_mapping_free(m); }
};

// The register indices default to the same values as the options: leitura is the first character
// register, escrita is the station's available flag and ident is the new-reading flag. An unset
// optional turns that fault off. A set one holds the number of requests after which the fault
// starts.
struct Configuracao {
    int leitura = 0, escrita = 98, ident = 99, caracteres = 32;
    quint16 preenchimento = 0;
    int intervalo = 0;
    std::optional<int> travaApos, lixoApos, desconectaApos;
    bool soEscritaMultipla = false;
};

// One libmodbus context and one register map serve every client. Each request points the context
// at the socket it came from. The map and the context belong to main and must outlive this object.
class Plc : public QObject {
  public:
    Plc(modbus_t* ctx, modbus_mapping_t* mapa, int escuta, Configuracao cfg,
        linha::SequenciaMensagens leituras, QTextStream& saida, QTextStream& registro)
        : FCtx(ctx), FMapa(mapa), FCfg(cfg), FLeituras(std::move(leituras)), FSaida(saida),
          FRegistro(registro) {
        // Each time the listening socket is readable, one pending connection is accepted.
        auto* n = new QSocketNotifier(escuta, QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, [this, escuta] { aceita(escuta); });
        FProxima.setSingleShot(true);
        connect(&FProxima, &QTimer::timeout, this, &Plc::avalia);
        // The deadline starts already expired, so the first reading is not delayed by --intervalo.
        FDesdeUltima.setRemainingTime(0);
    }
    // Clients still connected are closed here. The listening socket is closed by main.
    ~Plc() override {
        for (auto& [fd, n] : FClientes) {
            delete n;
            ::close(fd);
        }
    }

  private:
    void aceita(int escuta) {
        // A failed accept is ignored. The notifier fires again while a connection is still
        // pending.
        const int fd = ::accept4(escuta, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, [this, fd] { atende(fd); });
        FClientes[fd] = n;
        FSaida << "cliente conectado\n" << Qt::flush;
    }

    // Unknown descriptors are ignored. The notifier is disabled and deleted later because this can
    // run inside that notifier's own activated slot. The map entry is erased before the descriptor
    // is closed.
    void fecha(int fd) {
        const auto i = FClientes.find(fd);
        if (i == FClientes.end())
            return;
        i->second->setEnabled(false);
        i->second->deleteLater();
        FClientes.erase(i);
        ::close(fd);
    }

    // The shared context must be pointed at this client's socket before receiving, or it would
    // read from the last client served. A negative result drops the client. Zero leaves nothing to
    // answer.
    void atende(int fd) {
        uint8_t requisicao[MODBUS_TCP_MAX_ADU_LENGTH];
        modbus_set_socket(FCtx, fd);
        const int n = modbus_receive(FCtx, requisicao);
        if (n < 0) {
            fecha(fd);
            FSaida << "cliente desconectado\n" << Qt::flush;
            return;
        }
        if (n == 0)
            return;
        const QByteArray adu(reinterpret_cast<const char*>(requisicao), n);
        // One counter covers all clients, and the disconnect fault resets it. With
        // --desconecta-apos 5, the sixth request drops every client without an answer, and
        // counting starts over. That reset also restarts the count for the hang and garbage
        // faults.
        ++FRequisicoes;
        if (FCfg.desconectaApos && FRequisicoes > *FCfg.desconectaApos) {
            FRequisicoes = 0;
            FSaida << "derrubando os clientes\n" << Qt::flush;
            // A copy is iterated because fecha() erases entries from FClientes.
            const auto clientes = FClientes;
            for (const auto& [c, notificador] : clientes)
                fecha(c);
            return;
        }
        if (FCfg.travaApos && FRequisicoes > *FCfg.travaApos)
            return; // hung: reads requests, answers nothing
        if (FCfg.lixoApos && FRequisicoes > *FCfg.lixoApos) {
            const QByteArray lixo = linha::RespostaTrocada(adu);
            // The send result is ignored. MSG_NOSIGNAL keeps a peer that has already closed from
            // raising SIGPIPE.
            [[maybe_unused]] const auto e = ::send(fd, lixo.constData(), size_t(lixo.size()), MSG_NOSIGNAL);
            return;
        }
        // A device that writes registers only through function 16 answers function 6 as unknown.
        const int cabecalho = modbus_get_header_length(FCtx);
        if (FCfg.soEscritaMultipla && n > cabecalho && requisicao[cabecalho] == MODBUS_FC_WRITE_SINGLE_REGISTER) {
            modbus_reply_exception(FCtx, requisicao, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
            return;
        }
        // modbus_reply applies the station's writes to the map. Each written register inside the
        // map is then logged, and the handshake is checked again because the write may have just
        // set the flags.
        modbus_reply(FCtx, requisicao, n, FMapa);
        for (const auto& e : linha::EscritasDaRequisicao(adu))
            if (e.registro < FMapa->nb_registers)
                FRegistro << "escrita " << e.registro << '=' << e.valor << '\n' << Qt::flush;
        avalia();
    }

  public:
    // The handshake: the next reading goes in when the station is available and took the last one.
    void avalia() {
        // Nothing is presented unless the available flag is exactly 1, the new-reading flag is
        // back at 0 and the sequence has not run out. Once FFim is set, nothing more is presented.
        uint16_t* r = FMapa->tab_registers;
        if (r[FCfg.escrita] != 1 || r[FCfg.ident] != 0 || FFim)
            return;
        // If the minimum gap has not passed, a single-shot timer re-runs this check when it does.
        // With --intervalo 2000 and the station ready 500 ms after the last reading, the timer is
        // set to 1500 ms, and the flags are read again then.
        if (!FDesdeUltima.hasExpired()) {
            FProxima.start(int(qMax<qint64>(1, FDesdeUltima.remainingTime())));
            return;
        }
        const auto leitura = FLeituras.Proxima();
        if (!leitura) {
            FFim = true;
            FSaida << "fim do roteiro\n" << Qt::flush;
            return;
        }
        // --caracteres registers are filled from the reading, and the padding code goes after its
        // end. The new-reading flag is raised only after all the characters are in place.
        const auto codigos = linha::CodigosDosCaracteres(*leitura, FCfg.caracteres, FCfg.preenchimento);
        for (int i = 0; i < codigos.size(); ++i)
            r[FCfg.leitura + i] = codigos[i];
        r[FCfg.ident] = 1;
        // The gap is measured from this presentation, not from when the station took the reading.
        FDesdeUltima.setRemainingTime(FCfg.intervalo);
        FSaida << "apresentada " << QString::fromLatin1(*leitura) << '\n' << Qt::flush;
    }

  private:
    modbus_t* FCtx;
    modbus_mapping_t* FMapa;
    Configuracao FCfg;
    linha::SequenciaMensagens FLeituras;
    QTextStream& FSaida;
    QTextStream& FRegistro;
    std::map<int, QSocketNotifier*> FClientes;
    int FRequisicoes = 0;
    bool FFim = false;
    QDeadlineTimer FDesdeUltima;
    QTimer FProxima;
};

// An unset option returns nullopt and leaves ok alone. A set option always returns its parsed
// value, but it clears ok if the value is not a number or is negative.
std::optional<int> opcional(const QCommandLineParser& p, const char* nome, bool& ok) {
    if (!p.isSet(nome))
        return std::nullopt;
    bool valido = false;
    const int v = p.value(nome).toInt(&valido);
    ok = ok && valido && v >= 0;
    return v;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvel-sim-plc"));
    QTextStream erro(stderr), saida(stdout);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "CLP simulado de uma linha \"Asuan\": servidor Modbus TCP.\n"
        "Os registradores holding TAG-LEITURA .. TAG-LEITURA+CARACTERES-1 trazem a leitura da caixa, um "
        "código\n"
        "de caractere por registrador. Quando a estação escreve 1 em TAG-ESCRITA (estação disponível) e\n"
        "TAG-IDENT está em 0 (a leitura anterior foi tomada), o CLP coloca a próxima leitura e escreve 1 em\n"
        "TAG-IDENT. Cada valor escrito pela estação é registrado como \"escrita REGISTRADOR=VALOR\".\n"
        "Na saída: \"escutando em IP:PORTA\", \"apresentada LEITURA\", \"fim do roteiro\".\n"
        "Leitura: produto (9) + pré-etiqueta (10) + \"R10\" + peças (2) + \"%\" + gramas + \"g\".\n"
        "Exemplo: orvel-sim-plc --porta-tcp 1502 --continuo --intervalo 2000 --aleatorio 10000:30000"));
    p.addHelpOption();
    p.addOptions({
        {"porta-tcp", "Porta em que escuta (0 = qualquer livre, informada na saída; padrão 1502).", "N",
         "1502"},
        {"endereco", "Endereço em que escuta (padrão 127.0.0.1).", "IP", "127.0.0.1"},
        {"registradores", "Quantidade de registradores holding, a partir de 0 (padrão 200).", "N", "200"},
        {"tag-leitura", "Registrador do primeiro caractere da leitura (padrão 0).", "R", "0"},
        {"tag-escrita", "Registrador em que a estação sinaliza disponível (1) / processando (0) (padrão 98).",
         "R", "98"},
        {"tag-ident", "Registrador do sinal de leitura nova (1), zerado pela estação (padrão 99).", "R",
         "99"},
        {"caracteres", "Registradores de caracteres (padrão 32).", "N", "32"},
        {"preenchimento", "Código que ocupa os registradores além do fim da leitura (padrão 0).", "N", "0"},
        {"intervalo", "Milissegundos mínimos entre duas leituras apresentadas (padrão 0).", "MS", "0"},
        {"registro", "Arquivo em que registra as escritas da estação (padrão: saída padrão).", "ARQUIVO"},
        {"recusa", "Não escuta: a porta fica fechada (conexão recusada)."},
        {"trava-apos", "Depois de N requisições não responde mais (0 = desde a primeira).", "N"},
        {"lixo-apos", "Depois de N requisições responde com uma resposta de outra transação.", "N"},
        {"desconecta-apos", "A cada N requisições derruba os clientes (que podem reconectar).", "N"},
        {"so-escrita-multipla", "Escreve registradores só pela função 16: a função 6 é respondida como função "
                                "ilegal (exceção 1)."},
    });
    linha::AdicionaOpcoesSequencia(p);
    p.process(app);
    sim::TerminaComSinais();

    bool ok = true;
    Configuracao cfg;
    // Each number is parsed on its own, and any non-number or negative value clears ok. The
    // failure is reported once, after every option has been read.
    const auto inteiro = [&](const char* nome) {
        bool v = false;
        const int n = p.value(nome).toInt(&v);
        ok = ok && v && n >= 0;
        return n;
    };
    const int porta = inteiro("porta-tcp"), registradores = inteiro("registradores");
    cfg.leitura = inteiro("tag-leitura");
    cfg.escrita = inteiro("tag-escrita");
    cfg.ident = inteiro("tag-ident");
    cfg.caracteres = inteiro("caracteres");
    cfg.preenchimento = quint16(inteiro("preenchimento"));
    cfg.intervalo = inteiro("intervalo");
    cfg.travaApos = opcional(p, "trava-apos", ok);
    cfg.lixoApos = opcional(p, "lixo-apos", ok);
    cfg.desconectaApos = opcional(p, "desconecta-apos", ok);
    cfg.soEscritaMultipla = p.isSet("so-escrita-multipla");
    // The character block and both flags must lie inside the map. For example, with 200 registers,
    // --tag-leitura 180 and 32 characters needs 212 registers and is refused. Modbus register
    // addresses are 16-bit, so the map can hold at most 65536 registers.
    if (!ok || porta > 65535 || registradores < 1 || registradores > 65536 ||
        cfg.leitura + cfg.caracteres > registradores || cfg.escrita >= registradores ||
        cfg.ident >= registradores) {
        erro << "orvel-sim-plc: números inválidos ou registradores fora do mapa (veja --help)\n";
        return 2;
    }
    // A sequence with error words cannot be presented, so any non-zero --erro-cada is refused with
    // status 2.
    if (p.value("erro-cada").toInt() != 0) {
        erro << "orvel-sim-plc: o CLP não envia palavras de erro (--erro-cada)\n";
        return 2;
    }
    QString falha;
    auto leituras =
        linha::SequenciaDosArgumentos(p, linha::Controlador::Torfresma, linha::Formato::Leitura, falha);
    if (!leituras) {
        erro << "orvel-sim-plc: " << falha << '\n';
        return 2;
    }

    QFile arquivoRegistro;
    // By default the write log shares stdout with the status lines.
    QTextStream registro(stdout);
    if (p.isSet("registro")) {
        arquivoRegistro.setFileName(p.value("registro"));
        if (!arquivoRegistro.open(QIODevice::WriteOnly | QIODevice::Append)) {
            erro << "orvel-sim-plc: " << arquivoRegistro.fileName() << ": " << arquivoRegistro.errorString()
                 << '\n';
            return 1;
        }
        registro.setDevice(&arquivoRegistro);
    }
    // With --recusa nothing listens, so connections are refused while the event loop runs.
    if (p.isSet("recusa")) {
        saida << "recusando conexões\n" << Qt::flush;
        return app.exec();
    }

    const QByteArray endereco = p.value("endereco").toLatin1();
    std::unique_ptr<modbus_t, LiberaModbus> ctx(modbus_new_tcp(endereco.constData(), porta));
    // The map has only holding registers, numbered from 0.
    std::unique_ptr<modbus_mapping_t, LiberaMapa> mapa(modbus_mapping_new(0, 0, registradores, 0));
    if (!ctx || !mapa) {
        erro << "orvel-sim-plc: " << modbus_strerror(errno) << '\n';
        return 1;
    }
    const int escuta = modbus_tcp_listen(ctx.get(), 16);
    if (escuta < 0) {
        erro << "orvel-sim-plc: não foi possível escutar em " << p.value("endereco") << ':' << porta << ": "
             << modbus_strerror(errno) << '\n';
        return 1;
    }
    // The port is read back from the socket so that --porta-tcp 0 still reports the port the
    // system picked.
    sockaddr_in local{};
    socklen_t tamanho = sizeof local;
    ::getsockname(escuta, reinterpret_cast<sockaddr*>(&local), &tamanho);
    saida << "escutando em " << p.value("endereco") << ':' << ntohs(local.sin_port) << '\n' << Qt::flush;

    int codigo = 0;
    {
        Plc plc(ctx.get(), mapa.get(), escuta, cfg, std::move(*leituras), saida, registro);
        codigo = app.exec();
    }
    ::close(escuta);
    return codigo;
}
