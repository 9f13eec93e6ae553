// The ZPL host status as printers send it: which flags the station reads from which field, the
// reasons in the operator's words, and answers that are partial, framed oddly or no status at all.

#include "StatusImpressoraZpl.h"

#include <gtest/gtest.h>

namespace {

// An answer built field by field, as a printer manual lists them.
QByteArray Resposta(const char* s1, const char* s2, const char* s3 = "1234,0") {
    // Each of the three strings is wrapped in STX (0x02) and ETX (0x03) and followed by CR LF, so
    // a test can cut the answer at either byte to get a partial read; the third string has a
    // default that no test here inspects.
    return QByteArray("\x02") + s1 + "\x03\r\n\x02" + s2 + "\x03\r\n\x02" + s3 + "\x03\r\n";
}

} // namespace

// Read off the rows: the second and third fields of string 1 are paper out and pause, and the
// third and fourth fields of string 2 are head open and ribbon out. Pause sets its flag but
// neither refuses the label nor gives a reason. With several faults, one sentence names them in
// the order paper, ribbon, head.
TEST(StatusImpressoraZpl, CadaBandeiraDoSeuCampo) {
    const struct {
        const char* nome;
        QByteArray resposta;
        bool papel, pausa, cabeca, ribbon, recusa;
        QString motivo;
    } casos[] = {
        {"pronta", Resposta("030,0,0,1245,000,0,0,0,000,0,0,0", "001,0,0,0,1,2,6,0,00000000,1,000"), false,
         false, false, false, false, QString()},
        {"sem papel", Resposta("030,1,0,1245,000,0,0,0,000,0,0,0", "001,0,0,0,1,2,6,0,00000000,1,000"), true,
         false, false, false, true, QStringLiteral("Impressora sem papel.")},
        {"em pausa", Resposta("030,0,1,1245,000,0,0,0,000,0,0,0", "001,0,0,0,1,2,6,0,00000000,1,000"), false,
         true, false, false, false, QString()},
        {"cabeça aberta", Resposta("030,0,0,1245,000,0,0,0,000,0,0,0", "001,0,1,0,1,2,6,0,00000000,1,000"),
         false, false, true, false, true, QStringLiteral("Impressora com a cabeça de impressão aberta.")},
        {"sem ribbon", Resposta("030,0,0,1245,000,0,0,0,000,0,0,0", "001,0,0,1,1,2,6,0,00000000,1,000"),
         false, false, false, true, true, QStringLiteral("Impressora sem ribbon.")},
        // The unused field n of string 2 set: no flag the station reads.
        {"campo n", Resposta("030,0,0,1245,000,0,0,0,000,0,0,0", "001,1,0,0,1,2,6,0,00000000,1,000"), false,
         false, false, false, false, QString()},
        {"tudo", Resposta("030,1,1,1245,000,0,0,0,000,0,0,0", "001,0,1,1,1,2,6,0,00000000,1,000"), true, true,
         true, true, true,
         QStringLiteral("Impressora sem papel, sem ribbon e com a cabeça de impressão aberta.")},
    };
    // SCOPED_TRACE puts the row's name on every failure raised inside this iteration.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TStatusImpressoraZpl s;
        // If any row does not decode as complete, the ASSERT ends the whole test, so the rows
        // after it are not checked.
        ASSERT_EQ(DecodificaStatusZpl(c.resposta, s), TResultadoStatusZpl::Completo);
        EXPECT_EQ(s.papelAcabou, c.papel);
        EXPECT_EQ(s.pausada, c.pausa);
        EXPECT_EQ(s.cabecaAberta, c.cabeca);
        EXPECT_EQ(s.ribbonAcabou, c.ribbon);
        EXPECT_EQ(s.RecusaEtiqueta(), c.recusa);
        EXPECT_EQ(s.MotivoRecusa(), c.motivo);
    }
}

