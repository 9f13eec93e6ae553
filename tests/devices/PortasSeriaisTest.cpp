// Serial ports on real pseudo terminals: settings, exclusive open, PORT.INI, the scale port scan.

#include "BancoDeTeste.h"
#include "ComPort.h"
#include "ParPty.h"
#include "Query.h"
#include "Rotinas.h"
#include "ServicoMensagens.h"

#include <QDir>
#include <QSerialPort>
#include <QSettings>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Ports under a folder of the test (ORVEL_PORTAS), the module's temporary folder under another
// (TMPDIR), messages recorded.
class PortasSeriais : public TesteComBanco {
  protected:
    void SetUp() override {
        TesteComBanco::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Banco->Executa("insert into orvel_fis.empresa (codigo_empresa, razao_social) values (1, 'Empresa de teste')");
        ASSERT_TRUE(FPortas.isValid() && FTmp.isValid());
        FTmpAntes = qgetenv("TMPDIR");
        qputenv("ORVEL_PORTAS", FPortas.path().toUtf8());
        qputenv("TMPDIR", FTmp.path().toUtf8());
        DefineServicoMensagens(&Mensagens);
    }
    void TearDown() override {
        DefineServicoMensagens(nullptr);
        qunsetenv("ORVEL_PORTAS");
        if (FTmpAntes.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FTmpAntes);
        TesteComBanco::TearDown();
    }
    std::unique_ptr<ParPty> par(int numero) {
        auto p = std::make_unique<ParPty>(FPortas.path(), numero);
        EXPECT_TRUE(p->Pronto) << "socat não criou o par COM" << numero;
        return p;
    }
    QString portIni() const { return QDir(FTmp.path()).filePath(QStringLiteral("TERVALIA/PORT.INI")); }

    TServicoMensagensRegistro Mensagens;

  private:
    QTemporaryDir FPortas, FTmp;
    QByteArray FTmpAntes;
};

// The device side of a pair: a scale sending its frame every 20 ms on a thread of its own, so it
// keeps talking while the code under test blocks in its port probes.
class BalancaNoPar {
  public:
    explicit BalancaNoPar(const QString& dispositivo, QByteArray quadro = "\x02S 012345\r")
        : FFd(::open(dispositivo.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        EXPECT_GE(FFd, 0) << dispositivo.toStdString();
        FThread = std::thread([this, quadro] {
            std::unique_lock l(FMutex);
            while (!FParar) {
                if (::write(FFd, quadro.constData(), size_t(quadro.size())) < 0)
                    return;
                FPararCv.wait_for(l, std::chrono::milliseconds(20), [this] { return FParar; });
            }
        });
    }
    ~BalancaNoPar() {
        {
            std::lock_guard l(FMutex);
            FParar = true;
        }
        FPararCv.notify_all();
        FThread.join();
        if (FFd >= 0)
            ::close(FFd);
    }

  private:
    int FFd;
    std::mutex FMutex; // guards FParar
    std::condition_variable FPararCv;
    bool FParar = false;
    std::thread FThread;
};

speed_t velocidade(TComPort& p) {
    termios t{};
    tcgetattr(int(p.Serial()->handle()), &t);
    return cfgetospeed(&t);
}

TParametrizacaoPeriferico parametroBalanca(const QString& porta) {
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacao = porta;
    p.BitsSegundos = 9600;
    p.BitsDados = 8;
    p.BitsParada = 1;
    return p;
}

} // namespace

