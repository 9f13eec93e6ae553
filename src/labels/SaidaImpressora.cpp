#include "SaidaImpressora.h"

#include "ComPort.h"
#include "EsperaDescritor.h"
#include "ImpressoraTcp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <cups/cups.h>
#include <memory>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcEtiquetas, "orvel.labels", QtInfoMsg)

namespace {

// The last host status read per printer port (UltimoEstadoImpressora).
QMutex mutexEstados;
QHash<QString, QString>& estadosImpressora() {
    static QHash<QString, QString> e;
    return e;
}
void RegistraEstadoImpressora(const QString& porta, const QString& estado) {
    QMutexLocker l(&mutexEstados);
    estadosImpressora().insert(porta.trimmed().toUpper(), estado);
}
QString TextoEstadoImpressora(bool respondeu, const TStatusImpressoraZpl& status) {
    if (!respondeu)
        return QStringLiteral("sem resposta ao status");
    if (status.RecusaEtiqueta())
        return status.MotivoRecusa();
    return status.pausada ? QStringLiteral("em pausa") : QStringLiteral("pronta");
}

// Guards tempos: tests and orvel-diag change them while no job runs, jobs read them per output.
QMutex mutexTempos;
TTemposImpressora tempos;

// The receivers of printer notices installed on this thread, innermost first.
thread_local TReceptorAvisosImpressora* receptorAvisos = nullptr;

// Guards the current printer name: the GENERIC route of any job thread and the text-document
// printer read and change it.
QMutex mutexImpressoraAtual;
QString impressoraAtual;

const QRegularExpression& padraoLpt() {
    static const QRegularExpression re(QStringLiteral("^LPT([1-9][0-9]?)$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& padraoCom() {
    static const QRegularExpression re(QStringLiteral("^COM([1-9][0-9]{0,2})$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A Windows share name: two backslashes, a host and a queue.
const QRegularExpression& padraoUnc() {
    static const QRegularExpression re(QStringLiteral(R"(^\\\\([^\\/]+)\\([^\\/]+)$)"));
    return re;
}

// A host name, an IPv4 address or a bracketed IPv6 address, a colon and a port number. Paths with a
// slash never match, so a file path that happens to contain a colon stays a file.
const QRegularExpression& padraoTcp() {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9._-]+|\\[[0-9A-Fa-f:.]+\\]):([0-9]{1,5})$"));
    return re;
}

QString TextoErro(int erro) { return QString::fromLocal8Bit(std::strerror(erro)); }

// One output opened on a port: open, write, close. The caller closes it on every path once opened:
// Fecha when everything was written (it may wait for the printer and fail), Abandona when a stage
// failed (it releases the port at once and never fails).
class TSaida {
public:
    virtual ~TSaida() = default;
    virtual void Abre() = 0;
    virtual void Escreve(const QByteArray& bytes) = 0;
    virtual void Fecha() = 0;
    virtual void Abandona() = 0;
};

// Devices (LPT, serial) and files, written from the start, never appended. Opened without
// blocking, so a device nobody serves (an offline printer, a FIFO without a reader) fails at once
// instead of holding the job; every write then waits at most the writing time for room.
class TSaidaDispositivo : public TSaida {
public:
    // criaArquivo: a file path is created when missing; a device name must name a device that exists.
    TSaidaDispositivo(QString caminho, QString porta, bool criaArquivo)
        : FCaminho(std::move(caminho)), FPorta(std::move(porta)), FCria(criaArquivo) {}
    ~TSaidaDispositivo() override { Abandona(); }
    void Abre() override {
        int flags = O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        if (FCria)
            flags |= O_CREAT;
        const QByteArray caminho = QFile::encodeName(FCaminho);
        FDescritor = ::open(caminho.constData(), flags, 0666);
        if (FDescritor < 0)
            Falha(TEtapaImpressora::Abertura, FCaminho + QStringLiteral(": ") + TextoErro(errno));
    }
    void Escreve(const QByteArray& bytes) override {
        const int ms = TemposImpressora().escritaMs;
        const QDeadlineTimer prazo(ms);
        qsizetype escritos = 0;
        while (escritos < bytes.size()) {
            const ssize_t n = ::write(FDescritor, bytes.constData() + escritos, size_t(bytes.size() - escritos));
            if (n > 0) {
                escritos += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                if (AguardaDescritor(FDescritor, POLLOUT, prazo) == 0)
                    Falha(TEtapaImpressora::Escrita, QStringLiteral("%1: o dispositivo não recebeu os dados em %2 ms (%3 de %4 bytes)")
                                                         .arg(FCaminho)
                                                         .arg(ms)
                                                         .arg(escritos)
                                                         .arg(bytes.size()));
                continue;
            }
            Falha(TEtapaImpressora::Escrita, FCaminho + QStringLiteral(": ") + TextoErro(n < 0 ? errno : EIO));
        }
    }
    void Fecha() override {
        // A serial port's close waits until its output has drained, for as long as the driver
        // allows (half a minute by default); the wait is bounded here instead.
        if (::isatty(FDescritor)) {
            const int ms = TemposImpressora().fechamentoMs;
            const QDeadlineTimer prazo(ms);
            int pendentes = 0;
            while (::ioctl(FDescritor, TIOCOUTQ, &pendentes) == 0 && pendentes > 0) {
                if (prazo.hasExpired())
                    Falha(TEtapaImpressora::Fechamento,
                          QStringLiteral("%1: %2 bytes não saíram da porta em %3 ms").arg(FCaminho).arg(pendentes).arg(ms));
                // No event announces an empty output queue.
                ::poll(nullptr, 0, std::min(20, RestanteMs(prazo)));
            }
        }
        const int r = ::close(FDescritor);
        FDescritor = -1;
        if (r != 0 && errno != EINTR)
            throw EImpressora(TEtapaImpressora::Fechamento, MensagemEtapaImpressora(TEtapaImpressora::Fechamento, FPorta),
                              FCaminho + QStringLiteral(": ") + TextoErro(errno));
    }
    void Abandona() override {
        if (FDescritor < 0)
            return;
        // What a stalled serial port still holds would keep its close waiting: drop it.
        if (::isatty(FDescritor))
            ::tcflush(FDescritor, TCOFLUSH);
        ::close(FDescritor);
        FDescritor = -1;
    }

private:
    [[noreturn]] void Falha(TEtapaImpressora etapa, const QString& detalhe) {
        Abandona();
        throw EImpressora(etapa, MensagemEtapaImpressora(etapa, FPorta), detalhe);
    }
    QString FCaminho;
    QString FPorta;
    bool FCria;
    int FDescritor = -1;
};

// Raw TCP (port 9100 of a label printer). Runs blocking in the calling job thread: the job has no
// event loop and must not return before the printer took the label.
class TSaidaTcp : public TSaida {
public:
    TSaidaTcp(QString host, quint16 porta, QString nome, bool consultaStatus)
        : FConexao(std::move(host), porta, nome), FPorta(std::move(nome)), FConsultaStatus(consultaStatus) {}
    void Abre() override {
        const TTemposImpressora t = TemposImpressora();
        try {
            FConexao.Conecta(t.conexaoMs);
        } catch (...) {
            if (FConsultaStatus)
                RegistraEstadoImpressora(FPorta, QStringLiteral("inacessível"));
            throw;
        }
        if (!FConsultaStatus)
            return;
        TStatusImpressoraZpl status;
        const bool respondeu = FConexao.ConsultaStatus(status, t.statusMs);
        RegistraEstadoImpressora(FPorta, TextoEstadoImpressora(respondeu, status));
        if (!respondeu) {
            // The station asked to know the printer can print: no valid answer is no such word. A
            // printer out of paper may well be one that stays silent, and a label sent to it is lost.
            FConexao.Fecha();
            throw EImpressora(TEtapaImpressora::Escrita,
                              MensagemEtapaImpressora(TEtapaImpressora::Escrita, FPorta) +
                                  QStringLiteral(" A impressora não respondeu ao status."),
                              QStringLiteral("nenhuma resposta válida ao ~HS em %1 ms").arg(t.statusMs));
        }
        if (status.RecusaEtiqueta()) {
            FConexao.Fecha();
            throw EImpressora(TEtapaImpressora::Escrita,
                              MensagemEtapaImpressora(TEtapaImpressora::Escrita, FPorta) + QLatin1Char(' ') +
                                  status.MotivoRecusa(),
                              QStringLiteral("status da impressora"));
        }
        if (status.pausada)
            AvisaImpressora(QStringLiteral("Impressora ") + FPorta +
                            QStringLiteral(" em pausa: a etiqueta fica na impressora até ela ser liberada."));
    }
    void Escreve(const QByteArray& bytes) override { FConexao.Envia(bytes, TemposImpressora().escritaMs); }
    void Fecha() override { FConexao.Conclui(TemposImpressora().fechamentoMs); }
    void Abandona() override { FConexao.Fecha(); }

private:
    TConexaoImpressoraTcp FConexao;
    QString FPorta;
    bool FConsultaStatus;
};

// A Windows share name: the spooler queue of that name, as one raw job when the output closes.
// The host part names the print server; here the queues are the local scheduler's (CUPS), which
// reaches a remote server through a queue of its own.
class TSaidaSpooler : public TSaida {
public:
    TSaidaSpooler(QString fila, QString porta) : FFila(std::move(fila)), FPorta(std::move(porta)) {}
    void Abre() override {}
    void Escreve(const QByteArray& bytes) override { FBytes += bytes; }
    void Fecha() override {
        const TResultadoSpooler r = EnviaRawCups(FFila, FBytes, QStringLiteral("ORVEL"));
        TEtapaImpressora etapa = TEtapaImpressora::Escrita;
        switch (r.etapa) {
        case TResultadoSpooler::Ok:
            return;
        case TResultadoSpooler::SemImpressora:
            etapa = TEtapaImpressora::Abertura;
            break;
        case TResultadoSpooler::CriaTrabalho:
        case TResultadoSpooler::Transfere:
            etapa = TEtapaImpressora::Escrita;
            break;
        case TResultadoSpooler::Conclui:
            etapa = TEtapaImpressora::Fechamento;
            break;
        }
        throw EImpressora(etapa, MensagemEtapaImpressora(etapa, FPorta), r.detalhe);
    }
    void Abandona() override {}

private:
    QString FFila;
    QString FPorta;
    QByteArray FBytes;
};

// The current printer as a text document: the page begins when the output opens and the document
// ends when it closes; every line of the text is drawn as a line of the page.
class TSaidaDocumentoTexto : public TSaida {
public:
    explicit TSaidaDocumentoTexto(QString porta) : FPorta(std::move(porta)) {}
    void Abre() override {
        const QString nome = ImpressoraAtual();
        if (!nome.isEmpty())
            FImpressora.setPrinterName(nome);
        FImpressora.setDocName(QStringLiteral("ORVEL"));
        if (!FImpressora.isValid() || !FPintor.begin(&FImpressora))
            throw EImpressora(TEtapaImpressora::Abertura, MensagemEtapaImpressora(TEtapaImpressora::Abertura, FPorta));
        FY = FPintor.fontMetrics().ascent();
    }
    void Escreve(const QByteArray& bytes) override {
        const QFontMetrics fm = FPintor.fontMetrics();
        const QStringList linhas = QString::fromUtf8(bytes).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        for (const QString& linha : linhas) {
            FPintor.drawText(0, FY, linha);
            FY += fm.lineSpacing();
        }
    }
    void Fecha() override {
        if (FPintor.isActive() && !FPintor.end())
            throw EImpressora(TEtapaImpressora::Fechamento, MensagemEtapaImpressora(TEtapaImpressora::Fechamento, FPorta));
    }
    void Abandona() override {
        if (FPintor.isActive())
            FPintor.end();
    }

private:
    QString FPorta;
    QPrinter FImpressora;
    QPainter FPintor;
    int FY = 0;
};

std::unique_ptr<TSaida> CriaSaida(const QString& porta, bool aceitaPrn, bool consultaStatus) {
    switch (ClassificaPorta(porta, aceitaPrn)) {
    case TClassePorta::DocumentoTexto:
        return std::make_unique<TSaidaDocumentoTexto>(porta);
    case TClassePorta::Lpt:
    case TClassePorta::Serial:
        return std::make_unique<TSaidaDispositivo>(CaminhoPorta(porta, aceitaPrn), porta, false);
    case TClassePorta::Arquivo:
        return std::make_unique<TSaidaDispositivo>(porta, porta, true);
    case TClassePorta::Tcp: {
        const auto m = padraoTcp().match(porta);
        QString host = m.captured(1);
        if (host.startsWith(QLatin1Char('[')))
            host = host.mid(1, host.size() - 2);
        const int p = m.captured(2).toInt();
        if (p < 1 || p > 65535)
            break;
        return std::make_unique<TSaidaTcp>(host, quint16(p), porta, consultaStatus);
    }
    case TClassePorta::Spooler:
        return std::make_unique<TSaidaSpooler>(padraoUnc().match(porta).captured(2), porta);
    case TClassePorta::Vazia:
        // A windowed station has no standard output: the label fails where the writing would.
        throw EImpressora(TEtapaImpressora::Escrita, MensagemEtapaImpressora(TEtapaImpressora::Escrita, porta));
    case TClassePorta::Generic:
    case TClassePorta::Invalida:
        break;
    }
    throw EImpressora(TEtapaImpressora::Conexao, MensagemEtapaImpressora(TEtapaImpressora::Conexao, porta),
                      QStringLiteral("nome de porta não reconhecido"));
}

struct FechaHttp {
    void operator()(http_t* h) const { httpClose(h); }
};
using THttp = std::unique_ptr<http_t, FechaHttp>;

struct TDestinos {
    cups_dest_t* lista = nullptr;
    int quantidade = 0;
    explicit TDestinos(http_t* http) { quantidade = cupsGetDests2(http, &lista); }
    ~TDestinos() { cupsFreeDests(quantidade, lista); }
    TDestinos(const TDestinos&) = delete;
    TDestinos& operator=(const TDestinos&) = delete;
};

// One connection to the scheduler per job, closed when the job is done: libcups' default
// connection would stay open per thread for the life of the thread.
THttp ConectaCups() {
    return THttp(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
}

} // namespace

TClassePorta ClassificaPorta(const QString& nome, bool aceitaPrn) {
    const QString porta = nome.trimmed();
    if (porta.isEmpty())
        return TClassePorta::Vazia;
    if (porta.toUpper() == QLatin1String("GENERIC"))
        return TClassePorta::Generic;
    // Exact case: "tsprn" is no printer.
    if (porta == QLatin1String("TSPRN") || (aceitaPrn && porta == QLatin1String("PRN")))
        return TClassePorta::DocumentoTexto;
    if (padraoLpt().match(porta).hasMatch() || porta.toUpper() == QLatin1String("PRN"))
        return TClassePorta::Lpt;
    if (padraoCom().match(porta).hasMatch())
        return TClassePorta::Serial;
    if (padraoTcp().match(porta).hasMatch())
        return TClassePorta::Tcp;
    if (padraoUnc().match(porta).hasMatch())
        return TClassePorta::Spooler;
    if (porta.contains(QLatin1Char('/')))
        return TClassePorta::Arquivo;
    return TClassePorta::Invalida;
}

QString CaminhoPorta(const QString& nome, bool aceitaPrn) {
    const QString porta = nome.trimmed();
    switch (ClassificaPorta(porta, aceitaPrn)) {
    case TClassePorta::Lpt: {
        const auto m = padraoLpt().match(porta);
        const int n = m.hasMatch() ? m.captured(1).toInt() : 1; // PRN is LPT1
        return QStringLiteral("/dev/usb/lp%1").arg(n - 1);
    }
    case TClassePorta::Serial:
        return TComPort::CaminhoDispositivo(porta.toUpper());
    case TClassePorta::Arquivo:
        return porta;
    default:
        return QString();
    }
}

QString MensagemEtapaImpressora(TEtapaImpressora etapa, const QString& porta) {
    switch (etapa) {
    case TEtapaImpressora::Abertura:
        return QStringLiteral("Problemas ao abrir a porta ") + porta + QStringLiteral(" da impressora !");
    case TEtapaImpressora::Escrita:
        return QStringLiteral("Problemas ao enviar dados para a impressora !");
    case TEtapaImpressora::Fechamento:
        return QStringLiteral("Problemas ao fechar a conexão com a impressora !");
    case TEtapaImpressora::Conexao:
        break;
    }
    return QStringLiteral("Problemas ao abrir conexão com a porta ") + porta + QStringLiteral(" da impressora !");
}

void EscreveBytesPorta(const QByteArray& bytes, const QString& nome, bool aceitaPrn, bool consultaStatusZpl) {
    const QString porta = nome.trimmed();
    std::unique_ptr<TSaida> saida = CriaSaida(porta, aceitaPrn, consultaStatusZpl);
    try {
        saida->Abre();
        saida->Escreve(bytes);
    } catch (const EImpressora& e) {
        qCWarning(lcEtiquetas) << "impressora" << porta << ":" << e.Message() << e.Detalhe;
        // The failed stage is the one the operator sees; the port is only released.
        saida->Abandona();
        throw;
    }
    try {
        saida->Fecha();
    } catch (const EImpressora& e) {
        qCWarning(lcEtiquetas) << "impressora" << porta << ":" << e.Message() << e.Detalhe;
        saida->Abandona();
        throw;
    }
    qCDebug(lcEtiquetas) << "impressora" << porta << ":" << bytes.size() << "bytes";
}

void DefineTemposImpressora(const TTemposImpressora& t) {
    QMutexLocker l(&mutexTempos);
    tempos = t;
}

TTemposImpressora TemposImpressora() {
    QMutexLocker l(&mutexTempos);
    return tempos;
}

bool ConsultaStatusImpressora(const QString& nome, TStatusImpressoraZpl& status) {
    const QString porta = nome.trimmed();
    const auto m = padraoTcp().match(porta);
    const int p = m.captured(2).toInt();
    if (!m.hasMatch() || p < 1 || p > 65535)
        throw EImpressora(TEtapaImpressora::Conexao, MensagemEtapaImpressora(TEtapaImpressora::Conexao, porta),
                          QStringLiteral("o status só é consultado em impressoras host:porta"));
    QString host = m.captured(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    const TTemposImpressora t = TemposImpressora();
    TConexaoImpressoraTcp conexao(host, quint16(p), porta);
    try {
        conexao.Conecta(t.conexaoMs);
    } catch (...) {
        RegistraEstadoImpressora(porta, QStringLiteral("inacessível"));
        throw;
    }
    const bool respondeu = conexao.ConsultaStatus(status, t.statusMs);
    RegistraEstadoImpressora(porta, TextoEstadoImpressora(respondeu, status));
    return respondeu;
}

QString UltimoEstadoImpressora(const QString& porta) {
    QMutexLocker l(&mutexEstados);
    return estadosImpressora().value(porta.trimmed().toUpper());
}

TReceptorAvisosImpressora::TReceptorAvisosImpressora(std::function<void(const QString&)> receptor)
    : FReceptor(std::move(receptor)), FAnterior(receptorAvisos) {
    receptorAvisos = this;
}

TReceptorAvisosImpressora::~TReceptorAvisosImpressora() { receptorAvisos = FAnterior; }

void AvisaImpressora(const QString& texto) {
    qCWarning(lcEtiquetas) << texto;
    if (receptorAvisos && receptorAvisos->FReceptor)
        receptorAvisos->FReceptor(texto);
}

QString ImpressoraAtual() {
    QMutexLocker l(&mutexImpressoraAtual);
    return impressoraAtual;
}

void DefineImpressoraAtual(const QString& nome) {
    QMutexLocker l(&mutexImpressoraAtual);
    impressoraAtual = nome;
}

bool SelecionaImpressoraPorFragmento(const QString& fragmento) {
    THttp http = ConectaCups();
    if (!http)
        return false;
    TDestinos destinos(http.get());
    const QString procurado = fragmento.toUpper();
    for (int i = 0; i < destinos.quantidade; ++i) {
        const QString nome = QString::fromUtf8(destinos.lista[i].name);
        if (nome.toUpper().contains(procurado)) {
            DefineImpressoraAtual(nome);
            return true;
        }
    }
    return false;
}

TResultadoSpooler EnviaRawCups(const QString& impressora, const QByteArray& bytes, const QString& nomeDocumento) {
    TResultadoSpooler r;
    THttp http = ConectaCups();
    if (!http) {
        r.etapa = TResultadoSpooler::SemImpressora;
        r.codigo = int(cupsLastError());
        r.detalhe = QString::fromUtf8(cupsLastErrorString());
        return r;
    }
    QByteArray nome = (impressora.isEmpty() ? ImpressoraAtual() : impressora).toUtf8();
    {
        TDestinos destinos(http.get());
        cups_dest_t* d = cupsGetDest(nome.isEmpty() ? nullptr : nome.constData(), nullptr, destinos.quantidade,
                                     destinos.lista);
        if (!d) {
            r.etapa = TResultadoSpooler::SemImpressora;
            r.codigo = int(cupsLastError());
            r.detalhe = QStringLiteral("destino não encontrado: ") + QString::fromUtf8(nome);
            return r;
        }
        nome = QByteArray(d->name);
    }
    const QByteArray titulo = nomeDocumento.toUtf8();
    r.idTrabalho = cupsCreateJob(http.get(), nome.constData(), titulo.constData(), 0, nullptr);
    if (r.idTrabalho <= 0) {
        r.etapa = TResultadoSpooler::CriaTrabalho;
        r.codigo = int(cupsLastError());
        r.detalhe = QString::fromUtf8(cupsLastErrorString());
        return r;
    }
    if (cupsStartDocument(http.get(), nome.constData(), r.idTrabalho, titulo.constData(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(http.get(), bytes.constData(), size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
        r.etapa = TResultadoSpooler::Transfere;
        r.codigo = int(cupsLastError());
        r.detalhe = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob2(http.get(), nome.constData(), r.idTrabalho, 0);
        return r;
    }
    if (cupsFinishDocument(http.get(), nome.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        r.etapa = TResultadoSpooler::Conclui;
        r.codigo = int(cupsLastError());
        r.detalhe = QString::fromUtf8(cupsLastErrorString());
        return r;
    }
    qCDebug(lcEtiquetas) << "spooler" << nome << "trabalho" << r.idTrabalho << ":" << bytes.size() << "bytes";
    return r;
}
