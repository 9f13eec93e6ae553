// Pure parts of the serial layer and of unit Rotinas: packet framing, port names, text mappings.

#include "ComPort.h"
#include "PaginaWindows1252.h"
#include "Rotinas.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One framing case: start and stop texts, whether packets keep them, the pieces fed in, and the
// packets expected.
struct CasoSeparador {
    const char* nome;
    QString inicio, fim;
    bool incluir;
    QStringList chegadas;  // the text as it arrives, in pieces
    QStringList esperados; // every packet, in order
};

// STX opens a weighing frame and CR closes it.
const QString STX = QStringLiteral("\x02");
const QString CR = QStringLiteral("\r");

// A frame still unfinished at the end is kept, not returned; a new start inside an open frame
// drops the partial one; with no start, text up to each stop is a packet; with no stop, the next
// start closes the packet.
std::vector<CasoSeparador> casosSeparador() {
    return {
        {"sem delimitadores cada chegada e um pacote", {}, {}, false, {"abc", "de"}, {"abc", "de"}},
        {"inicio e fim, um quadro", STX, CR, false, {"\x02S 012345\r"}, {"S 012345"}},
        {"inicio e fim incluidos", STX, CR, true, {"\x02S 012345\r"}, {"\x02S 012345\r"}},
        {"quadro partido em pedacos", STX, CR, false, {"\x02S 01", "23", "45\r\x02S 0"}, {"S 012345"}},
        {"lixo antes do inicio e descartado", STX, CR, false, {"xx\rzz\x02" "A\r"}, {"A"}},
        {"quadro cortado nao se cola ao proximo", STX, CR, false, {"\x02S 01\x02S 012345\r"}, {"S 012345"}},
        {"varios quadros numa chegada", STX, CR, false, {"\x02" "1\r\x02" "2\r\x02" "3\r"}, {"1", "2", "3"}},
        {"so fim: leitor de codigos", {}, CR, false, {"789123", "\r456\r"}, {"789123", "456"}},
        {"so inicio: o proximo inicio fecha o pacote", STX, {}, false, {"\x02" "A1\x02" "B2", "\x02"}, {"A1", "B2"}},
        {"inicio de varios caracteres partido entre chegadas", "<<", ">>", false, {"xx<", "<ab>", ">"}, {"ab"}},
    };
}

} // namespace

TEST(TSeparadorPacotes, Enquadramento) {
    for (const auto& c : casosSeparador()) {
        // A fresh separator per case, so no leftover text carries over between cases.
        TSeparadorPacotes s;
        s.StartString = c.inicio;
        s.StopString = c.fim;
        s.IncludeStrings = c.incluir;
        QStringList obtidos;
        for (const auto& chegada : c.chegadas)
            obtidos += s.Adiciona(chegada);
        EXPECT_EQ(obtidos, c.esperados) << c.nome;
    }
}

// A device that never sends the stop text must not grow the buffer without end.
TEST(TSeparadorPacotes, PacoteSemFimEDescartadoNoLimite) {
    TSeparadorPacotes s;
    s.StartString = STX;
    s.StopString = CR;
    // A frame longer than LimitePacote is dropped, so the "7\r" that follows ends nothing and the
    // next complete frame still comes through.
    s.Adiciona(STX + QString(TSeparadorPacotes::LimitePacote + 10, QLatin1Char('9')));
    EXPECT_EQ(s.Adiciona(QStringLiteral("7\r\x02" "OK\r")), QStringList{QStringLiteral("OK")});
}

// COMn maps to /dev/ttyS(n-1) whatever the case; a path passes unchanged; ORVEL_PORTAS naming an
// existing folder turns COMn into a file in it, and a folder that does not exist is ignored.
TEST(TComPort, CaminhoDispositivo) {
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    struct Caso {
        const char* portas; // ORVEL_PORTAS: "" unset, "*" = the temporary folder, else as given
        QString nome, esperado;
    } casos[] = {
        {"", "COM1", "/dev/ttyS0"},
        {"", "com3", "/dev/ttyS2"},
        {"", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"*", "COM7", QDir(pasta.path()).filePath("COM7")},
        {"*", "/dev/pts/3", "/dev/pts/3"},
        {"/nao/existe", "COM2", "/dev/ttyS1"},
    };
    for (const auto& c : casos) {
        const QByteArray v = c.portas[0] == '*' ? pasta.path().toUtf8() : QByteArray(c.portas);
        // An empty value removes the variable, so the built-in mapping is used.
        if (v.isEmpty())
            qunsetenv("ORVEL_PORTAS");
        else
            qputenv("ORVEL_PORTAS", v);
        EXPECT_EQ(TComPort::CaminhoDispositivo(c.nome), c.esperado) << c.nome.toStdString() << " " << c.portas;
    }
    // ORVEL_PORTAS is removed so later tests use the built-in mapping.
    qunsetenv("ORVEL_PORTAS");
}

