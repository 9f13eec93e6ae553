// The scale parser over sequences of frames: every step checks weight, stability and whether the
// text was processed, because the parser's memory (previous weight, repeat counters, sequence
// indicator, triple check) is what decides the next result.

#include "U_RotinaBalanca.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Passo {
    const char* texto;
    double peso;
    bool estavel;
    bool processada;
    // Whether the text gave its own weight (PesoLido); checked where given.
    std::optional<bool> lido = std::nullopt;
};

struct Cenario {
    const char* nome;
    std::function<void(TBalanca&)> configurar;
    std::vector<Passo> passos;
};

std::string visivel(const char* texto) {
    std::string r;
    for (const char* c = texto; *c; ++c)
        r += *c == '\r' ? std::string("\\r") : *c == '\n' ? std::string("\\n") : std::string(1, *c);
    return r;
}

// Stability character at 1 ("S" = stable), weight at 3, 6 long, 3 implied decimals.
void posicoesFixas(TBalanca& b) {
    b.setPosicaoCaracterEstabilizacao(1);
    b.setCaracterPesoEstavel(QStringLiteral("S"));
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(1);
}

// Weight from position 1, stability from repeated equal readings.
void porRepeticao(TBalanca& b, std::int16_t verificacoes) {
    b.setPosicaoInicioPeso(1);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(0);
    b.setQuantidadeVerificacoesPeso(verificacoes);
}

const std::vector<Cenario>& cenarios() {
    static const std::vector<Cenario> lista = {
        {"PosicoesFixasComCaracterDeEstabilizacao",
         posicoesFixas,
         {
             {"S 012345", 12.345, true, true, true},
             {"M 012345", 12.345, false, true, true},
             {"S 012400\r\n", 12.4, true, true},
             {"\r\nS 012500", 12.5, true, true}, // positions count without CR/LF
             {"S  1234 ", 1.234, true, true},    // blanks around the digits
             // Unusable fields keep the previous weight; the stability character still decides.
             {"S -01234", 1.234, true, true, false},
             {"M 01A345", 1.234, false, true, false},
             {"S 12 345", 1.234, true, true, false},
             {"S", 1.234, true, true, false},
             {"  012345", 12.345, false, true, true},
         }},
        // The field has no sign: a minus sign in front of it, right before or with blanks between,
        // makes the text unusable instead of a positive weight.
        {"SinalAntesDoCampoNaoDaPesoPositivo",
         posicoesFixas,
         {
             {"S 020400", 20.4, true, true, true},
             {"S-021000", 20.4, true, true, false},
             {"S-020400", 20.4, true, true, false},
             {"M-  2100", 20.4, false, true, false},
             {"- 012345", 20.4, false, true, false},
             {"S 012345", 12.345, true, true, true},
         }},
        {"SeparadoresDoCampoDePeso",
         [](TBalanca& b) {
             posicoesFixas(b);
             b.setTamanhoPeso(7);
         },
         {
             {"S 01234,5", 12.345, true, true},
             {"S 0123.45", 12.345, true, true},
             {"S 01.23,4", 1.234, true, true},
             {"S 1,2,345", 1.234, true, true}, // a second comma
             {"S 1.2.345", 1.234, true, true}, // a second point
         }},
        {"EstabilidadePorLeiturasRepetidas",
         [](TBalanca& b) { porRepeticao(b, 3); },
         {
             {"012345", 12.345, false, true},
             {"012345", 12.345, false, true},
             {"012345", 12.345, false, true},
             {"012345", 12.345, true, true}, // three repeats after the first
             {"012345", 12.345, true, true},
             {"-01234", 12.345, true, true}, // the fallback weight counts as one more repeat
             {"012346", 12.346, false, true},
         }},
        {"SemVerificacoesNuncaEstavel",
         [](TBalanca& b) { porRepeticao(b, 0); },
         {
             {"012345", 12.345, false, true},
             {"012345", 12.345, false, true},
         }},
        {"ProtocoloPrt1SempreEstavel",
         [](TBalanca& b) {
             porRepeticao(b, 0);
             b.setUtilizaProtocoloPrt1(true);
         },
         {
             {"012345", 12.345, true, true},
             {"xxxxxx", 12.345, true, true},
         }},
        {"ModoDeEstabilizacaoDesconhecido",
         [](TBalanca& b) {
             posicoesFixas(b);
             b.setUtilizaEstabilizacaoBalanca(2);
             b.setQuantidadeVerificacoesPeso(1);
         },
         {
             {"S 012345", 12.345, false, true},
             {"S 012345", 12.345, false, true},
         }},
        {"TamanhoDoBuffer",
         [](TBalanca& b) {
             posicoesFixas(b);
             b.setTamanhoPeso(10);
             b.setTamanhoBuffer(10);
         },
         {
             {"S 01234599X", 1234.599, true, true}, // cut to 10: the X never reaches the field
             {"S 0123", 1234.599, true, false, false}, // too short: rejected
             {"M 00001000", 1.0, false, true, true},
             {"S 01", 1.0, false, false},
         }},
        {"IndicadorDeSequenciaDePesagem",
         [](TBalanca& b) {
             b.setFormaEnvioPeso(1);
             b.setPosicaoInicioIndicadorPesagem(1);
             b.setTamanhoPeso(6);
             b.setCasasDecimaisPeso(3);
             b.setUtilizaEstabilizacaoBalanca(1);
         },
         {
             {"7 012345", 0, true, true, true}, // a new indicator starts a weighing at zero
             {"7 012345", 12.345, true, true},
             {"7 012400", 12.4, true, true},
             {"A 012500", 12.5, true, true}, // unreadable indicator: taken as unchanged
             {"12 000100", 0, true, true},
             {"12 0001X0", 12.5, true, true, false}, // unusable: the weight before the new weighing
             {"12 000100", 0.1, true, true},  // the weight follows the longer indicator
         }},
        {"Protocolo2ConfirmacaoTripla",
         [](TBalanca& b) {
             b.setProtocoloCapturaPeso(2);
             b.setUtilizaEstabilizacaoBalanca(1);
         },
         {
             {"[12.345]", 0, true, false, false}, // not believed before the third
             {"[12.345]", 0, true, false, false},
             {"[12.345]", 12.345, true, true, true},
             {"[U12.345]", 12.345, false, true, true},
             {"[12.3.45]", 12.345, true, false, false},
             {"[[12.3]", 12.345, true, false},
             {"[1U2.3]", 12.345, true, false},
             {"[-0.005]", 12.345, true, false},
             {"[-0.005]", 12.345, true, false},
             {"[-0.005]\r\n", -0.005, true, true},
             // A rejected text between readings does not break the count of three.
             {"[5.000]", -0.005, true, false},
             {"[5.0.00]", -0.005, true, false},
             {"[5.000]", -0.005, true, false},
             {"[5.000]", 5.0, true, true},
         }},
        {"Protocolo2PorLeiturasRepetidas",
         [](TBalanca& b) {
             b.setProtocoloCapturaPeso(2);
             b.setQuantidadeVerificacoesPeso(2);
         },
         {
             {"[1.000]", 0, false, false},
             {"[1.000]", 0, false, false},
             {"[1.000]", 1, false, true},
             {"[1.000]", 1, false, true},
             {"[1.000]", 1, false, true},
             {"[1.000]", 1, true, true},
         }},
        {"Protocolo2ColchetesVazios",
         [](TBalanca& b) {
             b.setProtocoloCapturaPeso(2);
             b.setUtilizaEstabilizacaoBalanca(1);
         },
         {
             {"[]", 0, false, false},
         }},
        {"SemConfiguracaoMostraZero", [](TBalanca&) {}, {{"S 012345", 0, false, true}}},
    };
    return lista;
}

