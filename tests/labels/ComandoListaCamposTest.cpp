// Field-list layouts as text: the expression each field row becomes, the statement over the data,
// repeated labels, the grouping of columns into lines, text mode and the print file's bytes.

#include "ComandoListaCampos.h"
#include "BancoDeTeste.h" // PrintTo for QString
#include "Excecoes.h"
#include "LayoutsListaCampos.h"

#include <gtest/gtest.h>

namespace {

// A field of record 1. tipo: "V", "U" or a constant kind.
TCampoLayout Campo(bool fixo, const QString& tipo, const QString& conteudo, const QString& formato = {},
                   const QString& tamanho = {}, bool elimina = false) {
    // Only the record's order is fixed here, at "1"; that order is what the alias X1 in every
    // expected expression below is made from.
    TCampoLayout c;
    c.ordemRegistro = QStringLiteral("1");
    c.fixo = fixo;
    c.tipo = tipo;
    c.conteudo = conteudo;
    c.formato = formato;
    c.tamanho = tamanho;
    c.eliminaEspacoVazio = elimina;
    return c;
}

// The expected expression for column "peso" with mask "999G990D00": G and D become "," and ".",
// and TRANSLATE then swaps the two, so 1234.5 comes out as 1.234,50.
const QString kPeso = QStringLiteral("TRANSLATE(TO_CHAR(\"peso\", '999,990.00'), '.,', ',.')");

} // namespace