TEST_F(PortasSeriais, ConfiguracoesChegamALinha) {
    auto com7 = par(7);
    TComPort porta;
    porta.setPort("COM7");
    porta.setBaudRate(115200);
    porta.setDataBits(7);
    porta.setStopBits(TBitsParada::bpDois);
    porta.setParity(ppImpar);
    ASSERT_TRUE(porta.Open());
    termios t{};
    ASSERT_EQ(tcgetattr(int(porta.Serial()->handle()), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    // A pseudo terminal forces 8 data bits without parity; the port keeps what it was asked for.
    EXPECT_EQ(porta.DataBits(), 7);
    EXPECT_EQ(porta.Parity(), ppImpar);
    // Changed while open: applied at once.
    porta.setBaudRate(4800);
    EXPECT_EQ(velocidade(porta), speed_t(B4800));
}

TEST_F(PortasSeriais, AberturaExclusiva) {
    auto com7 = par(7);
    EXPECT_TRUE(PortaSerialExiste("COM7"));
    EXPECT_FALSE(PortaSerialExiste("COM6")); // no such device
    TComPort porta;
    porta.setPort("COM7");
    ASSERT_TRUE(porta.Open());
    EXPECT_FALSE(PortaSerialExiste("COM7"));
    TComPort outra;
    outra.setPort("COM7");
    EXPECT_THROW(outra.Open(), EComPort);
    porta.Close();
    EXPECT_TRUE(PortaSerialExiste("COM7"));
}

// Settings are saved on close only for a port that was open, and load back by name.
TEST_F(PortasSeriais, PortIniSoParaPortaAberta) {
    auto com7 = par(7);
    TComPort nuncaAberta;
    nuncaAberta.setPort("COM7");
    FechaPeriferico(&nuncaAberta);
    EXPECT_FALSE(QFileInfo::exists(portIni()));

    TComPort porta;
    porta.setPort("COM7");
    porta.setBaudRate(19200);
    porta.setStopBits(TBitsParada::bpUmEMeio);
    porta.setParity(ppMarca);
    porta.setFlowControl(cfSoftware);
    ASSERT_TRUE(porta.Open());
    FechaPeriferico(&porta);
    EXPECT_FALSE(porta.Connected());
    ASSERT_TRUE(QFileInfo::exists(portIni()));

    TComPort lida;
    lida.LoadSettings(portIni());
    EXPECT_EQ(lida.Port(), "COM7");
    EXPECT_EQ(lida.BaudRate(), 19200);
    EXPECT_EQ(lida.StopBits(), TBitsParada::bpUmEMeio);
    EXPECT_EQ(lida.Parity(), ppMarca);
    EXPECT_EQ(lida.FlowControl(), cfSoftware);
}

// Scale and reader baud lists differ; stop bits other than 1 and 1.5 become two.
TEST_F(PortasSeriais, MapeamentoDasConfiguracoes) {
    auto com7 = par(7);
    struct Caso {
        bool leitor;
        int baud;
        double parada;
        int baudEsperado;
        TBitsParada paradaEsperada;
    } casos[] = {
        {false, 115200, 1.5, 115200, TBitsParada::bpUmEMeio},
        {true, 115200, 1, 4800, TBitsParada::bpUm}, // the reader keeps its rate
        {true, 38400, 0, 38400, TBitsParada::bpDois},
        {false, 12345, 3, 4800, TBitsParada::bpDois},
    };
    for (const auto& c : casos) {
        TComPort porta;
        porta.setBaudRate(4800);
        auto p = parametroBalanca("COM7");
        bool aberta = false;
        if (c.leitor) {
            p.PortaComunicacaoLeitor = "COM7";
            p.BitsSegundosLeitor = c.baud;
            p.BitsParadaLeitor = c.parada;
            TComDataPacket pacote;
            aberta = ConfiguraPortaLeitor(&porta, &pacote, p);
        } else {
            p.BitsSegundos = c.baud;
            p.BitsParada = c.parada;
            aberta = ConfiguraPortaBalanca(&porta, p);
        }
        ASSERT_TRUE(aberta) << c.baud;
        EXPECT_EQ(porta.BaudRate(), c.baudEsperado) << c.baud;
        EXPECT_EQ(porta.StopBits(), c.paradaEsperada) << c.baud;
        porta.Close();
    }
    EXPECT_TRUE(Mensagens.Mensagens().isEmpty());
}

TEST_F(PortasSeriais, PortaInexistenteAvisa) {
    TComPort balanca, leitor;
    TComDataPacket pacote;
    auto p = parametroBalanca("COM3");
    p.PortaComunicacaoLeitor = "COM2";
    EXPECT_FALSE(ConfiguraPortaBalanca(&balanca, p));
    EXPECT_FALSE(ConfiguraPortaLeitor(&leitor, &pacote, p));
    QObject desconhecido;
    EXPECT_FALSE(ConfiguraPortaBalanca(&desconhecido, p));
    EXPECT_EQ(Mensagens.Textos(), (QStringList{"Porta de Comunicação parametrizada \"COM3\" não existe ou está indisponível.",
                                     "Leitor Serial parametrizado \"COM2\" não existe ou está indisponível.",
                                     "Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"}));
    EXPECT_EQ(Mensagens.Mensagens().first().Titulo, ".:: Advertência ::.");
}

// A barcode reader on COM2, set up by the station's routine, and the device side that sends to it.
struct LeitorNoPar {
    explicit LeitorNoPar(const ParPty& par) {
        QObject::connect(&pacote, &TComDataPacket::Packet, [this](const QString& s) { recebidos << s; });
        auto p = parametroBalanca("COM3");
        p.PortaComunicacaoLeitor = "COM2";
        p.BitsSegundosLeitor = 9600;
        p.StringFimLeitor = "\r";
        dispositivo.setPortName(par.Dispositivo);
        Pronto = ConfiguraPortaLeitor(&leitor, &pacote, p) && dispositivo.open(QIODevice::ReadWrite);
    }
    TComPort leitor;
    TComDataPacket pacote;
    QStringList recebidos;
    QSerialPort dispositivo;
    bool Pronto = false;
};

// The reader's packets arrive through the splitter the routine attached.
TEST_F(PortasSeriais, LeitorEntregaPacotes) {
    auto com2 = par(2);
    LeitorNoPar l(*com2);
    ASSERT_TRUE(l.Pronto);
    l.dispositivo.write("7891234567890\r0001");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l.recebidos.isEmpty(); }, 3000));
    EXPECT_EQ(l.recebidos, QStringList{"7891234567890"});
    // Bytes in the plant's code page; a NUL stays visible.
    l.dispositivo.write(QByteArray("\r\x80" "12\0" "3\r", 7));
    EXPECT_TRUE(QTest::qWaitFor([&] { return l.recebidos.size() >= 3; }, 3000));
    EXPECT_EQ(l.recebidos, (QStringList{"7891234567890", "0001", QStringLiteral("€12\uFFFD3")}));
}