// Test names and failure messages show the scenario's name, not its bytes.
void PrintTo(const Cenario& c, std::ostream* os) {
    *os << c.nome;
}

class SequenciaDeLeituras : public ::testing::TestWithParam<Cenario> {};

TEST_P(SequenciaDeLeituras, PesoEstabilidadeProcessamento) {
    TBalanca balanca;
    GetParam().configurar(balanca);
    int n = 0;
    for (const Passo& p : GetParam().passos) {
        SCOPED_TRACE("passo " + std::to_string(++n) + " \"" + visivel(p.texto) + "\"");
        balanca.processarString(QVariant(QString::fromLatin1(p.texto)));
        EXPECT_DOUBLE_EQ(balanca.Peso(), p.peso);
        EXPECT_EQ(balanca.PesoEstavel(), p.estavel);
        EXPECT_EQ(balanca.StringProcessada(), p.processada);
        if (p.lido)
            EXPECT_EQ(balanca.PesoLido(), *p.lido);
    }
}

INSTANTIATE_TEST_SUITE_P(TBalanca, SequenciaDeLeituras, ::testing::ValuesIn(cenarios()),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(TBalanca, IndicadorDeSequenciaMoveOInicioDoPeso) {
    TBalanca b;
    b.setFormaEnvioPeso(1);
    b.setPosicaoInicioIndicadorPesagem(2);
    b.processarString(QVariant(QStringLiteral("#123 004560")));
    EXPECT_EQ(b.TamanhoIndicadorPesagem(), 4); // "123" and its closing blank
    EXPECT_EQ(b.PosicaoInicioPeso(), 6);
    b.processarString(QVariant(QStringLiteral("#12345")));
    EXPECT_EQ(b.TamanhoIndicadorPesagem(), 0); // no blank: no indicator
    EXPECT_EQ(b.PosicaoInicioPeso(), 2);
}

// Whether PesoEstavel can tell a settled weight from a moving one with the settings of each case.
TEST(TBalanca, IndicaEstabilidadeSegundoAsConfiguracoes) {
    struct Caso {
        const char* nome;
        std::function<void(TBalanca&)> configurar;
        bool indica;
    };
    const Caso casos[] = {
        {"caractere de estabilidade", posicoesFixas, true},
        {"caractere sem posicao", [](TBalanca& b) { posicoesFixas(b); b.setPosicaoCaracterEstabilizacao(0); }, false},
        {"posicao sem caractere", [](TBalanca& b) { posicoesFixas(b); b.setCaracterPesoEstavel(QString()); }, false},
        {"leituras repetidas", [](TBalanca& b) { porRepeticao(b, 3); }, true},
        {"repeticao sem verificacoes", [](TBalanca& b) { porRepeticao(b, 0); }, false},
        {"modo desconhecido", [](TBalanca& b) { posicoesFixas(b); b.setUtilizaEstabilizacaoBalanca(2); }, false},
        {"toda leitura estavel", [](TBalanca& b) { posicoesFixas(b); b.setUtilizaProtocoloPrt1(true); }, false},
        {"indicador de sequencia", [](TBalanca& b) { posicoesFixas(b); b.setFormaEnvioPeso(1); }, false},
        {"colchetes com U", [](TBalanca& b) { b.setProtocoloCapturaPeso(2); b.setUtilizaEstabilizacaoBalanca(1); }, true},
        {"colchetes por repeticao", [](TBalanca& b) { b.setProtocoloCapturaPeso(2); b.setQuantidadeVerificacoesPeso(2); }, true},
        {"colchetes nunca estaveis", [](TBalanca& b) { b.setProtocoloCapturaPeso(2); }, false},
        {"colchetes ignoram toda leitura estavel",
         [](TBalanca& b) {
             b.setProtocoloCapturaPeso(2);
             b.setUtilizaEstabilizacaoBalanca(1);
             b.setUtilizaProtocoloPrt1(true);
         },
         true},
        {"sem configuracao", [](TBalanca&) {}, false},
    };
    for (const Caso& c : casos) {
        TBalanca b;
        c.configurar(b);
        EXPECT_EQ(b.IndicaEstabilidade(), c.indica) << c.nome;
    }
}

// geraStringLeitura: each step feeds a fragment and expects either no new result (nullopt) or the
// given text. The start character is STX (2); "f" stands for it in the tables.
struct PassoTcp {
    QString fragmento;
    std::optional<QString> esperado;
};

QString stx(QString s) {
    return s.replace(QLatin1Char('f'), QChar(2));
}
QString repete(char c, int n) {
    return QString(n, QLatin1Char(c));
}

void executa(TBalanca& b, const std::vector<PassoTcp>& passos) {
    int n = 0;
    for (const auto& p : passos) {
        SCOPED_TRACE("fragmento " + std::to_string(++n));
        const auto r = b.geraStringLeitura(p.fragmento);
        ASSERT_EQ(r.has_value(), p.esperado.has_value());
        if (r) {
            EXPECT_EQ(r->toStdString(), p.esperado->toStdString());
        }
    }
}

TEST(TBalanca, GeraStringLeituraMontaQuadros) {
    TBalanca b;
    b.setCaracterInicioString(2);
    const QString a25 = repete('a', 25), b25 = repete('b', 25);
    executa(b, {
                   {stx("f") + a25 + "12345", a25},         // 25 after the start, 5 left over
                   {repete('x', 20), QString()},            // 5 + 20 reach 25: no start character
                   {stx("f") + repete('c', 10), QString()}, // begun, not finished: kept from its start
                   {repete('c', 15), repete('c', 25)},
                   {stx("zzf") + a25 + stx("f") + b25, a25}, // one frame per call, garbage before dropped
                   {QString(), b25},
                   {stx("f1234"), std::nullopt}, // too little text yet: caller keeps its previous text
                   {repete('5', 21), QString("1234") + repete('5', 21)},
               });
}

TEST(TBalanca, GeraStringLeituraUsaOTamanhoDoBuffer) {
    TBalanca b;
    b.setCaracterInicioString('#');
    b.setTamanhoBuffer(5);
    executa(b, {
                   {"#12", std::nullopt},
                   {"345#6", "12345"},
                   {"7890", "67890"},
               });
}

// A new weighing drops the frame the scale began before it: the rest of that frame completes nothing.
TEST(TBalanca, DescartaFragmentosNaoCompletaOQuadroComecado) {
    TBalanca b;
    b.setCaracterInicioString('#');
    b.setTamanhoBuffer(5);
    executa(b, {{"#12", std::nullopt}});
    b.DescartaFragmentos();
    executa(b, {
                   {"345", std::nullopt},
                   {"#6789", QString()},
                   {"0", "67890"},
               });
}

TEST(TBalanca, GeraStringLeituraGuardaSoOsUltimos200) {
    // 301 characters without the start character: only the last 200 stay, i.e. from the "d" on.
    TBalanca b;
    b.setCaracterInicioString(2);
    executa(b, {
                   {repete('b', 100), QString()},
                   {"cd" + repete('b', 98), QString()},
                   {repete('b', 101), QString()},
               });
    b.setCaracterInicioString('c');
    executa(b, {{QString(), QString()}}); // the "c" was dropped
    b.setCaracterInicioString('d');
    executa(b, {{QString(), repete('b', 25)}}); // the "d" was kept
}

} // namespace
