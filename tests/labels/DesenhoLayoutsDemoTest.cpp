// The demo plant's layouts, made for a box by the station's own routine and drawn at each printer
// resolution: every command is drawn (no warning), and a scanner reading the bar codes back gets
// the box's data: box number, net weight, dates and product code, GS1 identifiers included.

#include "BancoDeTeste.h"
#include "DesenhoZpl.h"
#include "LeitorCodigosBarras.h"
#include "RenderizadorZpl.h"
#include "U_EtiquetaZPL.h"

#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>

namespace {

class DesenhoLayoutsDemoTest : public TesteComBancoDemo {
  protected:
    // Every label of the layout for the parameters, drawn at the resolution's dots per mm.
    QList<QImage> Desenha(const TParametrosEtiquetaList& p, double layout, const QString& resolucao) {
        QByteArray zpl;
        const int etiquetas = ProcessaEtiquetasZPL(p, QString(), layout, resolucao,
                                                   [&](const QString& e) { zpl += e.toUtf8() + "\r\n"; });
        EXPECT_EQ(etiquetas, 1) << layout;
        TOpcoesDesenhoZpl opcoes;
        opcoes.pontosPorMm = TRenderizadorZpl::PontosPorMm(resolucao);
        const TEtiquetasDesenhadas d = TRenderizadorZpl(opcoes).Renderiza(zpl);
        EXPECT_TRUE(d.avisos.isEmpty()) << layout << " " << resolucao.toStdString() << ": "
                                        << d.avisos.join(QLatin1Char('\n')).toStdString();
        return d.etiquetas;
    }
};

} // namespace

TEST_F(DesenhoLayoutsDemoTest, CodigosDeBarrasTrazemOsDadosDaCaixa) {
    // A box of the demo plant's line 5: product 1001, 20.6 kg.
    const QString caixa = QStringLiteral("00000050017");
    const QString produto = QStringLiteral("1001");
    const double peso = 20.6;
    const QDate producao(2025, 3, 5), validade = producao.addDays(30);
    TParametrosEtiquetaList p;
    p.Add(QStringLiteral("NUMERO_CAIXA"), caixa, TFieldType::ftString);
    p.Add(QStringLiteral("PESO_LIQUIDO"), peso, TFieldType::ftFloat);
    p.Add(QStringLiteral("PESO_BRUTO"), peso + 0.6, TFieldType::ftFloat);
    p.Add(QStringLiteral("DATA_PRODUCAO"), QDateTime(producao, QTime(8, 30)), TFieldType::ftDateTime);
    p.Add(QStringLiteral("DATA_VALIDADE"), QDateTime(validade, QTime()), TFieldType::ftDateTime);
    p.Add(QStringLiteral("CODIGO_EMPRESA"), 1.0, TFieldType::ftFloat);
    p.Add(QStringLiteral("CODIGO_PRODUTO"), produto, TFieldType::ftString);

    // The GS1 element string: (3103) net kg with three decimals, (11) and (17) as YYMMDD, (21) the
    // box as serial and (240) the product code; variable-length fields end with the GS separator.
    const QByteArray gs1 = "3103" + QByteArray::number(qRound(peso * 1000)).rightJustified(6, '0') + "11" +
                           producao.toString(QStringLiteral("yyMMdd")).toLatin1() + "17" +
                           validade.toString(QStringLiteral("yyMMdd")).toLatin1() + "21" + caixa.toLatin1() +
                           '\x1d' + "240" + produto.toLatin1();
    const QList<TCodigoLidoZbarimg> etiquetaCaixa{{QStringLiteral("CODE-128"), caixa.toLatin1(), false},
                                           {QStringLiteral("CODE-128"), gs1, true}};

    // The error pre-label's bar code is the id of the box's error row.
    const QString erro = Banco->Valor(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, string_plc, mensagem_erro) "
        "values (5, '0000010010000050017100100', 'ERROR_0005: Pré-etiqueta já utilizada') "
        "returning id_producao_automatica"));
    TParametrosEtiquetaList pErro;
    pErro.Add(QStringLiteral("NUMERO_CAIXA"), erro, TFieldType::ftString);

    const struct {
        int layout;
        const TParametrosEtiquetaList& parametros;
        QList<TCodigoLidoZbarimg> esperado;
    } casos[] = {
        {101, p, etiquetaCaixa},
        {102, p, {{QStringLiteral("CODE-128"), caixa.toLatin1(), false}}},
        {103, pErro, {{QStringLiteral("CODE-128"), erro.toLatin1(), false}}},
    };
    for (const auto& c : casos)
        for (const char* resolucao : {"1", "2", "3"}) {
            const QList<QImage> e = Desenha(c.parametros, c.layout, QLatin1String(resolucao));
            ASSERT_EQ(e.size(), 1);
            // 100 mm wide at 8, 12 and 24 dots per mm.
            EXPECT_EQ(e[0].width(), 100 * TRenderizadorZpl::PontosPorMm(QLatin1String(resolucao)));
            QList<TCodigoLidoZbarimg> esperado = c.esperado;
            std::sort(esperado.begin(), esperado.end());
            EXPECT_EQ(LeCodigosBarras(e[0]), esperado) << c.layout << " em " << resolucao;
        }
}
