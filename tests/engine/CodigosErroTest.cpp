// The engine's error texts and the pure reading functions: what the grid, the report and the line
// equipment depend on, character for character.
#include "CodigosErro.h"
#include "Excecoes.h"
#include "LeituraEquipamento.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

TEST(CodigosErro, TrintaESeisTextosComCodigoUnicoEmOrdem) {
    const QStringList& lista = CodigosErro();
    ASSERT_EQ(lista.size(), 36);
    // The pattern is static, so it is compiled once for all 36 texts. The final \S rejects a code
    // followed by an empty description, such as "ERROR_0001: ".
    static const QRegularExpression formato(QStringLiteral("^ERROR_(\\d{4}): \\S"));
    QStringList codigos;
    for (const QString& t : lista) {
        const auto m = formato.match(t);
        ASSERT_TRUE(m.hasMatch()) << t.toStdString();
        codigos << m.captured(1);
    }
    // Sorting and de-duplicating a copy, then comparing it with the original, checks order and
    // uniqueness in one step. "0002, 0001" would come back reordered, and "0001, 0001" would lose
    // an entry. Because every code has four digits, sorting as text gives the numeric order.
    QStringList ordenados = codigos;
    ordenados.sort();
    ordenados.removeDuplicates();
    EXPECT_EQ(codigos, ordenados);
    // Together with the sort check, the two ends fix the range to run from 0001 up to the general
    // error 9999.
    EXPECT_EQ(codigos.first(), QStringLiteral("0001"));
    EXPECT_EQ(codigos.last(), QStringLiteral("9999"));
}

TEST(CodigosErro, TextosQueOutrasPartesComparam) {
    // The rejected-box row and the grid compare these exactly; accents are part of the text.
    EXPECT_EQ(ERROR_0004, QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)"));
    EXPECT_EQ(ERROR_0019,
              QStringLiteral("ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos."));
    EXPECT_EQ(ERROR_0026, QStringLiteral("ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma"));
    EXPECT_EQ(ERROR_9999, QStringLiteral("ERROR_9999: Erro geral"));
}

TEST(CodigosErro, Erro0022NomeiaAOrdemEORestanteComMilharEDuasCasas) {
    // 1234.5 is written as "1.234,50": a point groups the thousands, a comma marks the decimals,
    // and there are always two decimal places.
    EXPECT_EQ(MontaErro0022(QStringLiteral("4711"), 1234.5),
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 4711 ), falta pesar 1.234,50 Kg, é necessário "
                             "concluir a mesma!"));
    // 0.004 rounds to "0,00", so a remainder this small still produces the message, showing zero
    // kilos.
    EXPECT_EQ(MontaErro0022(QStringLiteral("7"), 0.004),
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 7 ), falta pesar 0,00 Kg, é necessário "
                             "concluir a mesma!"));
}

TEST(LeituraEquipamento, CompletaZerosEsquerda) {
    // The text is padded on the left up to the width. An empty text becomes all zeros, and a text
    // longer than the width comes back whole, not cut.
    EXPECT_EQ(CompletaZerosEsquerda(QStringLiteral("1005"), 10), QStringLiteral("0000001005"));
    EXPECT_EQ(CompletaZerosEsquerda(QString(), 3), QStringLiteral("000"));
    EXPECT_EQ(CompletaZerosEsquerda(QStringLiteral("12345"), 3), QStringLiteral("12345"));
}

TEST(LeituraEquipamento, MilissegundosDoDia) {
    EXPECT_EQ(MilissegundosDoDia(DateTimeFromQt(QDateTime(QDate(2024, 3, 1), QTime(0, 0)))), 0);
    // 13:02:03.045 traces to 46,800,000 + 120,000 + 3,000 + 45 = 46,923,045 ms. The last case,
    // 86,399,999, is one less than the 86,400,000 ms in a day.
    EXPECT_EQ(MilissegundosDoDia(DateTimeFromQt(QDateTime(QDate(2024, 3, 1), QTime(13, 2, 3, 45)))),
              13 * 3600000 + 2 * 60000 + 3000 + 45);
    EXPECT_EQ(MilissegundosDoDia(DateTimeFromQt(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59, 999)))), 86399999);
}

