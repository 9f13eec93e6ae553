#include "ImpressoraTcp.h"

#include "EsperaDescritor.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

QString TextoErro(int erro) {
    return QString::fromLocal8Bit(std::strerror(erro));
}

struct LiberaEnderecos {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// A printer's answer larger than this is no host status: stop reading it.
constexpr qsizetype kMaximoRespostaStatus = 4096;

} // namespace

TConexaoImpressoraTcp::TConexaoImpressoraTcp(QString host, quint16 porta, QString nome)
    : FHost(std::move(host)), FPorta(porta), FNome(std::move(nome)) {}

TConexaoImpressoraTcp::~TConexaoImpressoraTcp() {
    Fecha();
}

void TConexaoImpressoraTcp::Falha(TEtapaImpressora etapa, const QString& detalhe) {
    Fecha();
    throw EImpressora(etapa, MensagemEtapaImpressora(etapa, FNome), detalhe);
}

void TConexaoImpressoraTcp::Fecha() {
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
}

void TConexaoImpressoraTcp::Conecta(int ms) {
    const QDeadlineTimer prazo(ms);
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    const QByteArray host = FHost.toUtf8(), servico = QByteArray::number(FPorta);
    const int r = ::getaddrinfo(host.constData(), servico.constData(), &dica, &lista);
    if (r != 0)
        Falha(TEtapaImpressora::Abertura, QString::fromLocal8Bit(gai_strerror(r)));
    const std::unique_ptr<addrinfo, LiberaEnderecos> enderecos(lista);

    QString detalhe;
    for (const addrinfo* a = lista; a; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            detalhe = TextoErro(errno);
            continue;
        }
        int erro = 0;
        if (::connect(s, a->ai_addr, a->ai_addrlen) != 0) {
            erro = errno;
            if (erro == EINPROGRESS) {
                const short ev = AguardaDescritor(s, POLLOUT, prazo);
                socklen_t n = sizeof erro;
                if (ev == 0)
                    erro = ETIMEDOUT;
                else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &erro, &n) != 0)
                    erro = errno;
            }
        }
        if (erro == 0) {
            FSocket = s;
            return;
        }
        ::close(s);
        detalhe = TextoErro(erro);
    }
    Falha(TEtapaImpressora::Abertura, detalhe);
}

bool TConexaoImpressoraTcp::ConsultaStatus(TStatusImpressoraZpl& status, int ms) {
    const QDeadlineTimer prazo(ms);
    const QByteArray comando(kComandoStatusZpl);
    qsizetype enviados = 0;
    while (enviados < comando.size()) {
        const ssize_t n =
            ::send(FSocket, comando.constData() + enviados, size_t(comando.size() - enviados), MSG_NOSIGNAL);
        if (n > 0) {
            enviados += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (AguardaDescritor(FSocket, POLLOUT, prazo) == 0)
                return false;
        } else {
            return false; // the job that follows reports what went wrong with the connection
        }
    }
    QByteArray resposta;
    for (;;) {
        if (AguardaDescritor(FSocket, POLLIN, prazo) == 0)
            return false;
        char buffer[512];
        const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        resposta.append(buffer, n);
        switch (DecodificaStatusZpl(resposta, status)) {
        case TResultadoStatusZpl::Completo:
            return true;
        case TResultadoStatusZpl::Invalido:
            qCWarning(lcEtiquetas) << "impressora" << FNome
                                   << ": resposta de status não reconhecida:" << resposta;
            return false;
        case TResultadoStatusZpl::Incompleto:
            if (resposta.size() > kMaximoRespostaStatus)
                return false;
            break;
        }
    }
}

void TConexaoImpressoraTcp::Envia(const QByteArray& bytes, int ms) {
    const QDeadlineTimer prazo(ms);
    qsizetype enviados = 0;
    while (enviados < bytes.size()) {
        const ssize_t n =
            ::send(FSocket, bytes.constData() + enviados, size_t(bytes.size() - enviados), MSG_NOSIGNAL);
        if (n > 0) {
            enviados += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // The printer stopped reading and the buffers are full.
            if (AguardaDescritor(FSocket, POLLOUT, prazo) == 0)
                Falha(TEtapaImpressora::Escrita,
                      QStringLiteral("a impressora não recebeu os dados em %1 ms (%2 de %3 bytes)")
                          .arg(ms)
                          .arg(enviados)
                          .arg(bytes.size()));
            continue;
        }
        Falha(TEtapaImpressora::Escrita, TextoErro(n < 0 ? errno : EPIPE));
    }
}

void TConexaoImpressoraTcp::Conclui(int ms) {
    const QDeadlineTimer prazo(ms);
    if (::shutdown(FSocket, SHUT_WR) != 0)
        Falha(TEtapaImpressora::Escrita, TextoErro(errno));

    // The printer's close ends the job. Whatever it says meanwhile (a late status answer) is read
    // and dropped, so its words never hold the connection open.
    for (;;) {
        if (AguardaDescritor(FSocket, POLLIN, prazo) == 0)
            Falha(TEtapaImpressora::Fechamento,
                  QStringLiteral("a impressora não encerrou a conexão em %1 ms depois da etiqueta").arg(ms));
        char buffer[512];
        const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
        if (n > 0)
            continue;
        if (n == 0)
            break;
        if (errno == EINTR || errno == EAGAIN)
            continue;
        Falha(TEtapaImpressora::Escrita, TextoErro(errno));
    }

    // Closed in order. A printer that closes while bytes of the job wait unread in its buffer
    // resets the connection instead, so what its close acknowledged it received while open. Bytes
    // still unacknowledged were never taken: a printer that closed at once, before the job arrived,
    // answers them with a reset. Our own close (one sequence number) may still be in flight.
    for (;;) {
        int erro = 0;
        socklen_t n = sizeof erro;
        if (::getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &erro, &n) == 0 && erro != 0)
            Falha(TEtapaImpressora::Escrita, TextoErro(erro));
        int pendentes = 0;
        if (::ioctl(FSocket, SIOCOUTQ, &pendentes) != 0)
            Falha(TEtapaImpressora::Escrita, TextoErro(errno));
        if (pendentes <= 1)
            break;
        // Closed by a reset whose error was already taken: nothing more will be acknowledged.
        tcp_info info{};
        socklen_t ni = sizeof info;
        const bool encerrada =
            ::getsockopt(FSocket, IPPROTO_TCP, TCP_INFO, &info, &ni) == 0 && info.tcpi_state == TCP_CLOSE;
        if (encerrada || prazo.hasExpired())
            Falha(TEtapaImpressora::Escrita,
                  QStringLiteral("a impressora fechou a conexão sem receber %1 bytes da etiqueta")
                      .arg(pendentes - 1));
        // No event announces an acknowledgement; a reset does wake the wait (POLLERR).
        pollfd p{FSocket, 0, 0};
        ::poll(&p, 1, std::min(20, RestanteMs(prazo)));
    }
    Fecha();
}