// QSerialPort takes a wake-up that finds nothing to read (the buffer emptied in between) for a
// device that went away and stops reading; the port must go on receiving. A device that did go
// away leaves the port closed.
TEST_F(PortasSeriais, LeituraVaziaNaoPerdeAPortaEDispositivoRemovidoFecha) {
    auto com2 = par(2);
    LeitorNoPar l(*com2);
    ASSERT_TRUE(l.Pronto);

    // The wake-up with nothing waiting: the read gives nothing and QSerialPort judges by the errno
    // an earlier call left, here the usual EAGAIN of a non-blocking socket.
    auto* aviso = l.leitor.Serial()->findChild<QSocketNotifier*>();
    ASSERT_NE(aviso, nullptr);
    ASSERT_EQ(aviso->type(), QSocketNotifier::Read);
    QEvent acordou(QEvent::SockAct);
    errno = EAGAIN;
    QCoreApplication::sendEvent(aviso, &acordou);
    QCoreApplication::processEvents();
    l.dispositivo.write("0001\r");
    ASSERT_TRUE(l.dispositivo.waitForBytesWritten(1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l.recebidos.isEmpty(); }, 3000));
    EXPECT_EQ(l.recebidos, QStringList{"0001"});
    EXPECT_TRUE(l.leitor.Connected());

    l.dispositivo.close();
    com2.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l.leitor.Connected(); }, 5000));
}

// A device that goes away is reported once; when it comes back under the same name the port opens
// again by itself and receives as before.
TEST_F(PortasSeriais, DispositivoQueVoltaReabreAPorta) {
    auto com2 = par(2);
    auto l = std::make_unique<LeitorNoPar>(*com2);
    ASSERT_TRUE(l->Pronto);
    int perdas = 0, recuperacoes = 0;
    QObject::connect(&l->leitor, &TComPort::Perdida, [&] { ++perdas; });
    QObject::connect(&l->leitor, &TComPort::Recuperada, [&] { ++recuperacoes; });

    l->dispositivo.close();
    com2.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return perdas > 0; }, 5000));
    EXPECT_FALSE(l->leitor.Connected());

    com2 = par(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return l->leitor.Connected(); }, 5000)) << "the port is not reopened";
    EXPECT_EQ(perdas, 1);
    EXPECT_EQ(recuperacoes, 1);
    l->dispositivo.setPortName(com2->Dispositivo);
    ASSERT_TRUE(l->dispositivo.open(QIODevice::ReadWrite));
    l->dispositivo.write("0002\r");
    ASSERT_TRUE(l->dispositivo.waitForBytesWritten(1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l->recebidos.isEmpty(); }, 3000));
    EXPECT_EQ(l->recebidos, QStringList{"0002"});

    // Lost again and then closed by the station (stopped): it stays closed when the device comes back.
    l->dispositivo.close();
    com2.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return perdas == 2; }, 5000));
    FechaPeriferico(&l->leitor);
    com2 = par(2);
    QTimer depois;
    depois.setSingleShot(true);
    bool passou = false;
    QObject::connect(&depois, &QTimer::timeout, [&] { passou = true; });
    depois.start(3 * TComPort::IntervaloReaberturaMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return passou; }, 10000));
    EXPECT_FALSE(l->leitor.Connected());
}