TEST(LeituraEquipamento, DecompoeLeituraNasPosicoesFixas) {
    // Traced on this reading: characters 0–8 "000001001" give the product "1001" without its
    // leading zeros. Characters 9–18 give the box number, 19 the temperature and 20 the line type.
    // Characters 21–23 "010" give "10" pieces. What follows "%" is the weight, without the "g".
    const TCamposLeitura c = DecompoeLeitura(QStringLiteral("0000010010000001005R1010%12345g"));
    EXPECT_EQ(c.FCodigoProduto, QStringLiteral("1001"));
    EXPECT_EQ(c.FNumeroCaixa, QStringLiteral("0000001005"));
    EXPECT_EQ(c.FTemperatura, QStringLiteral("R"));
    EXPECT_EQ(c.FTipoLinha, QStringLiteral("1"));
    EXPECT_EQ(c.FPecas, QStringLiteral("10"));
    EXPECT_EQ(c.FPeso, QStringLiteral("12345"));
    // Only the first "g" goes; a short reading leaves the missing fields empty.
    EXPECT_EQ(DecompoeLeitura(QStringLiteral("0000010010000001005R1010%1g2g")).FPeso, QStringLiteral("12g"));
    const TCamposLeitura curta = DecompoeLeitura(QStringLiteral("000001001"));
    EXPECT_TRUE(curta.FNumeroCaixa.isEmpty());
    EXPECT_TRUE(curta.FPeso.isEmpty());
    // A product field that is not a number throws EConvertError instead of returning empty fields.
    EXPECT_THROW(DecompoeLeitura(QStringLiteral("ABCDEFGHI0000001005R1010%1g")), EConvertError);
}

TEST(LeituraEquipamento, PalavrasDeErroDosControladores) {
    struct Caso {
        QString esteira, texto, erro;
    } casos[] = {
        {EsteiraTorfresma, QStringLiteral("ERRO1"), ERROR_0024},
        {EsteiraTorfresma, QStringLiteral("ERRO2"), ERROR_0025},
        {EsteiraTorfresma, QStringLiteral("xERRO3x"), ERROR_0026},
        {EsteiraTorfresma, QStringLiteral("ERRO4"), ERROR_0027},
        {EsteiraTorfresma, QStringLiteral("ERRO2 ERRO1"), ERROR_0024}, // ERRO1 is tested first
        {EsteiraTorfresma, QStringLiteral("NO READ"), QString()},
        {EsteiraWRAutomacao, QStringLiteral("NO READ"), ERROR_0028},
        {EsteiraWRAutomacao, QStringLiteral("ERRO1"), QString()},
        {EsteiraAplipack, QStringLiteral("ERRO1"), QString()},
    };
    // An empty expected text means that line's controller has no error word for that input.
    // "ERRO1".."ERRO4" are found anywhere in the text, and "NO READ" counts only for WR Automação.
    for (const Caso& c : casos)
        EXPECT_EQ(ErroControlador(c.esteira, c.texto), c.erro) << c.esteira.toStdString() << " " << c.texto.toStdString();
}

TEST(LeituraEquipamento, MensagemAplipackReconstruida) {
    // "01" | id (7) | ";" | product (6) | pieces (3) | ";" | weight (5)
    const TMensagemAplipack m = DecompoeAplipack(QStringLiteral("01PE01004;002001012;0.672"));
    EXPECT_EQ(m.alfa, QStringLiteral("PE01004"));
    EXPECT_EQ(m.gramas, QStringLiteral("672"));
    // The product "002001" is padded to nine characters. The box number comes from the second
    // argument, padded to ten, not from the message's id. The pieces "012" and the grams "672"
    // fill the rest of the fixed layout.
    EXPECT_EQ(LeituraAplipack(m, QStringLiteral("1004")), QStringLiteral("0000020010000001004R1012%672g"));
    // The kilos are turned into grams with three decimal places, so 12.34 becomes 12340, and 0.672
    // becomes 672 once the leading zeros are dropped.
    EXPECT_EQ(DecompoeAplipack(QStringLiteral("01PE01004;002001012;12.34")).gramas, QStringLiteral("12340"));
    EXPECT_TRUE(DecompoeAplipack(QStringLiteral("01PE01004;002001012;")).gramas.isEmpty());
}

