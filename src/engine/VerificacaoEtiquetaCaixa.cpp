/*
 * Builds a box's label the way the label job would, then checks that label by drawing each ZPL
 * text and reading it back; it also turns a registered box into the record the label must carry.
 * VerificaEtiquetaCaixa copies the label record, reads the layout header and builds the parameters
 * from that record. It substitutes the parameters into the layout's templates and passes each
 * resulting text to VerificaEtiqueta, stopping at the first refusal. RegistroDaCaixa produces the
 * record that serves as the registro argument.
 */
#include "VerificacaoEtiquetaCaixa.h"

#include "CaixaProducao.h"
#include "DadosEtiqueta.h"
#include "Etiqueta.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "LayoutEtiqueta.h"
#include "RenderizadorZpl.h"
#include "TDateTime.h"

namespace {

// A null, invalid, zero or negative value gives no date; anything else is read as a TDateTime day
// count.
std::optional<QDate> Data(const QVariant& v) {
    if (v.isNull() || !v.isValid() || v.toDouble() <= 0)
        return std::nullopt;
    return DateTimeToQt(v.toDouble()).date();
}

} // namespace

TEtiquetaVerificada VerificaEtiquetaCaixa(const TEtiqueta& etiqueta, const TRegistroVerificado& registro,
                                          TModoVerificacao modo) {
    TEtiquetaVerificada r;
    // The record as the label job holds it for a label that is not an internal one.
    TEtiqueta e = etiqueta;
    e.Q_ParametrosAdicionais = nullptr;
    e.etiquetaInterna = false;
    e.iteracaoEtiquetas = 1;
    // A record with a blank database name falls back to the default connection name.
    QString banco = e.dataBaseName.trimmed();
    if (banco.isEmpty())
        banco = QStringLiteral("data_base");
    try {
        TCabecalhoLayout cabecalho;
        if (!LeCabecalhoLayout(banco, e.idLayoutImpressao, cabecalho)) {
            r.aprovada = false;
            r.motivo = QStringLiteral("Verifique a existência do Layout Informado(") + FloatToStr(e.idLayoutImpressao) +
                       QStringLiteral(")!");
            return r;
        }
        // A layout whose header does not mark it as a new layout returns approved with no texts,
        // so the label job prints it without this check.
        if (cabecalho.novoLayout != 1)
            return r;
        TParametrosEtiquetaList parametros;
        TDadosEtiqueta(e, banco, 0).MontaParametros(parametros, cabecalho.sql);
        auto etiquetas = std::make_shared<TEtiquetasZPL>(
            SubstituiEtiquetasZPL(parametros, e.sqlFixaImpressao, e.idLayoutImpressao, QString()));
        // An unknown resolution gives zero or less; 8 dots per millimetre is used instead.
        int pontosPorMm = TRenderizadorZpl::PontosPorMm(etiquetas->resolucao);
        if (pontosPorMm <= 0)
            pontosPorMm = 8;
        const QByteArray modelo = etiquetas->modelo.toUtf8();
        for (const QString& texto : etiquetas->textos) {
            const TResultadoVerificacao v = VerificaEtiqueta(texto.toUtf8(), pontosPorMm, registro, modo, modelo);
            // The count includes the codes of a failing text, because it is added before the
            // refusal returns.
            r.codigos += int(v.codigos.size());
            if (!v.aprovada) {
                r.aprovada = false;
                r.motivo = v.Texto();
                return r;
            }
        }
        // The texts are handed over only after every one has passed.
        r.etiquetas = std::move(etiquetas);
    } catch (const EDatabaseError&) {
        throw;
    } catch (const Exception& ex) {
        r.aprovada = false;
        r.motivo = ex.Message();
    }
    return r;
}

TRegistroVerificado RegistroDaCaixa(const TCaixaProducao& c) {
    TRegistroVerificado r;
    r.pesoLiquido = c.Peso_Gravar;
    r.dataProducao = Data(c.data_producao);
    // The packing date is left empty unless p_data is positive.
    if (c.p_data > 0)
        r.dataEmbalagem = DateTimeToQt(c.p_data).date();
    r.dataValidade = Data(c.data_Validade);
    r.numeroCaixa = c.numeroCaixa;
    return r;
}
