// Printer output: the bytes that reach files, devices and the simulated TCP printer, the message of
// each stage that fails, and printers that do not take what they were sent.

#include "ImpressoraSimulada.h"
#include "SaidaImpressora.h"
#include "U_EtiquetaZPL.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

QByteArray Conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Runs the test in an empty working folder of its own, where a port name taken for a file name
// would show up.
class PastaDeTrabalho {
public:
    PastaDeTrabalho() : FAnterior(QDir::currentPath()) { QDir::setCurrent(FPasta.path()); }
    ~PastaDeTrabalho() { QDir::setCurrent(FAnterior); }
    QStringList Conteudo() const { return QDir(FPasta.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

private:
    QTemporaryDir FPasta;
    QString FAnterior;
};

// Changes the printer time limits for one test.
class Tempos {
public:
    explicit Tempos(const std::function<void(TTemposImpressora&)>& muda) : FAnteriores(TemposImpressora()) {
        TTemposImpressora t = FAnteriores;
        muda(t);
        DefineTemposImpressora(t);
    }
    ~Tempos() { DefineTemposImpressora(FAnteriores); }

private:
    TTemposImpressora FAnteriores;
};

const QString kEnvio = QStringLiteral("Problemas ao enviar dados para a impressora !");

// A label long enough that a printer which reads only its first bytes leaves most of it unread.
QString EtiquetaLonga() { return QStringLiteral("^XA^FD") + QString(4000, QLatin1Char('A')) + QStringLiteral("^FS^XZ"); }

} // namespace

TEST(SaidaImpressora, ArquivoRecebeUtf8ComQuebraEReescreve) {
    QTemporaryDir pasta;
    const QString porta = pasta.filePath(QStringLiteral("porta.prn"));
    EnviaTextoImpressora(QStringLiteral("^XA^FDProdução^FS^XZ primeira etiqueta longa"), porta);
    EnviaTextoImpressora(QStringLiteral("^XA^FDé^FS^XZ"), porta);
    // Written from the start each time, never appended.
    EXPECT_EQ(Conteudo(porta), QByteArray("^XA^FD\xC3\xA9^FS^XZ\r\n"));
}

TEST(SaidaImpressora, TextoEmBrancoNaoEnviado) {
    QTemporaryDir pasta;
    for (const QString& porta : {pasta.filePath(QStringLiteral("a.prn")), QStringLiteral("GENERIC")}) {
        EnviaTextoImpressora(QStringLiteral(" \r\n\t "), porta);
        EnviaTextoImpressora(QString(), porta);
    }
    EXPECT_FALSE(QFile::exists(pasta.filePath(QStringLiteral("a.prn"))));
}

TEST(SaidaImpressora, TsprnMinusculoNaoEImpressoraNemArquivo) {
    PastaDeTrabalho pasta;
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), QStringLiteral("tsprn")); }),
              QStringLiteral("Problemas ao abrir conexão com a porta tsprn da impressora !"));
    EXPECT_EQ(pasta.Conteudo(), QStringList());
}

// Names that are no port are refused instead of becoming files in the working folder; the device
// names reach their devices, a share name its spooler queue, and blanks around a name are ignored.
TEST(SaidaImpressora, NomesDePorta) {
    PastaDeTrabalho pasta;
    QTemporaryDir portas; // regular files stand in for the serial ports' links
    for (const char* com : {"COM2", "COM3"}) {
        QFile f(portas.filePath(QLatin1String(com)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior, mais longo do que a etiqueta");
    }
    qputenv("ORVEL_PORTAS", portas.path().toLocal8Bit());
    // No scheduler answers here: the share's queue cannot be reached.
    qputenv("CUPS_SERVER", QTemporaryDir().filePath(QStringLiteral("sem-cups.sock")).toLocal8Bit());
    ImpressoraSimulada impressora;

    const struct {
        QString porta;
        QString mensagem; // empty: printed
        QString destino;  // where the label lands, when printed to a device
    } casos[] = {
        {"COM2", "", portas.filePath("COM2")},
        {"com3", "", portas.filePath("COM3")},
        {"COM7", "Problemas ao abrir a porta COM7 da impressora !", ""},
        {impressora.Endereco() + QLatin1Char(' '), "", ""},
        {"zebra", "Problemas ao abrir conexão com a porta zebra da impressora !", ""},
        {"C:\\etiqueta.prn", "Problemas ao abrir conexão com a porta C:\\etiqueta.prn da impressora !", ""},
        {"\\\\servidor\\zebra", "Problemas ao abrir a porta \\\\servidor\\zebra da impressora !", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.porta.toStdString());
        EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("^XA^XZ"), c.porta); }), c.mensagem);
        if (!c.destino.isEmpty()) {
            EXPECT_EQ(Conteudo(c.destino), QByteArray("^XA^XZ\r\n"));
        }
    }
    EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{"^XA^XZ\r\n"});
    EXPECT_FALSE(QFile::exists(portas.filePath(QStringLiteral("COM7"))));
    EXPECT_EQ(pasta.Conteudo(), QStringList());
    qunsetenv("ORVEL_PORTAS");
    qunsetenv("CUPS_SERVER");
}