// A weight or a product that is no number leaves no grams and says so: the engine refuses the box
// instead of failing on the conversion.
TEST(LeituraEquipamento, MensagemAplipackComCamposQueNaoSaoNumero) {
    struct Caso {
        QString mensagem;
        QString gramas;
        bool pesoInvalido, produtoInvalido;
    } casos[] = {
        {QStringLiteral("01PE01004;002001012;0.672"), QStringLiteral("672"), false, false},
        {QStringLiteral("01PE01004;002001012;     "), QString(), false, false},
        {QStringLiteral("01PE01004;002001012;ab.cd"), QString(), true, false},
        {QStringLiteral("01PE01004;002001012;0,6x2"), QString(), true, false},
        // The point becomes the module's decimal comma, so a comma reads the same.
        {QStringLiteral("01PE01004;002001012;0,672"), QStringLiteral("672"), false, false},
        {QStringLiteral("01PE01004;00A001012;0.672"), QStringLiteral("672"), false, true},
        {QStringLiteral("01PE01004;      012;0.672"), QStringLiteral("672"), false, false},
    };
    for (const Caso& c : casos) {
        // Each failure names the message that produced it, since all the cases share one loop.
        SCOPED_TRACE(c.mensagem.toStdString());
        // A blank weight leaves no grams without being flagged. Letters in the weight or the
        // product set the matching flag, and a bad product still yields grams.
        const TMensagemAplipack m = DecompoeAplipack(c.mensagem);
        EXPECT_EQ(m.gramas, c.gramas);
        EXPECT_EQ(m.pesoInvalido, c.pesoInvalido);
        EXPECT_EQ(m.produtoInvalido, c.produtoInvalido);
    }
}

TEST(LeituraEquipamento, FormaDeLeituraDoControlador) {
    // Only the shape is judged: a "%" and a final "g". Fields holding letters or an empty weight
    // still pass, and those are refused later by validation.
    const std::pair<QString, bool> casos[] = {
        {QStringLiteral("0000010020000001002R1008%25000g"), true},
        {QStringLiteral("0000010020000001002R1008%g"), true}, // no weight: validation refuses it (ERROR_0002)
        {QStringLiteral("abcdefghi0000001002R10ab%25000g"), true}, // fields: validation's
        {QStringLiteral("0000010020000001002R1008%25000"), false},
        {QStringLiteral("0000010020000001002R1008g"), false},
        {QStringLiteral("hello"), false},
        {QString(300, QLatin1Char('A')) + QStringLiteral("\u2026"), false},
        {QString(), false},
    };
    for (const auto& [texto, forma] : casos)
        EXPECT_EQ(FormaDeLeitura(texto), forma) << texto.toStdString();
}

TEST(LeituraEquipamento, GramasETextoLimitado) {
    // The weight has a comma and three decimal places: "0,6" pads to "600". Stray characters or an
    // empty text give no value at all, not an empty string.
    EXPECT_EQ(GramasDoPeso(QStringLiteral("12,345")), QStringLiteral("12345"));
    EXPECT_EQ(GramasDoPeso(QStringLiteral("0,6")), QStringLiteral("600"));
    EXPECT_FALSE(GramasDoPeso(QStringLiteral("0,6x2")).has_value());
    EXPECT_FALSE(GramasDoPeso(QString()).has_value());
    EXPECT_EQ(TextoLimitado(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(TextoLimitado(QStringLiteral("abcd"), 3), QStringLiteral("abc\u2026"));
    // With no limit given, the cut keeps 256 characters and appends "…", so a megabyte of text
    // comes back as 257 characters.
    EXPECT_EQ(TextoLimitado(QString(1 << 20, QLatin1Char('A'))).size(), 257);
}

TEST(LeituraEquipamento, TextoDosCodigosDoCLP) {
    // Each entry is a decimal character code ("65" is "A"). Empty entries are skipped, and a code
    // that is not a number makes the whole result empty.
    EXPECT_EQ(TextoDosCodigos({QStringLiteral("65"), QString(), QStringLiteral("66")}), QStringLiteral("AB"));
    // The PLC pads with 0: the text ends there, whatever follows.
    EXPECT_EQ(TextoDosCodigos({QStringLiteral("49"), QStringLiteral("0"), QStringLiteral("50")}), QStringLiteral("1"));
    EXPECT_EQ(TextoDosCodigos({QStringLiteral("0")}), QString());
    EXPECT_FALSE(TextoDosCodigos({QStringLiteral("49"), QStringLiteral("x")}).has_value());
}

TEST(LeituraEquipamento, RespostasNaPaginaDeCodigoWindows) {
    EXPECT_EQ(BytesWindows1252(QStringLiteral("200: Transação OK")), QByteArray("200: Transa\xE7\xE3o OK"));
    // Characters with a single byte in the Windows page map to that byte. A character with no such
    // byte, such as the last one here, becomes "?".
    EXPECT_EQ(BytesWindows1252(QStringLiteral("a\u20ACb\u2013c\u4E2D")), QByteArray("a\x80" "b\x96" "c?"));
}
