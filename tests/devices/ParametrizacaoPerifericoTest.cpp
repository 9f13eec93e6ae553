#include "ParametrizacaoPeriferico.h"

#include <gtest/gtest.h>

// The enumerations are stored and compared as one byte, in this order.
static_assert(sizeof(TParidadePeriferico) == 1 && sizeof(TControleFluxo) == 1);
static_assert(ppNenhum == 0 && ppPar == 1 && ppImpar == 2 && ppMarca == 3 && ppEspaco == 4);
static_assert(cfNenhum == 0 && cfHardware == 1 && cfSoftware == 2);

// Before any station row is read: not configured, stability from the stability character (the
// only non-zero defaults), no parity, no flow control, both keys the number 0.
TEST(TParametrizacaoPeriferico, ValoresAntesDeLerAEstacao) {
    const TParametrizacaoPeriferico p;
    EXPECT_FALSE(p.Parametrizado);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_EQ(p.TamanhoBuffer, 0);
    EXPECT_TRUE(p.CaracterEstab.isEmpty());
    EXPECT_EQ(p.BitsParada, 0.0);
    EXPECT_FALSE(p.BalancaSemEstabilidade);
    for (auto paridade :
         {p.Paridade, p.ParidadeLeitor, p.ParidadeLeitor2, p.ParidadeLeitorPH, p.EquipClasParidade})
        EXPECT_EQ(paridade, ppNenhum);
    for (auto fluxo : {p.ControleFluxo, p.ControleFluxoLeitor, p.ControleFluxoLeitor2,
                       p.ControleFluxoLeitorPH, p.EquipClasControleFluxo})
        EXPECT_EQ(fluxo, cfNenhum);
    for (const QVariant& chave : {p.id_parametro_balanca_item, p.id_parametro_balanca}) {
        EXPECT_EQ(chave.typeId(), QMetaType::Double);
        EXPECT_EQ(chave.toDouble(), 0.0);
    }
}