TEST(SaidaImpressora, MensagensDeFalha) {
    QTemporaryDir pasta;
    const QString semPasta = pasta.filePath(QStringLiteral("nao/existe.prn"));
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), semPasta); }),
              QStringLiteral("Problemas ao abrir a porta ") + semPasta + QStringLiteral(" da impressora !"));
    // A device that takes nothing: the write fails, the output is still closed.
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), QStringLiteral("/dev/full")); }),
              QStringLiteral("Problemas ao enviar dados para a impressora !"));
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), QString()); }),
              QStringLiteral("Problemas ao enviar dados para a impressora !"));
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), QStringLiteral("127.0.0.1:99999")); }),
              QStringLiteral("Problemas ao abrir conexão com a porta 127.0.0.1:99999 da impressora !"));
}

TEST(SaidaImpressora, BytesChegamAImpressoraTcp) {
    ImpressoraSimulada impressora;
    EnviaTextoImpressora(QStringLiteral("^XA^FDCoxão^FS^XZ"), impressora.Endereco());
    EnviaTextoImpressora(QStringLiteral("^XA^FD2^FS^XZ"), impressora.Endereco());
    const QList<QByteArray> trabalhos = impressora.AguardaTrabalhos(2);
    ASSERT_EQ(trabalhos.size(), 2);
    EXPECT_EQ(trabalhos[0], QByteArray("^XA^FDCox\xC3\xA3o^FS^XZ\r\n"));
    EXPECT_EQ(trabalhos[1], QByteArray("^XA^FD2^FS^XZ\r\n"));
}

TEST(SaidaImpressora, ImpressoraTcpQueRecusa) {
    ImpressoraSimulada impressora(QStringLiteral("recusa"));
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("X"), impressora.Endereco()); }),
              QStringLiteral("Problemas ao abrir a porta ") + impressora.Endereco() + QStringLiteral(" da impressora !"));
}

// A printer that stops reading must not hold the station for ever: once the system's buffers are
// full the write gives up at its time limit.
TEST(SaidaImpressora, ImpressoraTcpTravada) {
    ImpressoraSimulada impressora(QStringLiteral("trava"));
    const Tempos tempos([](TTemposImpressora& t) { t.escritaMs = 300; });
    const QString texto(64 * 1024 * 1024, QLatin1Char('A'));
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(texto, impressora.Endereco()); }), kEnvio);
}

// Bytes handed to the system are not a printed label: a printer that closes before it took them,
// or resets the connection, did not print it; one that never closes is given up at its limit.
TEST(SaidaImpressora, ImpressoraTcpQueNaoRecebeTudoNaoImprime) {
    const Tempos tempos([](TTemposImpressora& t) { t.fechamentoMs = 500; });
    const struct {
        const char* modo;
        QString mensagem;
    } casos[] = {
        {"fecha", kEnvio},    // accepts and closes at once
        {"corta", kEnvio},    // reads 10 bytes and closes
        {"reinicia", kEnvio}, // resets the connection
        {"trava", QStringLiteral("Problemas ao fechar a conexão com a impressora !")}, // never reads nor closes
    };
    for (const auto& c : casos) {
        ImpressoraSimulada impressora(QLatin1String(c.modo));
        EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(EtiquetaLonga(), impressora.Endereco()); }), c.mensagem) << c.modo;
    }
    // The same label to a printer that takes it.
    ImpressoraSimulada impressora;
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(EtiquetaLonga(), impressora.Endereco()); }), QString());
    EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{EtiquetaLonga().toUtf8() + "\r\n"});
}

