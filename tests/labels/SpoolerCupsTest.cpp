// The spooler routes through a private CUPS scheduler: a raw queue whose device is the simulated
// printer. The scheduler listens only on a Unix socket of its own; the client library is pointed
// at it with CUPS_SERVER, so the machine's own printers are never touched.

#include "ImpressoraSimulada.h"
#include "SaidaImpressora.h"
#include "ServicoMensagens.h"
#include "U_EtiquetaZPL.h"
#include "U_GeraEtiquetaProducao.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");
const QString kLpadmin = QStringLiteral("/usr/sbin/lpadmin");

class SpoolerCups : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo::exists(kCupsd) || !QFileInfo::exists(kLpadmin))
            GTEST_FAIL() << "cupsd is not installed: run scripts/setup";
        ASSERT_TRUE(FPasta.isValid());
        const QString d = FPasta.path();
        for (const char* sub : {"spool", "cache", "state", "log", "tmp", "etc/ppd"})
            ASSERT_TRUE(QDir().mkpath(d + QLatin1Char('/') + QLatin1String(sub)));
        FSocket = d + QStringLiteral("/cups.sock");
        Escreve(QStringLiteral("cupsd.conf"),
                QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                               "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                    .arg(FSocket));
        // Run by root, the scheduler drops to lp for its backends; the folder must be readable.
        const QString usuario = geteuid() == 0 ? QStringLiteral("User lp\nGroup lp\nSystemGroup root\n") : QString();
        Escreve(QStringLiteral("cups-files.conf"),
                QStringLiteral("ServerRoot %1/etc\nStateDir %1/state\nCacheDir %1/cache\nRequestRoot %1/spool\n"
                               "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                               "PageLog %1/log/page_log\nDataDir /usr/share/cups\nServerBin /usr/lib/cups\n"
                               "FileDevice No\n")
                        .arg(d) +
                    usuario);
        QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                     QFileDevice::ExeOther);

        FCupsd.start(kCupsd, {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/cupsd.conf"),
                              QStringLiteral("-s"), d + QStringLiteral("/cups-files.conf")});
        ASSERT_TRUE(FCupsd.waitForStarted(5000));
        QDeadlineTimer prazo(15000);
        while (!QFileInfo::exists(FSocket) && !prazo.hasExpired() && FCupsd.state() == QProcess::Running)
            FCupsd.waitForFinished(50);
        ASSERT_TRUE(QFileInfo::exists(FSocket)) << "o escalonador não abriu o socket: " << Log().toStdString();
        qputenv("CUPS_SERVER", FSocket.toUtf8());

        FImpressora = std::make_unique<ImpressoraSimulada>();
        Admin({QStringLiteral("-p"), QStringLiteral("Zebra_Generic_Linha1"), QStringLiteral("-E"), QStringLiteral("-v"),
               QStringLiteral("socket://%1").arg(FImpressora->Endereco()), QStringLiteral("-m"), QStringLiteral("raw")});
        Admin({QStringLiteral("-d"), QStringLiteral("Zebra_Generic_Linha1")});
        DefineServicoMensagens(&Mensagens);
    }
    void TearDown() override {
        DefineServicoMensagens(nullptr);
        FImpressora.reset();
        if (FCupsd.state() != QProcess::NotRunning) {
            FCupsd.terminate();
            if (!FCupsd.waitForFinished(5000))
                FCupsd.kill();
            FCupsd.waitForFinished(5000);
        }
    }
    void Escreve(const QString& nome, const QString& texto) {
        QFile f(FPasta.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto.toUtf8());
    }
    void Admin(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), FSocket);
        p.setProcessEnvironment(env);
        p.start(kLpadmin, args);
        ASSERT_TRUE(p.waitForFinished(15000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    QString Log() const {
        QFile f(FPasta.filePath(QStringLiteral("log/error_log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString Arquivo(const QByteArray& bytes) {
        QFile f(FPasta.filePath(QStringLiteral("etiqueta.prn")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static void Relay(const QString& t, int f, bool s) { MostraMensagem({TTipoMensagem::Padrao, {}, t, f, s, {}}); }

    QTemporaryDir FPasta;
    QString FSocket;
    QProcess FCupsd;
    std::unique_ptr<ImpressoraSimulada> FImpressora;
    TServicoMensagensRegistro Mensagens;
};

} // namespace

TEST_F(SpoolerCups, RotasDoSpoolerChegamAImpressora) {
    // GENERIC: the text's UTF-8 bytes as one raw document, no line break added.
    EnviaTextoImpressora(QStringLiteral("^XA^FDCoxão^FS^XZ"), QStringLiteral("GENERIC"));
    EXPECT_EQ(ImpressoraAtual(), QStringLiteral("Zebra_Generic_Linha1"));
    // A print file through the default queue: its bytes unchanged.
    const QByteArray arquivo("^XA\r\n^FDa\xE7\xE3o^FS\r\n^XZ\r\n");
    EXPECT_EQ(ImprimeArquivoSpoolerCom(Arquivo(arquivo), QString(), Relay), 0);
    // A print file (Windows-1252) to the GENERIC port: the lines joined, as UTF-8 text.
    EXPECT_EQ(ImprimeArquivoPortaCom(Arquivo(arquivo), QStringLiteral("GENERIC"), Relay), 0);

    const QList<QByteArray> trabalhos = FImpressora->AguardaTrabalhos(3, 30000);
    ASSERT_EQ(trabalhos.size(), 3) << Log().toStdString();
    // The queue prints them one after the other, in the order they were queued.
    EXPECT_EQ(trabalhos[0], QByteArray("^XA^FDCox\xC3\xA3o^FS^XZ"));
    EXPECT_EQ(trabalhos[1], arquivo);
    EXPECT_EQ(trabalhos[2], QByteArray("^XA^FDa\xC3\xA7\xC3\xA3o^FS^XZ"));
    EXPECT_TRUE(Mensagens.Textos().isEmpty()) << Mensagens.Textos().join('|').toStdString();
}

TEST_F(SpoolerCups, ImpressoraInexistente) {
    EXPECT_NE(ImprimeArquivoSpoolerCom(Arquivo("^XA^XZ"), QStringLiteral("Nao_Existe"), Relay), 0);
    EXPECT_EQ(Mensagens.Textos(),
              QStringList{QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale "
                                         "uma ou use impressão diretamente para porta da Impressora selecionando por "
                                         "exemplo a porta \"LPT1\"!")});
    ASSERT_EQ(Mensagens.Mensagens().size(), 1);
    EXPECT_EQ(Mensagens.Mensagens()[0].TamanhoFonte, 9);
}

TEST_F(SpoolerCups, TsprnImprimeTextoNaImpressoraPadrao) {
    // TSPRN prints the text as a document on the default printer: the queue receives a rendered
    // page (PDF or PostScript, by the printing system), not the raw text.
    EnviaTextoImpressora(QStringLiteral("^XA^FDTexto de teste^FS^XZ"), QStringLiteral("TSPRN"));
    const QList<QByteArray> trabalhos = FImpressora->AguardaTrabalhos(1, 60000);
    ASSERT_EQ(trabalhos.size(), 1) << Log().toStdString();
    EXPECT_TRUE(trabalhos[0].startsWith("%PDF") || trabalhos[0].startsWith("%!PS")) << trabalhos[0].left(40).toStdString();
    EXPECT_TRUE(Mensagens.Textos().isEmpty()) << Mensagens.Textos().join('|').toStdString();
}

// A share name \\server\queue prints on the spooler queue of that name as a raw job; a queue that
// does not exist is the opening failure, and nothing is left behind as a file.
TEST_F(SpoolerCups, NomeDeCompartilhamentoVaiParaAFila) {
    const QString atual = QDir::currentPath();
    QTemporaryDir trabalho;
    QDir::setCurrent(trabalho.path());
    EnviaTextoImpressora(QStringLiteral("^XA^FDfila^FS^XZ"), QStringLiteral("\\\\servidor\\Zebra_Generic_Linha1"));
    QString mensagem;
    try {
        EnviaTextoImpressora(QStringLiteral("^XA^XZ"), QStringLiteral("\\\\servidor\\Nao_Existe"));
    } catch (const Exception& e) {
        mensagem = e.Message();
    }
    QDir::setCurrent(atual);
    EXPECT_EQ(mensagem, QStringLiteral("Problemas ao abrir a porta \\\\servidor\\Nao_Existe da impressora !"));
    EXPECT_EQ(FImpressora->AguardaTrabalhos(1, 30000), QList<QByteArray>{"^XA^FDfila^FS^XZ\r\n"}) << Log().toStdString();
    EXPECT_EQ(QDir(trabalho.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}