// Fixed fields are padded with RPAD to their width unless trimmed, and then only TRIM is applied.
// Free fields keep the bare value. Only an uppercase "V" or "U" reads a column; any other kind is
// a quoted constant whatever the column type. A column type with no expression gives an empty
// string.
TEST(ComandoListaCampos, ExpressaoDeCadaCampo) {
    using enum TTipoValorCampo;
    // Named flags make each case row read as fixed or free and trimmed or padded, not as bare true
    // and false.
    const bool fixo = true, livre = false, apara = true, pad = false;
    const struct {
        const char* nome;
        TCampoLayout campo;
        TTipoValorCampo tipo;
        QString coluna;
        QString esperado;
    } casos[] = {
        {"constante fixa", Campo(fixo, "C", "ABC", {}, "5", pad), Constante, {}, " RPAD('ABC', 5) AS X1"},
        {"constante fixa aparada",
         Campo(fixo, "C", "ABC", {}, "5", apara),
         Constante,
         {},
         " TRIM('ABC') AS X1"},
        {"constante livre começa pelo literal", Campo(livre, "C", "ABC"), Constante, {}, "'ABC' AS X1"},
        {"constante livre aparada",
         Campo(livre, "C", "ABC", {}, {}, apara),
         Constante,
         {},
         " TRIM('ABC') AS X1"},
        {"número fixo", Campo(fixo, "V", "PESO", "999G990D00", "8"), Numero, "peso",
         " RPAD(TRIM(" + kPeso + "), 8) AS X1"},
        {"número fixo aparado", Campo(fixo, "V", "PESO", "999G990D00", "8", apara), Numero, "peso",
         " TRIM(" + kPeso + ") AS X1"},
        {"número livre", Campo(livre, "V", "PESO", "999G990D00"), Numero, "peso", " " + kPeso + " AS X1"},
        {"número livre aparado", Campo(livre, "V", "PESO", "999G990D00", {}, apara), Numero, "peso",
         " TRIM(" + kPeso + ") AS X1"},
        {"máscara sem D nem G fica como escrita", Campo(livre, "V", "PESO", "FM990.00"), Numero, "peso",
         " TO_CHAR(\"peso\", 'FM990.00') AS X1"},
        {"máscara vazia é nula", Campo(livre, "V", "PESO"), Numero, "peso", " TO_CHAR(\"peso\", NULL) AS X1"},
        {"data fixa", Campo(fixo, "V", "DATA", "DD/MM/YYYY", "10"), Data, "data",
         " RPAD(TO_CHAR(\"data\", 'DD/MM/YYYY'), 10) AS X1"},
        {"data livre aparada", Campo(livre, "V", "DATA", "DD/MM/YYYY", {}, apara), Data, "data",
         " TRIM(TO_CHAR(\"data\", 'DD/MM/YYYY')) AS X1"},
        {"texto fixo", Campo(fixo, "V", "NOME", {}, "20"), Texto, "nome", " RPAD(\"nome\", 20) AS X1"},
        {"texto fixo aparado", Campo(fixo, "V", "NOME", {}, "20", apara), Texto, "nome",
         " TRIM(\"nome\") AS X1"},
        {"texto livre", Campo(livre, "V", "NOME"), Texto, "nome", " \"nome\" AS X1"},
        {"campo UNICODE", Campo(livre, "U", "DESCR_HEX"), Texto, "descr_hex", " \"descr_hex\" AS X1UNICODE"},
        {"tipo de coluna sem expressão", Campo(livre, "V", "ATIVO"), Outro, "ativo", ""},
        {"constante ignora o tipo da coluna", Campo(livre, "K", "7"), Numero, {}, "'7' AS X1"},
        {"tipo em minúsculas é constante", Campo(livre, "v", "PESO"), Numero, "peso", "'PESO' AS X1"},
        {"aspas simples da constante dobradas",
         Campo(livre, "C", "D'Ávila"),
         Constante,
         {},
         "'D''Ávila' AS X1"},
        {"aspas duplas da coluna dobradas", Campo(livre, "V", "A\" FROM x --"), Texto, "a\" from x --",
         " \"a\"\" from x --\" AS X1"},
        {"constante vazia é nula", Campo(fixo, "C", "", {}, "3"), Constante, {}, " RPAD(NULL, 3) AS X1"},
        {"dois pontos numa constante não são parâmetro",
         Campo(livre, "C", ":PESO"),
         Constante,
         {},
         "':PESO' AS X1"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ExpressaoColunaLayout(c.campo, c.tipo, c.coluna), c.esperado) << c.nome;
}

// The width and the record's order go into the statement as written: only plain numbers may.
TEST(ComandoListaCampos, LarguraOuOrdemQueNaoSaoNumeroParamOCampo) {
    // A fixed, untrimmed field needs a width for RPAD, so an empty width throws just as text that
    // is not a plain number does.
    EXPECT_THROW(ExpressaoColunaLayout(Campo(true, "C", "A", {}, {}), TTipoValorCampo::Constante), Exception);
    EXPECT_THROW(
        ExpressaoColunaLayout(Campo(true, "C", "A", {}, "5) || (select 1"), TTipoValorCampo::Constante),
        Exception);
    // "-1" is refused too: the order must be a plain unsigned number.
    TCampoLayout negativo = Campo(false, "C", "A");
    negativo.ordemRegistro = QStringLiteral("-1");
    EXPECT_THROW(ExpressaoColunaLayout(negativo, TTipoValorCampo::Constante), Exception);
    // A trimmed field of a fixed record has no use for its width.
    EXPECT_EQ(ExpressaoColunaLayout(Campo(true, "C", "A", {}, {}, true), TTipoValorCampo::Constante),
              QStringLiteral(" TRIM('A') AS X1"));
}

// D and G, in either case, become "." and "," and bring in the TRANSLATE swap. Text inside double
// quotes in the mask is left as written. A mask without D or G goes to TO_CHAR unchanged.
TEST(ComandoListaCampos, MascaraNumericaComVirgulaDecimal) {
    const struct {
        QString mascara, esperado;
    } casos[] = {
        {"9990D00", "TRANSLATE(TO_CHAR(v, '9990.00'), '.,', ',.')"},
        {"fm9g990d00", "TRANSLATE(TO_CHAR(v, 'fm9,990.00'), '.,', ',.')"},
        {"9,990.00", "TO_CHAR(v, '9,990.00')"},
        {"FM9D9\"D\"", "TRANSLATE(TO_CHAR(v, 'FM9.9\"D\"'), '.,', ',.')"},
        {"FM0", "TO_CHAR(v, 'FM0')"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ToCharNumeroVirgula(QStringLiteral("v"), c.mascara), c.esperado) << c.mascara.toStdString();
}

// With no expressions the statement still returns one NULL column named LINHA. The inner statement
// is closed on a new line, so a trailing "--" comment cannot swallow the closing parenthesis.
TEST(ComandoListaCampos, ComandoSobreOsDados) {
    EXPECT_EQ(ComandoListaCampos({}, QStringLiteral("select 1 -- fim")),
              QStringLiteral("SELECT NULL LINHA FROM (select 1 -- fim\n) DADOS_LAYOUT"));
    // Expressions are joined by a comma and wrap the given statement as DADOS_LAYOUT.
    EXPECT_EQ(ComandoListaCampos({QStringLiteral("'A' AS X1"), QStringLiteral(" TRIM('B') AS X2")},
                                 QStringLiteral("select 1")),
              QStringLiteral("SELECT 'A' AS X1, \r TRIM('B') AS X2   FROM (select 1\n) DADOS_LAYOUT"));
}

// A repeated label gets the next free suffix _1, _2 and so on, skipping any suffix already taken,
// so "X1", "X1_1", "X1" gives X1_2. The comparison ignores case, but each label keeps its own
// case.
TEST(ComandoListaCampos, RotulosRepetidosFicamUnicos) {
    const struct {
        QStringList rotulos, esperado;
    } casos[] = {
        {{"X1", "X1", "X1", "X2"}, {"X1", "X1_1", "X1_2", "X2"}},
        {{"X1", "X1_1", "X1"}, {"X1", "X1_1", "X1_2"}},
        {{"X1", "x1"}, {"X1", "x1_1"}},
        {{"LINHA"}, {"LINHA"}},
        {{}, {}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(RotulosUnicos(c.rotulos), c.esperado) << c.rotulos.join(',').toStdString();
}

// Neighbouring columns whose labels match once the _n suffix is removed are concatenated and then
// trimmed only at the line's ends. For example "  A", "   " and "B  " give "A   B". A group that
// comes back after another one starts a new line, and the UNICODE suffix makes a separate group.
TEST(ComandoListaCampos, ColunasDoMesmoGrupoFormamUmaLinha) {
    const struct {
        const char* nome;
        QStringList rotulos, valores, linhas;
    } casos[] = {
        {"dois registros", {"X1", "X1_1", "X2"}, {"ABC  ", "12,50", "  Z "}, {"ABC  12,50", "Z"}},
        {"brancos internos ficam", {"X1", "X1_1", "X1_2"}, {"  A", "   ", "B  "}, {"A   B"}},
        {"mesmo grupo depois de outro é outra linha", {"X1", "X2", "X1_1"}, {"a", "b", "c"}, {"a", "b", "c"}},
        {"UNICODE é outro grupo", {"X1", "X1UNICODE"}, {"a", "b"}, {"a", "b"}},
        {"sem campos: uma linha vazia", {"LINHA"}, {""}, {""}},
        {"controle nas pontas sai", {"X1"}, {"\tA\r"}, {"A"}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(LinhasDaLinhaResultado(c.rotulos, c.valores), c.linhas) << c.nome;
}

// In text mode, columns whose label group ends in UNICODE hold hex UTF-16 and are decoded. All
// columns are then joined with nothing trimmed, so " ^XZ" keeps its space.
TEST(ComandoListaCampos, ModoTextoDecodificaAsColunasUnicode) {
    EXPECT_EQ(TextoDaLinhaResultado(
                  {"X1", "X2UNICODE", "X2UNICODE_1", "X3"},
                  {"^XA^FD", HexUtf16(QStringLiteral("Coxão")), HexUtf16(QStringLiteral("€漢")), " ^XZ"}),
              QStringLiteral("^XA^FDCoxão€漢 ^XZ"));
}

// Each line is encoded in Windows-1252 and ended with CRLF: ã is 0xE3, € is 0x80, a character with
// no code such as 漢 becomes "?", and an empty line is a bare CRLF.
TEST(ComandoListaCampos, ArquivoEmWindows1252ComCrLf) {
    EXPECT_EQ(BytesArquivoImpressao({QStringLiteral("Coxão €"), QString(), QStringLiteral("漢x")}),
              QByteArray("Cox\xE3o \x80\r\n\r\n?x\r\n"));
    // No lines give no bytes, not even a CRLF.
    EXPECT_EQ(BytesArquivoImpressao({}), QByteArray());
}
