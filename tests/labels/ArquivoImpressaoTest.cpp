// The print file of field-list labels: created exclusively, never through an entry someone else put
// under its name, timed names when the name is taken, box numbers that cannot lead it out of its
// folder, and a folder that must be the user's own.

#include "ArquivoImpressao.h"
#include "BancoDeTeste.h" // PrintTo for QString
#include "Excecoes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixed clock for the timed names: with the format ddMMyy_HH_mm_ss it gives "240325_14_05_09",
// which the tests append straight to the base name.
const QDateTime kAgora(QDate(2025, 3, 24), QTime(14, 5, 9));

// Returns "<ausente>" when the file cannot be opened, so a missing file never equals any expected
// content, an empty one included.
QByteArray Le(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// ASSERT_TRUE in a void helper only returns from the helper; the calling test keeps running, with
// the failure recorded.
void Escreve(const QString& caminho, const QByteArray& bytes) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << caminho.toStdString();
    f.write(bytes);
}

// Each test gets a fresh temporary root with an ORVEL label folder in it; FRaiz lets tests place
// targets and other folders beside that folder.
class ArquivoImpressaoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FRaiz.isValid());
        Pasta = FRaiz.filePath(QStringLiteral("ORVEL"));
        ASSERT_TRUE(QDir().mkpath(Pasta));
    }
    // Lists hidden and system entries too, sorted by name, so any stray file or link left in the
    // folder shows up in a comparison.
    QStringList Entradas() const {
        return QDir(Pasta).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden,
                                     QDir::Name);
    }
    QTemporaryDir FRaiz;
    QString Pasta;
};

} // namespace

// The file is named etiqueta_<box>, Gravado stays false until Grava, and the file is gone once the
// object leaves scope.
TEST_F(ArquivoImpressaoTest, CriaGravaERemoveAoFim) {
    QString caminho;
    {
        TArquivoImpressao a(Pasta);
        a.Cria(QStringLiteral("CX1"));
        caminho = a.Caminho();
        EXPECT_EQ(caminho, Pasta + QStringLiteral("/etiqueta_CX1"));
        EXPECT_FALSE(a.Gravado());
        a.Grava("linha 1\r\nlinha 2\r\n");
        EXPECT_TRUE(a.Gravado());
        EXPECT_EQ(Le(caminho), QByteArray("linha 1\r\nlinha 2\r\n"));
        QFileInfo info(caminho);
        // Masks the group and other read and write bits: the empty set expected means only the
        // owner can read or write the label.
        EXPECT_EQ(info.permissions() &
                      (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
    }
    EXPECT_FALSE(QFileInfo::exists(caminho));
}

// Whatever sits under the chosen name (a file, a link to a file elsewhere, a link to a place that
// does not exist yet, a folder) is left as it is, and the label takes the timed name.
TEST_F(ArquivoImpressaoTest, NomeTomadoNaoEAbertoNemSeguido) {
    const QString alvo = FRaiz.filePath(QStringLiteral("alvo"));
    const QString inexistente = FRaiz.filePath(QStringLiteral("nao-existe"));
    const QString base = Pasta + QStringLiteral("/etiqueta_CX");
    const struct {
        const char* nome;
        std::function<void()> prepara;
    } casos[] = {
        {"arquivo", [&] { Escreve(base, "alheio"); }},
        {"link para arquivo", [&] { ASSERT_TRUE(QFile::link(alvo, base)); }},
        {"link pendente", [&] { ASSERT_TRUE(QFile::link(inexistente, base)); }},
        {"pasta", [&] { ASSERT_TRUE(QDir().mkdir(base)); }},
    };
    // Each case starts clean: remove takes away a file or link left under base, rmdir a folder,
    // and alvo is rewritten so the check after the block shows whether it was written through.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QFile::remove(base);
        QDir().rmdir(base);
        Escreve(alvo, "alvo");
        c.prepara();
        {
            TArquivoImpressao a(Pasta, [] { return kAgora; });
            a.Cria(QStringLiteral("CX"));
            EXPECT_EQ(a.Caminho(), base + QStringLiteral("240325_14_05_09"));
            a.Grava("novo");
            EXPECT_EQ(Le(a.Caminho()), QByteArray("novo"));
        }
        // The link's target kept its bytes, the dangling link's target was not created, and the
        // entry under base is still there.
        EXPECT_EQ(Le(alvo), QByteArray("alvo"));
        EXPECT_FALSE(QFileInfo::exists(inexistente));
        EXPECT_TRUE(QFileInfo(base).isSymLink() || QFileInfo(base).exists());
        if (QString(c.nome) == QLatin1String("arquivo")) {
            EXPECT_EQ(Le(base), QByteArray("alheio"));
        }
    }
}

// Eleven timed names are tried, one per call of the clock; then the label gives up.
TEST_F(ArquivoImpressaoTest, OnzeNomesAlternativos) {
    const QString base = Pasta + QStringLiteral("/etiqueta_CX");
    // Timed name s seconds after kAgora; nomeTemporizado(0) is base + "240325_14_05_09".
    auto nomeTemporizado = [&](int s) {
        return base + kAgora.addSecs(s).toString(QStringLiteral("ddMMyy_HH_mm_ss"));
    };
    // Base and the timed names for seconds 0 to 9 are taken, so with the clock below the eleventh
    // call (second 10) is the first free name.
    Escreve(base, "x");
    for (int s = 0; s < 10; ++s)
        Escreve(nomeTemporizado(s), "x");
    int chamadas = 0;
    // Each call moves one second on, giving every attempt a different name; chamadas counts the
    // calls.
    auto relogio = [&] { return kAgora.addSecs(chamadas++); };
    {
        TArquivoImpressao a(Pasta, relogio);
        a.Cria(QStringLiteral("CX"));
        EXPECT_EQ(a.Caminho(), nomeTemporizado(10));
    }
    // Now all eleven timed names are taken: the counter restarts, Cria must throw after exactly
    // eleven clock calls and create nothing.
    Escreve(nomeTemporizado(10), "x");
    chamadas = 0;
    const QStringList antes = Entradas();
    TArquivoImpressao a(Pasta, relogio);
    try {
        a.Cria(QStringLiteral("CX"));
        ADD_FAILURE() << "criou " << a.Caminho().toStdString();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(base)) << e.Message().toStdString();
    }
    EXPECT_EQ(chamadas, 11);
    EXPECT_EQ(Entradas(), antes);
}