// The plant's code page, both ways: one byte per character, so frame positions hold.
TEST(PaginaWindows1252, BytesETexto) {
    struct Caso {
        const char* nome;
        QByteArray bytes;
        QString texto;
        // The NUL case cannot round-trip, as its U+FFFD character goes back out as "?".
        bool volta; // BytesWindows1252(texto) gives the bytes back
    } casos[] = {
        {"ascii", "S 012345\r", QStringLiteral("S 012345\r"), true},
        {"latin-1 acima de 0xA0", "a\xE7\xE3o \xBA", QStringLiteral("ação º"), true},
        {"sinais de 0x80 a 0x9F", "\x80\x85\x96\x99\x9F", QStringLiteral("€…–™Ÿ"), true},
        {"indefinidos viram controles", "\x81\x8D\x8F\x90\x9D", QStringLiteral("\u0081\u008D\u008F\u0090\u009D"), true},
        {"NUL fica visível e do mesmo tamanho", QByteArray("ab\0cd", 5), QStringLiteral("ab\uFFFDcd"), false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(TextoWindows1252(c.bytes), c.texto);
        // One character per byte, NUL included.
        EXPECT_EQ(TextoWindows1252(c.bytes).size(), c.bytes.size());
        if (c.volta)
            EXPECT_EQ(BytesWindows1252(c.texto), c.bytes);
    }
    // What the code page lacks goes out as "?": U+0080 has no byte (0x80 is the euro).
    EXPECT_EQ(BytesWindows1252(QStringLiteral("\u0080\u4E2D\uFFFD")), QByteArray("???"));
}

// Letter case is ignored, but the accent counts: unaccented "IMPAR" and empty text both give
// space.
TEST(Rotinas, ParidadeDoTexto) {
    const std::pair<QString, TParidadePeriferico> casos[] = {
        {"Nenhum", ppNenhum}, {"par", ppPar},         {"ímpar", ppImpar},   {"ÍMPAR", ppImpar},
        {"IMPAR", ppEspaco},  {"Marca", ppMarca},     {"Espaço", ppEspaco}, {"", ppEspaco},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(ParidadeDoTexto(texto), esperado) << texto.toStdString();
}

// Letter case is ignored; unknown or empty text gives none.
TEST(Rotinas, ControleFluxoDoTexto) {
    const std::pair<QString, TControleFluxo> casos[] = {
        {"nenhum", cfNenhum}, {"Hardware", cfHardware}, {"SOFTWARE", cfSoftware}, {"", cfNenhum}, {"XON", cfNenhum},
    };
    for (const auto& [texto, esperado] : casos)
        EXPECT_EQ(ControleFluxoDoTexto(texto), esperado) << texto.toStdString();
}

TEST(Rotinas, SomenteNumeros) {
    EXPECT_EQ(SomenteNumeros(QStringLiteral(" 12.3,4 kg")), QStringLiteral("1234"));
    // Superscript digits are not kept, only 0 to 9.
    EXPECT_EQ(SomenteNumeros(QStringLiteral("sem dígitos ²³")), QString());
}

TEST(Rotinas, TextoParaReal) {
    // The text uses a dot for thousands and a comma for decimals; text that does not parse, or
    // empty text, gives the default.
    const std::tuple<QString, double, double> casos[] = {
        {"1.234,5", -1, 1234.5}, {"12a", -1, -1}, {"", 7, 7}, {"0000123456", 0, 123456}, {"-2,25", 0, -2.25},
    };
    for (const auto& [texto, padrao, esperado] : casos)
        EXPECT_DOUBLE_EQ(TextoParaReal(texto, padrao), esperado) << texto.toStdString();
}

TEST(Rotinas, PastaTemporariaCriadaSobATemporariaDoSistema) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // TMPDIR points at a fresh temporary folder, then gets its old value back before the checks.
    const QByteArray antes = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    const QString pasta = PastaTemporaria();
    qputenv("TMPDIR", antes);
    // The folder is TERVALIA under TMPDIR, returned with a trailing slash, and exists once the
    // call returns.
    EXPECT_EQ(pasta, QDir(tmp.path()).filePath("TERVALIA") + "/");
    EXPECT_TRUE(QDir(pasta).exists());
}
