// A box's label request kept as bytes comes back as it was built, and bytes of another layout are
// refused rather than misread.
#include "EtiquetaSerializada.h"

#include <gtest/gtest.h>

namespace {

TEtiqueta EtiquetaPreenchida() {
    TEtiqueta e;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = QStringLiteral("00000042001");
    e.pesoLiquido = 25.6;
    e.pesoBruto = 26.15;
    e.tara = 0.55;
    e.dataProducao = 46372.5;
    e.dataValidade = 46462.0;
    e.dataAbate = QVariant(46370.25);
    e.sexo = QVariant();
    e.idLoteEntrada = QVariant(qlonglong(812));
    e.idTabelaPcp = QVariant(QStringLiteral("102"));
    e.idLayoutImpressao = 101;
    e.idLinhaProducao = 2;
    e.portaImpressora = QStringLiteral("127.0.0.1:9100");
    e.codigoSif = QStringLiteral("1234");
    e.OrdemProducaoGenerica = true;
    e.atualizaLoteAbate = 3;
    e.listaLoteAbate = {{QStringLiteral("L1"), TLoteAbate{QVariant(7), QVariant(4)}},
                        {QStringLiteral("L2"), TLoteAbate{QVariant(8), QVariant()}}};
    e.nomeTerminal = QStringLiteral("ORVEL-DEMO");
    e.especieMovimento = QStringLiteral("PRD");
    e.origem = TOrigemEtiqueta{9001, 812, 2};
    return e;
}

TEST(EtiquetaSerializada, VoltaComoFoiMontada) {
    const TEtiqueta e = EtiquetaPreenchida();
    const QByteArray bytes = SerializaEtiqueta(e);
    TEtiqueta lida;
    ASSERT_TRUE(LeEtiquetaSerializada(bytes, lida));
    EXPECT_EQ(lida.numeroCaixa, e.numeroCaixa);
    EXPECT_DOUBLE_EQ(double(lida.pesoLiquido), 25.6);
    EXPECT_DOUBLE_EQ(double(lida.pesoBruto), 26.15);
    EXPECT_DOUBLE_EQ(lida.dataProducao, e.dataProducao);
    EXPECT_EQ(lida.dataAbate, e.dataAbate);
    EXPECT_TRUE(lida.sexo.isNull());
    EXPECT_EQ(lida.idLoteEntrada, e.idLoteEntrada);
    EXPECT_EQ(lida.idTabelaPcp, e.idTabelaPcp);
    EXPECT_EQ(lida.portaImpressora, e.portaImpressora);
    EXPECT_TRUE(lida.OrdemProducaoGenerica);
    EXPECT_EQ(lida.atualizaLoteAbate, 3);
    ASSERT_EQ(lida.listaLoteAbate.size(), 2);
    EXPECT_EQ(lida.listaLoteAbate[1].first, QStringLiteral("L2"));
    EXPECT_EQ(lida.listaLoteAbate[0].second.quantidadePeca, QVariant(4));
    EXPECT_EQ(lida.origem.idProducaoAutomatica, 9001);
    EXPECT_EQ(lida.origem.idLoteEntrada, 812);
    EXPECT_EQ(lida.origem.idLinhaProducao, 2);
    // Every field went both ways in the same order: what was read writes the same bytes.
    EXPECT_EQ(SerializaEtiqueta(lida), bytes);
}

// A label kept by a station of the build before the origin (version 1: the same fields without it,
// last) is still printed when its box comes back; its origin comes from the kept row.
TEST(EtiquetaSerializada, VersaoSemOrigemAindaELida) {
    const TEtiqueta e = EtiquetaPreenchida();
    QByteArray v1 = SerializaEtiqueta(e);
    v1.chop(3 * int(sizeof(double)));
    v1[7] = 1; // the version follows the 4-byte signature
    TEtiqueta lida;
    ASSERT_TRUE(LeEtiquetaSerializada(v1, lida));
    EXPECT_EQ(lida.numeroCaixa, e.numeroCaixa);
    EXPECT_EQ(lida.listaLoteAbate.size(), 2);
    EXPECT_DOUBLE_EQ(lida.qtdeEtiquetaRetorno, e.qtdeEtiquetaRetorno);
    EXPECT_EQ(lida.origem.idProducaoAutomatica, 0);
    EXPECT_EQ(lida.origem.idLoteEntrada, 0);
}

TEST(EtiquetaSerializada, BytesDeOutraVersaoOuIncompletosSaoRecusados) {
    const QByteArray bytes = SerializaEtiqueta(EtiquetaPreenchida());
    QByteArray outraVersao = bytes, versaoZero = bytes;
    outraVersao[7] = char(outraVersao[7] + 1); // the version follows the 4-byte signature
    versaoZero[7] = 0;
    const QList<QByteArray> recusados{QByteArray(), QByteArray("OETQ"), bytes.left(bytes.size() - 3),
                                      bytes + QByteArray(1, '\0'), outraVersao, versaoZero};
    for (const QByteArray& b : recusados) {
        TEtiqueta lida;
        lida.numeroCaixa = QStringLiteral("intacta");
        EXPECT_FALSE(LeEtiquetaSerializada(b, lida)) << b.size();
        EXPECT_EQ(lida.numeroCaixa, QStringLiteral("intacta"));
    }
}

} // namespace