// Asked first, a printer without paper, ribbon or with its head open is refused with the reason; a
// paused one takes the label and the notice says so; one that gives no valid answer (silent, or
// answering something else) is refused as well: nothing says it can print.
TEST(SaidaImpressora, StatusDaImpressoraAntesDaEtiqueta) {
    const Tempos tempos([](TTemposImpressora& t) { t.statusMs = 500; });
    const QString pausa = QStringLiteral(" em pausa: a etiqueta fica na impressora até ela ser liberada.");
    const struct {
        QStringList estado;
        bool consulta;
        QString mensagem; // empty: printed
        bool avisoPausa;
    } casos[] = {
        {{}, true, "", false},
        {{"--sem-papel"}, true, kEnvio + " Impressora sem papel.", false},
        {{"--sem-ribbon"}, true, kEnvio + " Impressora sem ribbon.", false},
        {{"--cabeca-aberta"}, true, kEnvio + " Impressora com a cabeça de impressão aberta.", false},
        {{"--sem-papel", "--cabeca-aberta", "--pausada"}, true,
         kEnvio + " Impressora sem papel e com a cabeça de impressão aberta.", false},
        {{"--pausada"}, true, "", true},
        {{"--sem-status"}, true, kEnvio + " A impressora não respondeu ao status.", false},
        {{"--status-invalido"}, true, kEnvio + " A impressora não respondeu ao status.", false},
        {{"--sem-status"}, false, "", false},
        {{"--sem-papel"}, false, "", false}, // the station does not ask
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.estado.join(' ').toStdString() + (c.consulta ? "" : " (sem consulta)"));
        ImpressoraSimulada impressora(QStringLiteral("normal"), c.estado);
        QStringList avisos;
        {
            const TReceptorAvisosImpressora receptor([&](const QString& t) { avisos << t; });
            EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("^XA^FD1^FS^XZ"), impressora.Endereco(), c.consulta); }),
                      c.mensagem);
        }
        EXPECT_EQ(avisos, c.avisoPausa ? QStringList{QStringLiteral("Impressora ") + impressora.Endereco() + pausa}
                                       : QStringList());
        // A second label, not asked about, always goes: the job before it is there only if printed.
        EnviaTextoImpressora(QStringLiteral("^XA^FD2^FS^XZ"), impressora.Endereco());
        const QList<QByteArray> esperados = c.mensagem.isEmpty()
                                                ? QList<QByteArray>{"^XA^FD1^FS^XZ\r\n", "^XA^FD2^FS^XZ\r\n"}
                                                : QList<QByteArray>{"^XA^FD2^FS^XZ\r\n"};
        EXPECT_EQ(impressora.AguardaTrabalhos(esperados.size()), esperados);
    }
}

// A device nobody serves fails at once; one that stops taking bytes fails at the writing limit.
// Neither holds the label job (nor the print lock) for ever.
TEST(SaidaImpressora, DispositivoQueNaoRecebeNaoPrendeAEtiqueta) {
    QTemporaryDir pasta;
    const QString fila = pasta.filePath(QStringLiteral("lp0"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fila).constData(), 0600), 0);
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QStringLiteral("^XA^XZ"), fila); }),
              QStringLiteral("Problemas ao abrir a porta ") + fila + QStringLiteral(" da impressora !"));

    const int leitor = ::open(QFile::encodeName(fila).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(leitor, 0);
    const Tempos tempos([](TTemposImpressora& t) { t.escritaMs = 300; });
    EXPECT_EQ(MensagemDe([&] { EnviaTextoImpressora(QString(1024 * 1024, QLatin1Char('A')), fila); }), kEnvio);
    ::close(leitor);
}
