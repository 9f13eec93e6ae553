// The label record of a registered box: what the label job is given, from what the box's steps
// decided (the fields the label prints, the movement rules, the expiry and the tare's rounding).
#include "CaixaDeTeste.h"

#include "EtiquetaCaixa.h"
#include "U_GeraEtiquetaProducao.h"

#include <QDate>

namespace {

// Fixture whose single helper builds, in the database, the box that every test below turns into a
// label record.
class EtiquetaDaCaixa : public CaixasDaPlanta {
protected:
    // A good domestic box of line 5, registered (order 105, item 1051, 20 kg net, 10 pieces).
    TCaixaProducao Registrada() {
        TProducaoAutomatica producaoAutomatica;
        // The registration step writes into this record, so it lives only as long as the helper.
        TRegistroCaixa registro(Contexto, *Linha, *Validacao, producaoAutomatica);
        // The reading's weight is in grams: 20600 read minus the 0.600 tare checked below gives
        // the 20.000 net.
        TCaixaProducao c = Valida(Leitura(1001, 50001, 10, 20600));
        // An empty vERRO means validation accepted the box; a refused box would reach the label
        // steps with its error set.
        EXPECT_EQ(c.vERRO, QString());
        TTransacao t;
        // The pre-label lock, the lot and the registration run inside one transaction, in this
        // order. Only after the commit are the rows visible to the label queries.
        registro.TravaPreEtiqueta(c);
        Lote->Executa(c);
        registro.Executa(c);
        t.Commit();
        return c;
    }
};

TEST_F(EtiquetaDaCaixa, RegistroDaEtiquetaComOQueACaixaDecidiu) {
    const TCaixaProducao c = Registrada();
    TEtiquetaCaixa etiqueta(Contexto, *Linha, *Validacao);
    // Asks for one label (qtdEtiquetas below), numbered as the box itself.
    const TEtiqueta e = etiqueta.MontaEtiqueta(c, 1, c.numeroCaixa);
    EXPECT_FALSE(e.geraLoteEntrada); // registered by the engine already
    EXPECT_FALSE(e.validaTesteira);
    EXPECT_TRUE(e.imprimeTesteira);
    EXPECT_EQ(e.qtdEtiquetas, 1);
    EXPECT_EQ(e.numeroCaixa, c.numeroCaixa);
    EXPECT_FALSE(e.validaPeso || e.validaPesoMinimoMaximo || e.validaQtdMinima || e.validaQtdMaxima || e.validaTara);
    EXPECT_TRUE(e.imprimeCodigoFabricaCodBar); // company 1 prints the factory code
    EXPECT_EQ(e.codigoFabricaCodBar, QStringLiteral("1"));
    EXPECT_EQ(DateTimeToQt(e.dataProducao).date(), QDate::currentDate());
    EXPECT_EQ(e.dataImpressa, c.p_data);
    EXPECT_EQ(double(e.pesoLiquido), 20.0);
    EXPECT_EQ(double(e.pesoBruto), 20.0); // no plastic wrap: nothing added
    // The total tare is the sum of its parts: 0.5 for the box plus 0.1 for the packaging.
    EXPECT_NEAR(double(e.tara), 0.6, 1e-9);
    EXPECT_NEAR(double(e.taraCaixa), 0.5, 1e-9);
    EXPECT_NEAR(double(e.taraEmbalagem), 0.1, 1e-9);
    EXPECT_EQ(e.qtdPcMinima, 1);
    EXPECT_EQ(e.qtdPcMaxima, 20);
    EXPECT_EQ(double(e.pesoMinimo), 15.0);
    EXPECT_EQ(double(e.pesoMaximo), 30.0);
    EXPECT_EQ(e.idLayoutImpressao, 101); // the order item's layout
    EXPECT_EQ(e.portaImpressora, QStringLiteral("127.0.0.1:9100"));
    EXPECT_EQ(e.codigoSif, QString::number(c.codigoSIF));
    EXPECT_EQ(e.tipoMovimento, 10);
    EXPECT_EQ(e.especieMovimento, QStringLiteral("EPR"));
    EXPECT_EQ(e.idTabelaPcp.toInt(), 105);
    EXPECT_EQ(e.idItemTabelaPcp.toInt(), 1051);
    EXPECT_EQ(e.codigoProduto, QStringLiteral("1001"));
    EXPECT_EQ(e.idLinhaProducao, 5);
    EXPECT_EQ(e.nomeTerminal, QStringLiteral("ORVEL-DEMO"));
    // The expiry is counted from today, not from the printed date, 30 days ahead.
    EXPECT_EQ(DateTimeToQt(e.dataValidade).date(), QDate::currentDate().addDays(30));
}

// The lot's operation code picks the stock movement's kind and type.
TEST_F(EtiquetaDaCaixa, EspecieETipoDoMovimentoDoLoteDeReprocessoOuReclassificacao) {
    TCaixaProducao c = Registrada();
    TEtiquetaCaixa etiqueta(Contexto, *Linha, *Validacao);
    struct {
        const char* operacaoLote;
        QString especie;
        double tipo;
    } casos[] = {{"RP", "REP", 11}, {"RC", "RCL", 12}, {"", "EPR", 10}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.operacaoLote);
        c.operacao_lote = QString::fromLatin1(caso.operacaoLote);
        const TEtiqueta e = etiqueta.MontaEtiqueta(c, 1, c.numeroCaixa);
        EXPECT_EQ(e.especieMovimento, caso.especie);
        EXPECT_EQ(e.tipoMovimento, caso.tipo);
    }
}

TEST_F(EtiquetaDaCaixa, TaraArredondadaParteAParteAoGrama) {
    TCaixaProducao c = Registrada();
    TEtiquetaCaixa etiqueta(Contexto, *Linha, *Validacao);
    struct {
        double tara, carretilha, gancheira, agregado, agregada, esperado;
    } casos[] = {
        {0.6005, 0.1004, 0, 0, 0, 0.501},      // 0.601 - 0.100
        {1.2345, 0.45, 0.0005, 0, 0, 0.784},    // 1.235 - 0.450 - 0.001 (halves away from zero)
        {0.5, 0, 0, 0.0204, 0.5206, 1.001},     // 0.500 - 0.020 + 0.521 (1.000 rounded as a whole)
    };
    // The same box is reused across the cases. Each case sets all five tare fields, so no value
    // carries over from the case before.
    for (const auto& caso : casos) {
        c.p_tara = caso.tara;
        c.p_pesoCarretilha = caso.carretilha;
        c.p_pesoGancheira = caso.gancheira;
        c.peso_embalagem_agregado = caso.agregado;
        c.taraAgregada = caso.agregada;
        // Each part is rounded to the gram before it is combined, so the tolerance only absorbs
        // floating-point noise.
        EXPECT_NEAR(double(etiqueta.MontaEtiqueta(c, 1, c.numeroCaixa).tara), caso.esperado, 1e-9) << caso.tara;
    }
}

} // namespace
