#include "ComPort.h"

#include "PaginaWindows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSettings>

Q_LOGGING_CATEGORY(lcPortas, "orvel.devices")

namespace {

// 64 KiB: many minutes of a scale talking at 9600 bps, far more than any reader waits for.
constexpr qsizetype LimiteRecebido = 64 * 1024;

const char* const GrupoIni = "ComPort";

QSerialPort::Parity paridadeSerial(TParidadePeriferico p) {
    switch (p) {
    case ppNenhum: return QSerialPort::NoParity;
    case ppPar: return QSerialPort::EvenParity;
    case ppImpar: return QSerialPort::OddParity;
    case ppMarca: return QSerialPort::MarkParity;
    case ppEspaco: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl fluxoSerial(TControleFluxo c) {
    switch (c) {
    case cfNenhum: return QSerialPort::NoFlowControl;
    case cfHardware: return QSerialPort::HardwareControl;
    case cfSoftware: return QSerialPort::SoftwareControl;
    }
    return QSerialPort::NoFlowControl;
}

// INI texts: readable by a technician who opens the file.
const char* const TextosParidade[] = {"Nenhum", "Par", "Impar", "Marca", "Espaco"};
const char* const TextosFluxo[] = {"Nenhum", "Hardware", "Software"};
const char* const TextosParada[] = {"1", "1.5", "2"};

template <typename E, std::size_t N>
bool deTexto(const QString& texto, const char* const (&tabela)[N], E& valor) {
    for (std::size_t i = 0; i < N; ++i)
        if (texto.compare(QLatin1String(tabela[i]), Qt::CaseInsensitive) == 0) {
            valor = static_cast<E>(i);
            return true;
        }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TComPort

TComPort::TComPort(QObject* parent) : QObject(parent), FReabertura(this) {
    connect(&FReabertura, &QTimer::timeout, this, &TComPort::tentaReabrir);
}

TComPort::~TComPort() {
    for (const auto& p : std::as_const(FPacotes))
        if (p)
            p->FPorta = nullptr;
    Close();
}

QString TComPort::CaminhoDispositivo(const QString& nome) {
    const QString n = nome.trimmed();
    if (QDir::isAbsolutePath(n))
        return n;
    static const QRegularExpression com(QStringLiteral("^COM(\\d{1,3})$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(n);
    if (m.hasMatch()) {
        const int numero = m.captured(1).toInt();
        const QString pasta = qEnvironmentVariable("ORVEL_PORTAS");
        if (!pasta.isEmpty() && QFileInfo(pasta).isDir())
            return QDir(pasta).filePath(QStringLiteral("COM%1").arg(numero));
        if (numero >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(numero - 1);
    }
    return n;
}

void TComPort::setPort(QString nome) { FPorta = std::move(nome); }

void TComPort::setBaudRate(int bps) {
    FBaudRate = bps;
    aplicaConfiguracao();
}

void TComPort::setDataBits(int bits) {
    FDataBits = bits;
    aplicaConfiguracao();
}

void TComPort::setStopBits(TBitsParada bits) {
    FStopBits = bits;
    aplicaConfiguracao();
}

void TComPort::setParity(TParidadePeriferico paridade) {
    FParidade = paridade;
    aplicaConfiguracao();
}

void TComPort::setFlowControl(TControleFluxo controle) {
    FControleFluxo = controle;
    aplicaConfiguracao();
}

// Hands the settings to the open port. QSerialPort keeps them for the next open when closed; here
// the port object exists only while open, so Open applies them itself.
void TComPort::aplicaConfiguracao() {
    if (!FSerial)
        return;
    bool ok = FSerial->setBaudRate(FBaudRate);
    ok = FSerial->setDataBits(static_cast<QSerialPort::DataBits>(FDataBits)) && ok;
    // A POSIX line knows one or two stop bits; the UART itself turns "two" into one and a half
    // with five data bits, which is what a 1.5 setting means on the wire.
    ok = FSerial->setStopBits(FStopBits == TBitsParada::bpUm ? QSerialPort::OneStop : QSerialPort::TwoStop) && ok;
    ok = FSerial->setParity(paridadeSerial(FParidade)) && ok;
    ok = FSerial->setFlowControl(fluxoSerial(FControleFluxo)) && ok;
    if (!ok)
        qCWarning(lcPortas) << "porta" << FPorta << "recusou uma configuração:" << FSerial->errorString();
}

bool TComPort::Open() {
    if (FSerial)
        return true;
    const QString caminho = CaminhoDispositivo(FPorta);
    if (caminho.isEmpty())
        throw EComPort(QStringLiteral("Porta serial sem nome."));
    auto* serial = new QSerialPort(this);
    serial->setPortName(caminho);
    if (!serial->open(QIODevice::ReadWrite)) {
        const QString motivo = serial->errorString();
        delete serial;
        throw EComPort(QStringLiteral("Não foi possível abrir a porta serial %1 (%2): %3").arg(FPorta, caminho, motivo));
    }
    FSerial = serial;
    FReabertura.stop();
    aplicaConfiguracao();
    FRecebido.clear();
    connect(FSerial, &QSerialPort::readyRead, this, &TComPort::recebe);
    connect(FSerial, &QSerialPort::errorOccurred, this, [this, serial](QSerialPort::SerialPortError erro) {
        // A read that fails keeps failing at every wake-up (a device gone leaves the line readable
        // for ever), so both kinds are handled once, here.
        if (erro != QSerialPort::ResourceError && erro != QSerialPort::ReadError)
            return;
        if (FRecuperacaoPendente)
            return;
        FRecuperacaoPendente = true;
        qCWarning(lcPortas) << "porta" << FPorta << "falhou:" << serial->errorString();
        // After its handler returns: the port object is still inside its own read.
        QMetaObject::invokeMethod(this, [this, serial = QPointer<QSerialPort>(serial)] {
            FRecuperacaoPendente = false;
            if (serial && serial == FSerial)
                recuperaPorta();
        }, Qt::QueuedConnection);
    });
    qCDebug(lcPortas) << "porta" << FPorta << "aberta em" << caminho;
    return true;
}

// QSerialPort reports a read that finds nothing (a buffer emptied between the wake-up and the read,
// which the station's own ClearBuffer causes) as a failure, judged by whatever errno an earlier
// call left: as a device that went away, after which it stops reading, or as a read error. A
// device that did go away is reported the same ways, and as a read error at every turn of the
// event loop. So the port is opened again at once: a device that is still there goes on receiving.
// One that went away (USB adapter pulled, pty peer closed) cannot be opened, or fails again right
// after being reopened: the port is lost, said once, and tried again every IntervaloReaberturaMs
// until the device is back, rather than reopened in a loop.
void TComPort::recuperaPorta() {
    fechaSerial();
    if (FReaberturaRecente.isValid() && !FReaberturaRecente.hasExpired(1000)) {
        qCWarning(lcPortas) << "porta" << FPorta << "falhou de novo logo depois de reaberta";
        perdeDispositivo();
        return;
    }
    try {
        Open();
        FReaberturaRecente.start();
        FReabertaAposPerda = false;
        qCInfo(lcPortas) << "porta" << FPorta << "reaberta";
    } catch (const EComPort& e) {
        qCWarning(lcPortas) << "porta" << FPorta << "perdida:" << e.Message();
        perdeDispositivo();
    }
}

void TComPort::perdeDispositivo() {
    // A device brought back that fails again before it sent anything is the same loss, not a new one.
    const bool mesmaPerda = FReabertaAposPerda && !FRecebeuAposReabrir && FReaberturaRecente.isValid() &&
                            !FReaberturaRecente.hasExpired(1000);
    FReabertaAposPerda = false;
    if (!FReabertura.isActive())
        FReabertura.start(IntervaloReaberturaMs);
    if (!mesmaPerda)
        emit Perdida();
}

void TComPort::tentaReabrir() {
    const QString caminho = CaminhoDispositivo(FPorta);
    if (caminho.isEmpty() || !QFileInfo::exists(caminho))
        return;
    try {
        Open();
    } catch (const EComPort&) {
        return; // there, but not usable yet (still being set up, or held by another program)
    }
    FReabertura.stop();
    FReaberturaRecente.start();
    FReabertaAposPerda = true;
    FRecebeuAposReabrir = false;
    qCInfo(lcPortas) << "porta" << FPorta << "reaberta: o dispositivo voltou";
    emit Recuperada();
}

void TComPort::Close() {
    FReabertura.stop();
    FReabertaAposPerda = false;
    fechaSerial();
}

void TComPort::fechaSerial() {
    if (!FSerial)
        return;
    QSerialPort* serial = FSerial;
    FSerial = nullptr; // first, so nothing reached from the signals below sees a half-closed port
    serial->disconnect(this);
    serial->close();
    delete serial;
    FRecebido.clear();
}

bool TComPort::Connected() const { return FSerial && FSerial->isOpen(); }

void TComPort::ClearBuffer(bool entrada, bool saida) {
    if (entrada)
        FRecebido.clear();
    if (!FSerial)
        return;
    if (entrada) {
        FSerial->clear(QSerialPort::Input);
        FSerial->readAll(); // what QSerialPort had already read from the device
    }
    if (saida)
        FSerial->clear(QSerialPort::Output);
}

int TComPort::ReadStr(QString& texto, int quantidade) {
    texto.clear();
    if (FSerial && FSerial->bytesAvailable() > 0)
        recebe();
    if (quantidade <= 0 || FRecebido.isEmpty())
        return 0;
    const QByteArray parte = FRecebido.left(quantidade);
    FRecebido.remove(0, parte.size());
    texto = TextoWindows1252(parte);
    return int(parte.size());
}

bool TComPort::AguardaDados(int ms) {
    if (!FRecebido.isEmpty())
        return true;
    if (!FSerial)
        return false;
    if (FSerial->bytesAvailable() > 0 || FSerial->waitForReadyRead(ms))
        recebe(); // waitForReadyRead already emitted readyRead; this picks up anything left
    return !FRecebido.isEmpty();
}

int TComPort::WriteStr(const QString& texto) {
    if (!FSerial)
        throw EComPort(QStringLiteral("Porta serial %1 fechada.").arg(FPorta));
    const qint64 n = FSerial->write(BytesWindows1252(texto));
    return n < 0 ? 0 : int(n);
}

void TComPort::recebe() {
    if (!FSerial)
        return;
    const QByteArray chegada = FSerial->readAll();
    if (chegada.isEmpty())
        return;
    FRecebeuAposReabrir = true;
    FRecebido.append(chegada);
    if (FRecebido.size() > LimiteRecebido)
        FRecebido.remove(0, FRecebido.size() - LimiteRecebido);
    const QString texto = TextoWindows1252(chegada);
    // A packet handler may close or delete this port's packets; walk a copy.
    const auto pacotes = FPacotes;
    for (const auto& p : pacotes)
        if (p)
            p->recebe(texto);
    emit RxChar(int(chegada.size()));
}

void TComPort::anexaPacote(TComDataPacket* pacote) {
    if (!FPacotes.contains(pacote))
        FPacotes.append(pacote);
}

void TComPort::removePacote(TComDataPacket* pacote) {
    FPacotes.removeAll(pacote);
    FPacotes.removeAll(nullptr);
}

void TComPort::StoreSettings(const QString& arquivo) const {
    QSettings ini(arquivo, QSettings::IniFormat);
    ini.beginGroup(QLatin1String(GrupoIni));
    ini.setValue(QStringLiteral("Port"), FPorta);
    ini.setValue(QStringLiteral("BaudRate"), FBaudRate);
    ini.setValue(QStringLiteral("DataBits"), FDataBits);
    ini.setValue(QStringLiteral("StopBits"), QLatin1String(TextosParada[int(FStopBits)]));
    ini.setValue(QStringLiteral("Parity"), QLatin1String(TextosParidade[FParidade]));
    ini.setValue(QStringLiteral("FlowControl"), QLatin1String(TextosFluxo[FControleFluxo]));
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw EComPort(QStringLiteral("Não foi possível gravar as configurações da porta em %1.").arg(arquivo));
}

void TComPort::LoadSettings(const QString& arquivo) {
    QSettings ini(arquivo, QSettings::IniFormat);
    ini.beginGroup(QLatin1String(GrupoIni));
    if (ini.contains(QStringLiteral("Port")))
        FPorta = ini.value(QStringLiteral("Port")).toString();
    bool ok = false;
    const int baud = ini.value(QStringLiteral("BaudRate")).toInt(&ok);
    if (ok && baud > 0)
        FBaudRate = baud;
    const int dados = ini.value(QStringLiteral("DataBits")).toInt(&ok);
    if (ok && dados >= 5 && dados <= 8)
        FDataBits = dados;
    deTexto(ini.value(QStringLiteral("StopBits")).toString(), TextosParada, FStopBits);
    deTexto(ini.value(QStringLiteral("Parity")).toString(), TextosParidade, FParidade);
    deTexto(ini.value(QStringLiteral("FlowControl")).toString(), TextosFluxo, FControleFluxo);
    ini.endGroup();
    aplicaConfiguracao();
}

// ---------------------------------------------------------------------------------------------
// TSeparadorPacotes

void TSeparadorPacotes::Reinicia() {
    FBuffer.clear();
    FNoPacote = false;
}

QStringList TSeparadorPacotes::Adiciona(const QString& chegada) {
    QStringList pacotes;
    if (StartString.isEmpty() && StopString.isEmpty()) {
        if (!chegada.isEmpty())
            pacotes << chegada;
        return pacotes;
    }
    FBuffer += chegada;
    for (;;) {
        if (!FNoPacote) {
            if (StartString.isEmpty()) {
                FNoPacote = true;
            } else {
                const qsizetype i = FBuffer.indexOf(StartString);
                if (i < 0) {
                    // Keep only what could be the beginning of a start text split across arrivals.
                    FBuffer = FBuffer.right(StartString.size() - 1);
                    return pacotes;
                }
                FBuffer.remove(0, i + StartString.size());
                FNoPacote = true;
            }
        }
        // FBuffer now holds the text after the start (the start itself removed).
        const qsizetype fim = StopString.isEmpty() ? -1 : FBuffer.indexOf(StopString);
        const qsizetype reinicio = StartString.isEmpty() ? -1 : FBuffer.indexOf(StartString);
        if (reinicio >= 0 && (fim < 0 || reinicio < fim)) {
            if (StopString.isEmpty()) {
                // Start-only framing: the next start closes this packet.
                const QString corpo = FBuffer.left(reinicio);
                pacotes << (IncludeStrings ? StartString + corpo : corpo);
            }
            // Otherwise an unfinished packet: abandoned, the new start begins the next one.
            FBuffer.remove(0, reinicio + StartString.size());
            continue;
        }
        if (fim >= 0) {
            const QString corpo = FBuffer.left(fim);
            pacotes << (IncludeStrings ? StartString + corpo + StopString : corpo);
            FBuffer.remove(0, fim + StopString.size());
            FNoPacote = false;
            continue;
        }
        if (FBuffer.size() > LimitePacote) {
            FBuffer.clear();
            FNoPacote = false;
        }
        return pacotes;
    }
}

// ---------------------------------------------------------------------------------------------
// TComDataPacket

TComDataPacket::TComDataPacket(QObject* parent) : QObject(parent) {}

TComDataPacket::~TComDataPacket() {
    if (FPorta)
        FPorta->removePacote(this);
}

void TComDataPacket::setComPort(TComPort* porta) {
    if (FPorta == porta)
        return;
    if (FPorta)
        FPorta->removePacote(this);
    FPorta = porta;
    FSeparador.Reinicia();
    if (FPorta)
        FPorta->anexaPacote(this);
}

void TComDataPacket::setStartString(const QString& texto) {
    FSeparador.StartString = texto;
    FSeparador.Reinicia();
}

void TComDataPacket::setStopString(const QString& texto) {
    FSeparador.StopString = texto;
    FSeparador.Reinicia();
}

void TComDataPacket::setIncludeStrings(bool incluir) { FSeparador.IncludeStrings = incluir; }

void TComDataPacket::recebe(const QString& chegada) {
    const QStringList pacotes = FSeparador.Adiciona(chegada);
    QPointer<TComDataPacket> vivo(this);
    for (const QString& p : pacotes) {
        emit Packet(p);
        if (!vivo)
            return; // a handler deleted this packet
    }
}