// Within one second the timed name does not change: a taken timed name gives up at once.
TEST_F(ArquivoImpressaoTest, NomeTemporizadoTomadoNoMesmoSegundo) {
    // The clock never moves, so the one timed name tried is taken and Cria throws, leaving Caminho
    // empty.
    const QString base = Pasta + QStringLiteral("/etiqueta_CX");
    Escreve(base, "x");
    Escreve(base + QStringLiteral("240325_14_05_09"), "x");
    TArquivoImpressao a(Pasta, [] { return kAgora; });
    EXPECT_THROW(a.Cria(QStringLiteral("CX")), Exception);
    EXPECT_TRUE(a.Caminho().isEmpty());
}

// Slashes, backslashes, ":*?\"<>|" and control characters become '_'; dots, hyphens, spaces and
// accented letters stay. "../../fora" becomes "etiqueta_.._.._fora", a single name inside the
// folder.
TEST_F(ArquivoImpressaoTest, CaixaNuncaLevaOArquivoParaForaDaPasta) {
    const struct {
        QString caixa, nome;
    } casos[] = {
        {"../../fora", "etiqueta_.._.._fora"},
        {"/etc/passwd", "etiqueta__etc_passwd"},
        {"a\\b:c*d?e\"f<g>h|i", "etiqueta_a_b_c_d_e_f_g_h_i"},
        {QStringLiteral("linha\nnova\tx"), "etiqueta_linha_nova_x"},
        {"Caixa-ção 01", "etiqueta_Caixa-ção 01"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(NomeArquivoImpressao(c.caixa), c.nome);
        TArquivoImpressao a(Pasta);
        a.Cria(c.caixa);
        EXPECT_EQ(a.Caminho(), Pasta + QLatin1Char('/') + c.nome);
        a.Grava("x");
        // Only this case's file is listed: the previous iteration's object removed its own file
        // when it was destroyed.
        EXPECT_EQ(Entradas(), QStringList{c.nome});
    }
    // Nothing was created beside ORVEL in the root.
    EXPECT_EQ(QDir(FRaiz.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"ORVEL"});
}

// Only the last level is missing ("outra" exists); Cria makes it, and the test checks that group
// and others cannot write to it.
TEST_F(ArquivoImpressaoTest, PastaCriadaQuandoFalta) {
    const QString nova = FRaiz.filePath(QStringLiteral("outra/ORVEL"));
    ASSERT_TRUE(QDir().mkpath(FRaiz.filePath(QStringLiteral("outra"))));
    TArquivoImpressao a(nova);
    a.Cria(QStringLiteral("CX"));
    EXPECT_TRUE(QFileInfo::exists(nova + QStringLiteral("/etiqueta_CX")));
    EXPECT_EQ(QFileInfo(nova).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
}

// The file is read back by name when it is printed: a folder others can change is refused.
TEST_F(ArquivoImpressaoTest, PastaQueNaoEDoUsuarioERecusada) {
    // Refused folders: one reached through a symlink, one with mode 0777, and, only when running
    // as root, one handed to uid 65534.
    const QString real = FRaiz.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkdir(real));
    const QString link = FRaiz.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    const QString aberta = FRaiz.filePath(QStringLiteral("aberta"));
    ASSERT_TRUE(QDir().mkdir(aberta));
    ASSERT_EQ(::chmod(QFile::encodeName(aberta).constData(), 0777), 0);
    QStringList pastas{link, aberta};
    const QString alheia = FRaiz.filePath(QStringLiteral("alheia"));
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkdir(alheia));
        ASSERT_EQ(::chown(QFile::encodeName(alheia).constData(), 65534, 65534), 0);
        pastas << alheia;
    }
    for (const QString& pasta : pastas) {
        TArquivoImpressao a(pasta);
        // Cria throws and leaves the refused folder empty.
        EXPECT_THROW(a.Cria(QStringLiteral("CX")), Exception) << pasta.toStdString();
        EXPECT_TRUE(QDir(pasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            << pasta.toStdString();
    }
}

TEST(ArquivoImpressao, PastaSobATemporariaDoUsuario) {
    const QByteArray anterior = qgetenv("TMPDIR");
    QTemporaryDir temporaria;
    qputenv("TMPDIR", QFile::encodeName(temporaria.path()));
    // The folder is TMPDIR's canonical path (symlinks resolved) plus "/ORVEL".
    EXPECT_EQ(PastaArquivosImpressao(), QDir(temporaria.path()).canonicalPath() + QStringLiteral("/ORVEL"));
    // No usable temporary folder: the system's own.
    qputenv("TMPDIR", QFile::encodeName(temporaria.filePath(QStringLiteral("nao-existe"))));
    EXPECT_EQ(PastaArquivosImpressao(), QStringLiteral("/tmp/ORVEL"));
    // A previous TMPDIR that was empty is restored as unset.
    if (anterior.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", anterior);
}