// Positions traced from the answer: field 5 of string 1, "003", gives 3 formats in the buffer;
// field 6 gives the full buffer; field 11 gives low temperature. Field 9 of string 2, "00000007",
// gives 7 labels remaining.
TEST(StatusImpressoraZpl, ContadoresETemperaturas) {
    TStatusImpressoraZpl s;
    ASSERT_EQ(DecodificaStatusZpl(
                  Resposta("094,0,0,0812,003,1,0,0,000,0,1,0", "001,0,0,0,1,2,6,0,00000007,1,000"), s),
              TResultadoStatusZpl::Completo);
    EXPECT_EQ(s.formatosNoBuffer, 3);
    EXPECT_TRUE(s.bufferCheio);
    EXPECT_TRUE(s.temperaturaBaixa);
    EXPECT_FALSE(s.temperaturaAlta);
    EXPECT_EQ(s.etiquetasRestantes, 7);
    // None of them keeps a label from printing.
    EXPECT_FALSE(s.RecusaEtiqueta());
}

// All 16 combinations of the four flags, with each bit of i driving one; for example, i = 5 sets
// paper out and head open. The label count also takes i, so a swapped field shows up as a wrong
// number.
TEST(StatusImpressoraZpl, RespostaDoSimuladorIdaEVolta) {
    for (int i = 0; i < 16; ++i) {
        TStatusImpressoraZpl e;
        e.papelAcabou = i & 1;
        e.pausada = i & 2;
        e.cabecaAberta = i & 4;
        e.ribbonAcabou = i & 8;
        e.etiquetasRestantes = i;
        TStatusImpressoraZpl s;
        ASSERT_EQ(DecodificaStatusZpl(RespostaStatusZpl(e), s), TResultadoStatusZpl::Completo) << i;
        EXPECT_EQ(s.papelAcabou, e.papelAcabou) << i;
        EXPECT_EQ(s.pausada, e.pausada) << i;
        EXPECT_EQ(s.cabecaAberta, e.cabecaAberta) << i;
        EXPECT_EQ(s.ribbonAcabou, e.ribbonAcabou) << i;
        EXPECT_EQ(s.etiquetasRestantes, i);
    }
}

TEST(StatusImpressoraZpl, RespostasIncompletasOuQueNaoSaoStatus) {
    const QByteArray completa =
        Resposta("030,1,0,1245,000,0,0,0,000,0,0,0", "001,0,0,0,1,2,6,0,00000000,1,000");
    // Incomplete means the answer may still be arriving: it is empty, or the third frame is
    // missing, or that frame is started but not closed. Echoed command text before the first STX
    // is skipped. Too few fields, a flag other than 0 or 1, or words in place of numbers are
    // invalid.
    const struct {
        const char* nome;
        QByteArray resposta;
        TResultadoStatusZpl resultado;
    } casos[] = {
        {"vazia", QByteArray(), TResultadoStatusZpl::Incompleto},
        {"sem o terceiro texto", completa.left(completa.lastIndexOf('\x02')),
         TResultadoStatusZpl::Incompleto},
        {"terceiro sem ETX", completa.left(completa.lastIndexOf('\x03')), TResultadoStatusZpl::Incompleto},
        {"eco antes do STX", QByteArray("~HS\r\n") + completa, TResultadoStatusZpl::Completo},
        {"poucos campos", Resposta("030,1,0", "001,0,0,0"), TResultadoStatusZpl::Invalido},
        {"bandeira que não é 0 nem 1",
         Resposta("030,2,0,1245,000,0,0,0,000,0,0,0", "001,0,0,0,1,2,6,0,00000000,1,000"),
         TResultadoStatusZpl::Invalido},
        {"texto qualquer", Resposta("PRINTER READY", "OK", "OK"), TResultadoStatusZpl::Invalido},
    };
    for (const auto& c : casos) {
        TStatusImpressoraZpl s;
        s.pausada = true; // untouched unless the answer is complete
        EXPECT_EQ(DecodificaStatusZpl(c.resposta, s), c.resultado) << c.nome;
        // The only complete row is the echo case, whose first string has paper out set, so a true
        // papelAcabou shows that the decode wrote into s.
        if (c.resultado != TResultadoStatusZpl::Completo)
            EXPECT_TRUE(s.pausada) << c.nome;
        else
            EXPECT_TRUE(s.papelAcabou) << c.nome;
    }
}
