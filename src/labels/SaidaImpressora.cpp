#include "SaidaImpressora.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTcpSocket>

#include <atomic>
#include <cups/cups.h>
#include <memory>

Q_LOGGING_CATEGORY(lcEtiquetas, "orvel.labels", QtInfoMsg)

namespace {

std::atomic<int> tempoConexaoTcpMs{5000};
std::atomic<int> tempoEscritaTcpMs{10000};

// Guards the current printer name: the GENERIC route of any job thread and the text-document
// printer read and change it.
QMutex mutexImpressoraAtual;
QString impressoraAtual;

const QRegularExpression& padraoLpt() {
    static const QRegularExpression re(QStringLiteral("^LPT([1-9][0-9]?)$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A host name, an IPv4 address or a bracketed IPv6 address, a colon and a port number. Paths with a
// slash never match, so a file path that happens to contain a colon stays a file.
const QRegularExpression& padraoTcp() {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9._-]+|\\[[0-9A-Fa-f:.]+\\]):([0-9]{1,5})$"));
    return re;
}

// One output opened on a port: open, write, close. The caller closes it on every path once opened.
class TSaida {
public:
    virtual ~TSaida() = default;
    virtual void Abre() = 0;
    virtual void Escreve(const QByteArray& bytes) = 0;
    virtual void Fecha() = 0;
};

class TSaidaArquivo : public TSaida {
public:
    TSaidaArquivo(QString caminho, QString porta) : FArquivo(std::move(caminho)), FPorta(std::move(porta)) {}
    void Abre() override {
        // Devices (LPT, serial) and plain files alike: written from the start, never appended.
        if (!FArquivo.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw EImpressora(TEtapaImpressora::Abertura, MensagemEtapaImpressora(TEtapaImpressora::Abertura, FPorta),
                              FArquivo.errorString());
    }
    void Escreve(const QByteArray& bytes) override {
        if (FArquivo.write(bytes) != bytes.size())
            throw EImpressora(TEtapaImpressora::Escrita, MensagemEtapaImpressora(TEtapaImpressora::Escrita, FPorta),
                              FArquivo.errorString());
    }
    void Fecha() override {
        const bool ok = FArquivo.flush();
        FArquivo.close();
        if (!ok || FArquivo.error() != QFileDevice::NoError)
            throw EImpressora(TEtapaImpressora::Fechamento,
                              MensagemEtapaImpressora(TEtapaImpressora::Fechamento, FPorta), FArquivo.errorString());
    }

private:
    QFile FArquivo;
    QString FPorta;
};

// Raw TCP (port 9100 of a label printer). Runs blocking in the calling job thread: the job has no
// event loop and must not return before the printer took the label.
class TSaidaTcp : public TSaida {
public:
    TSaidaTcp(QString host, quint16 porta, QString nome) : FHost(std::move(host)), FPortaTcp(porta), FPorta(std::move(nome)) {}
    void Abre() override {
        FSocket = std::make_unique<QTcpSocket>();
        FSocket->connectToHost(FHost, FPortaTcp);
        if (!FSocket->waitForConnected(tempoConexaoTcpMs.load()))
            throw EImpressora(TEtapaImpressora::Abertura, MensagemEtapaImpressora(TEtapaImpressora::Abertura, FPorta),
                              FSocket->errorString());
    }
    void Escreve(const QByteArray& bytes) override {
        QDeadlineTimer prazo(tempoEscritaTcpMs.load());
        if (FSocket->write(bytes) != bytes.size())
            falhaEscrita();
        while (FSocket->bytesToWrite() > 0) {
            if (prazo.hasExpired() || !FSocket->waitForBytesWritten(int(qMax<qint64>(1, prazo.remainingTime()))))
                falhaEscrita();
        }
    }
    void Fecha() override {
        if (!FSocket)
            return;
        // Everything was handed to the system by Escreve; closing does not wait for the printer.
        FSocket->abort();
        FSocket.reset();
    }

private:
    [[noreturn]] void falhaEscrita() {
        throw EImpressora(TEtapaImpressora::Escrita, MensagemEtapaImpressora(TEtapaImpressora::Escrita, FPorta),
                          FSocket->errorString());
    }
    QString FHost;
    quint16 FPortaTcp;
    QString FPorta;
    std::unique_ptr<QTcpSocket> FSocket;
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

private:
    QString FPorta;
    QPrinter FImpressora;
    QPainter FPintor;
    int FY = 0;
};

std::unique_ptr<TSaida> CriaSaida(const QString& porta, bool aceitaPrn) {
    switch (ClassificaPorta(porta, aceitaPrn)) {
    case TClassePorta::DocumentoTexto:
        return std::make_unique<TSaidaDocumentoTexto>(porta);
    case TClassePorta::Lpt: {
        const int n = padraoLpt().match(porta).captured(1).toInt();
        return std::make_unique<TSaidaArquivo>(QStringLiteral("/dev/usb/lp%1").arg(n - 1), porta);
    }
    case TClassePorta::Tcp: {
        const auto m = padraoTcp().match(porta);
        QString host = m.captured(1);
        if (host.startsWith(QLatin1Char('[')))
            host = host.mid(1, host.size() - 2);
        const int p = m.captured(2).toInt();
        if (p < 1 || p > 65535)
            throw EImpressora(TEtapaImpressora::Conexao, MensagemEtapaImpressora(TEtapaImpressora::Conexao, porta));
        return std::make_unique<TSaidaTcp>(host, quint16(p), porta);
    }
    case TClassePorta::Arquivo:
        return std::make_unique<TSaidaArquivo>(porta, porta);
    case TClassePorta::Vazia:
        // A windowed station has no standard output: the label fails where the writing would.
        throw EImpressora(TEtapaImpressora::Escrita, MensagemEtapaImpressora(TEtapaImpressora::Escrita, porta));
    case TClassePorta::Generic:
        break;
    }
    throw EImpressora(TEtapaImpressora::Conexao, MensagemEtapaImpressora(TEtapaImpressora::Conexao, porta));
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

TClassePorta ClassificaPorta(const QString& porta, bool aceitaPrn) {
    if (porta.isEmpty())
        return TClassePorta::Vazia;
    if (porta.toUpper() == QLatin1String("GENERIC"))
        return TClassePorta::Generic;
    // Exact case: "tsprn" is a file of that name.
    if (porta == QLatin1String("TSPRN") || (aceitaPrn && porta == QLatin1String("PRN")))
        return TClassePorta::DocumentoTexto;
    if (padraoLpt().match(porta).hasMatch())
        return TClassePorta::Lpt;
    if (padraoTcp().match(porta).hasMatch())
        return TClassePorta::Tcp;
    return TClassePorta::Arquivo;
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

void EscreveBytesPorta(const QByteArray& bytes, const QString& porta, bool aceitaPrn) {
    std::unique_ptr<TSaida> saida = CriaSaida(porta, aceitaPrn);
    saida->Abre();
    try {
        saida->Escreve(bytes);
    } catch (const EImpressora& e) {
        qCWarning(lcEtiquetas) << "impressora" << porta << ":" << e.Message() << e.Detalhe;
        // The writing failure is the one the operator sees; the close only releases the port.
        try {
            saida->Fecha();
        } catch (const EImpressora&) {
        }
        throw;
    }
    try {
        saida->Fecha();
    } catch (const EImpressora& e) {
        qCWarning(lcEtiquetas) << "impressora" << porta << ":" << e.Message() << e.Detalhe;
        throw;
    }
    qCDebug(lcEtiquetas) << "impressora" << porta << ":" << bytes.size() << "bytes";
}

void DefineTemposImpressoraTcp(int conexaoMs, int escritaMs) {
    tempoConexaoTcpMs = conexaoMs;
    tempoEscritaTcpMs = escritaMs;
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