struct CasoDeteccao {
    const char* nome;
    QString configurada;  // the item's port in the database
    int detectar;         // detectar_porta_serial
    bool balancaLigada;   // the scale sends on COM7
    QString portaFinal;   // the port's name afterwards
    QString gravada;      // the item's port in the database afterwards
    int gravacoes;        // calls of the store procedure
    bool avisoNaoLocalizada;
};

class DeteccaoBalanca : public PortasSeriais, public ::testing::WithParamInterface<CasoDeteccao> {};

TEST_P(DeteccaoBalanca, Varredura) {
    const auto& c = GetParam();
    auto com7 = par(7);
    auto com9 = par(9); // exists, silent
    std::unique_ptr<BalancaNoPar> balanca;
    if (c.balancaLigada)
        balanca = std::make_unique<BalancaNoPar>(com7->Dispositivo);
    Banco->Executa("insert into orvel_pcp.parametro_balanca (id_parametro_balanca, estacao, codigo_empresa) "
                   "values (5, 'ESTACAO-1', 1)");
    Banco->Executa(QStringLiteral("insert into orvel_pcp.parametro_balanca_item (id_parametro_balanca_item, "
                                  "id_parametro_balanca, padrao, porta, comunicacao, detectar_porta_serial) "
                                  "values (8, 5, 1, '%1', 'S', %2)")
                       .arg(c.configurada)
                       .arg(c.detectar));
    const auto p = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    ASSERT_TRUE(p.Parametrizado);

    int gravacoes = 0;
    DefineMonitorComandos([&](const QString&, const QString& sql) {
        if (sql.contains("setar_porta_serial_balanca"))
            ++gravacoes;
    });
    TComPort porta;
    porta.setPort(p.PortaComunicacao);
    DetectaPortaBalanca(p, &porta);
    DefineMonitorComandos(nullptr);

    EXPECT_EQ(porta.Port(), c.portaFinal);
    EXPECT_EQ(gravacoes, c.gravacoes);
    EXPECT_EQ(Banco->Valor("select porta from orvel_pcp.parametro_balanca_item where id_parametro_balanca_item = 8"),
              c.gravada);
    EXPECT_EQ(Mensagens.Textos().contains("Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
                                "Estação de Trabalho!!"),
              c.avisoNaoLocalizada);
    if (c.detectar == 1 && c.balancaLigada) {
        EXPECT_TRUE(porta.Connected()); // left open where the scale answered
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DeteccaoBalanca,
    ::testing::Values(
        CasoDeteccao{"configurada em COM3, responde em COM7", "COM3", 1, true, "COM7", "COM7", 1, false},
        CasoDeteccao{"responde na propria porta", "COM7", 1, true, "COM7", "COM7", 0, false},
        CasoDeteccao{"porta silenciosa, balanca em COM7", "COM9", 1, true, "COM7", "COM7", 1, false},
        CasoDeteccao{"deteccao desligada: nem sonda", "COM3", 0, true, "COM3", "COM3", 0, false},
        CasoDeteccao{"balanca desligada", "COM3", 1, false, "COM20", "COM3", 0, true}),
    [](const auto& info) { return "caso" + std::to_string(info.index); });

TEST_F(PortasSeriais, BalancaTcp) {
    QTcpServer servidor;
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
    QTcpSocket cliente;
    auto p = parametroBalanca({});
    p.balancaIP = "127.0.0.1";
    p.balancaIpPorta = static_cast<std::int16_t>(servidor.serverPort());
    EXPECT_FALSE(ConfiguraPortaBalanca(&cliente, p)); // a socket never counts as an opened serial port
    EXPECT_TRUE(VerificaConexaoSocket(&cliente));
    FechaPeriferico(&cliente);
    EXPECT_EQ(cliente.state(), QAbstractSocket::UnconnectedState);

    const quint16 fechada = servidor.serverPort();
    servidor.close();
    p.balancaIpPorta = static_cast<std::int16_t>(fechada);
    ConfiguraPortaBalanca(&cliente, p);
    EXPECT_FALSE(VerificaConexaoSocket(&cliente));
    EXPECT_EQ(Mensagens.Textos().join("|").toStdString(),
              QStringLiteral("Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe ou está indisponível.")
                  .arg(fechada)
                  .toStdString());
}
