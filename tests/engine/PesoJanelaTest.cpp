// Which frame of a box's weighing window weighs the box: the frames, in the order the scale sent
// them, go through the real parser with a scale's settings, and the window keeps the weight of the
// last frame that counts, or none (the box is then refused as not weighed).
#include "PesoJanela.h"
#include "U_RotinaBalanca.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The plant's usual scale: "S" (stable) or "M" (in motion) at 1, weight at 3, 6 digits, 3 decimals.
void caractereDeEstabilidade(TBalanca& b) {
    b.setPosicaoCaracterEstabilizacao(1);
    b.setCaracterPesoEstavel(QStringLiteral("S"));
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(1);
}

// No stability character: a weight is stable once it came three times in a row.
void leiturasRepetidas(TBalanca& b) {
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(0);
    b.setQuantidadeVerificacoesPeso(2);
}

// The bracketed format: "[20.400]" settled, "[U20.400]" moving, believed on the third equal frame.
void colchetes(TBalanca& b) {
    b.setProtocoloCapturaPeso(2);
    b.setUtilizaEstabilizacaoBalanca(1);
}

struct Caso {
    const char* nome;
    std::function<void(TBalanca&)> configurar;
    bool balancaSemEstabilidade; // the station's setting
    std::vector<const char*> quadros;
    std::optional<double> peso; // none: the box is refused
};

const std::vector<Caso>& casos() {
    static const std::vector<Caso> lista = {
        {"SoQuadrosEmMovimentoRecusam", caractereDeEstabilidade, false, {"M 022900", "M 021000"}, std::nullopt},
        {"EstavelDepoisEmMovimentoFicaOEstavel", caractereDeEstabilidade, false, {"S 020400", "M 022900"}, 20.4},
        {"MovimentoEstavelMovimento", caractereDeEstabilidade, false, {"M 019000", "S 020400", "M 022900"}, 20.4},
        {"OUltimoEstavelVence", caractereDeEstabilidade, false, {"S 020400", "M 022900", "S 020500"}, 20.5},
        {"SinalAntesDoCampoNuncaPositivo", caractereDeEstabilidade, false, {"S-021000"}, std::nullopt},
        {"SinalAntesDoCampoComOMesmoNumero", caractereDeEstabilidade, false, {"S-020400"}, std::nullopt},
        {"NegativoDepoisDoEstavelNaoConta", caractereDeEstabilidade, false, {"S 020400", "S-021000"}, 20.4},
        {"QuadroIlegivelNaoConta", caractereDeEstabilidade, false, {"S 0X2345"}, std::nullopt},
        {"SemQuadros", caractereDeEstabilidade, false, {}, std::nullopt},
        // The station says its scale reports no stability: every readable frame counts, the last winning.
        {"SemEstabilidadeOUltimoVence", caractereDeEstabilidade, true, {"S 020400", "M 022900"}, 22.9},
        {"SemEstabilidadeMovimentoConta", caractereDeEstabilidade, true, {"M 022900"}, 22.9},
        {"SemEstabilidadeNegativoNuncaConta", caractereDeEstabilidade, true, {"M 022900", "S-021000"}, 22.9},
        {"SemEstabilidadeSoNegativoRecusa", caractereDeEstabilidade, true, {"S-021000"}, std::nullopt},
        {"RepetidasAteEstavel", leiturasRepetidas, false, {"  020400", "  020400", "  020400"}, 20.4},
        {"RepetidasSemChegarAEstavel", leiturasRepetidas, false, {"  020400", "  020400", "  022900"}, std::nullopt},
        {"RepetidasSemEstabilidade", leiturasRepetidas, true, {"  020400", "  022900"}, 22.9},
        // Settings that give no stability at all: every readable frame counts, as the station weighed before.
        {"CaractereSemPosicaoTodoQuadroConta",
         [](TBalanca& b) {
             caractereDeEstabilidade(b);
             b.setPosicaoCaracterEstabilizacao(0);
         },
         false,
         {"S 020400", "M 022900"},
         22.9},
        {"TodaLeituraEstavel",
         [](TBalanca& b) {
             caractereDeEstabilidade(b);
             b.setUtilizaProtocoloPrt1(true);
         },
         false,
         {"S 020400", "M 022900"},
         22.9},
        // The bracketed format: a "U" means in motion; a negative weight stays negative and never counts.
        {"ColchetesComU",
         colchetes,
         false,
         {"[20.400]", "[20.400]", "[20.400]", "[U22.900]", "[U22.900]", "[U22.900]"},
         20.4},
        {"ColchetesSoEmMovimento",
         colchetes,
         false,
         {"[U22.900]", "[U22.900]", "[U22.900]"},
         std::nullopt},
        {"ColchetesNegativo",
         colchetes,
         true,
         {"[-20.400]", "[-20.400]", "[-20.400]"},
         std::nullopt},
    };
    return lista;
}

void PrintTo(const Caso& c, std::ostream* os) {
    *os << c.nome;
}

class PesoDaJanela : public ::testing::TestWithParam<Caso> {};

TEST_P(PesoDaJanela, QuadrosEmOrdemDaoOPesoOuARecusa) {
    const Caso& c = GetParam();
    TBalanca balanca;
    c.configurar(balanca);
    TPesoJanela janela(TPesoJanela::SomenteEstavel(balanca, c.balancaSemEstabilidade));
    for (const char* quadro : c.quadros) {
        balanca.processarString(QVariant(QString::fromLatin1(quadro)));
        janela.Considera(balanca);
        // Whatever the frame, a weight the box takes is never below zero.
        if (janela.Peso()) {
            EXPECT_GE(*janela.Peso(), 0.0) << quadro;
        }
    }
    ASSERT_EQ(janela.Peso().has_value(), c.peso.has_value());
    if (c.peso) {
        EXPECT_DOUBLE_EQ(*janela.Peso(), *c.peso);
    }
}

INSTANTIATE_TEST_SUITE_P(TPesoJanela, PesoDaJanela, ::testing::ValuesIn(casos()),
                         [](const auto& info) { return std::string(info.param.nome); });

// A window opened after an earlier box: the parser still shows that box's weight, and a frame it
// cannot read (or a negative one) shows it again. That is never this box's weight.
TEST(TPesoJanela, PesoDaCaixaAnteriorNaoPesaAProxima) {
    TBalanca balanca;
    caractereDeEstabilidade(balanca);
    balanca.processarString(QVariant(QStringLiteral("S 020400")));
    TPesoJanela janela(TPesoJanela::SomenteEstavel(balanca, false));
    for (const char* quadro : {"S 0X2345", "S-020400", "S"}) {
        balanca.processarString(QVariant(QString::fromLatin1(quadro)));
        EXPECT_DOUBLE_EQ(balanca.Peso(), 20.4) << quadro;
        EXPECT_FALSE(janela.Considera(balanca)) << quadro;
    }
    EXPECT_FALSE(janela.Peso().has_value());
}

} // namespace
