#include "EtiquetaErro.h"

#include "LinhaProducao.h"
#include "U_GeraEtiquetaProducao.h"
#include "U_ORVEL.h"
#include "VerificacaoEtiquetaCaixa.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace {
// The label language when the box's product gave none.
constexpr double IdiomaPadraoEtiquetaErro = 14;
} // namespace

TEtiquetaErro::TEtiquetaErro(const TContextoEstacao& estacao, const TLinhaProducao& linha,
                             const std::atomic<bool>& parar, int tempoLimiteMs, bool verifica)
    : FEstacao(estacao), FVerifica(verifica), FLinha(linha), FParar(parar), FTempoLimiteMs(tempoLimiteMs) {}

TEtiqueta TEtiquetaErro::MontaEtiqueta(std::int32_t qtd, double idioma, const QString& NumeroCaixa,
                                       const TOrigemEtiqueta& origem) const {
    // Every field starts empty, false or 0; the job's own switches are set explicitly so that a
    // refused box is neither numbered into stock, validated nor shelved.
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.usaSpoolImpressora = true;
    e.geraLoteEntrada = false;
    e.validaTesteira = false;
    e.atualizaPrateleira = false;
    e.validaPeso = false;
    e.validaPcPrdRastreabilidade = false;
    e.atualizaLoteAbate = 0;
    e.sqlFixaImpressao.clear();
    e.pnlConfirmaPesagem = nullptr;
    e.BarraProgressao = nullptr;
    e.BarraStatus = nullptr;
    e.Q_Rastreabilidade = nullptr;
    e.Q_Resumo = nullptr;
    e.Q_BuscaPallet = nullptr;
    e.Q_SaldoProducao = nullptr;
    e.portaImpressora =
        FEstacao.ParametrosProducao.Valor(QStringLiteral("PORTA_IMPRESSORA_1")).toString().trimmed();
    // The box's line once a box named one; before that the line chosen on the station, which is
    // also where the error label switch came from.
    const TRegistro& linha = FLinha.Registro().Vazio() ? FEstacao.Empresa : FLinha.Registro();
    e.idLayoutImpressao = linha.Valor(QStringLiteral("ID_LAYOUT_PRE_ETQ_ERRO")).toDouble();
    e.idLayoutImpressaoSecundaria = 0;
    e.codigoEmpresa = EmpresaAtual();
    e.idIdioma = idioma != 0 ? idioma : IdiomaPadraoEtiquetaErro;
    e.qtdEtiquetas = qtd;
    e.numeroCaixa = NumeroCaixa;
    e.dataBaseName = QStringLiteral("data_base");
    e.nomeTerminal = FEstacao.NomeEstacao;
    e.origem = origem;
    return e;
}

bool TEtiquetaErro::ImpressaoErro(std::int32_t qtd, double idioma, const QString& NumeroCaixa,
                                  const TOrigemEtiqueta& origem) {
    try {
        const TEtiqueta etiqueta = MontaEtiqueta(qtd, idioma, NumeroCaixa, origem);
        if (etiqueta.idLayoutImpressao < 1) {
            // A line that asks for error labels without naming their layout: nothing to print, and
            // no message that would hold the line for each refused box.
            qCWarning(lcEngine)
                << "etiqueta de erro não impressa: a linha não tem layout de pré-etiqueta de erro";
            return false;
        }
        std::shared_ptr<const TEtiquetasZPL> verificadas;
        if (FVerifica) {
            const TEtiquetaVerificada v = VerificaEtiquetaCaixa(etiqueta, {}, TModoVerificacao::SoLeitura);
            if (!v.aprovada) {
                qCWarning(lcEngine).noquote() << "etiqueta de erro da caixa" << NumeroCaixa
                                              << "não impressa: reprovada na verificação:" << v.motivo;
                return false;
            }
            verificadas = v.etiquetas;
        }
        auto conclusao = std::make_shared<TConclusaoEtiqueta>();
        TGeraEtiquetaTesteira::CriarEtq(etiqueta, false, conclusao, std::move(verificadas));
        if (!conclusao->AguardaAte(FParar, FTempoLimiteMs)) {
            if (FParar.load())
                qCInfo(lcEngine) << "etiqueta de erro da caixa" << NumeroCaixa
                                 << "interrompida: a estação está parando";
            else
                qCWarning(lcEngine) << "etiqueta de erro da caixa" << NumeroCaixa << "não concluída em"
                                    << FTempoLimiteMs << "ms";
            return false;
        }
        return conclusao->Impressa();
    } catch (const Exception& e) {
        qCWarning(lcEngine) << "etiqueta de erro não impressa:" << e.Message();
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "etiqueta de erro não impressa:" << e.what();
    } catch (...) {
        qCWarning(lcEngine) << "etiqueta de erro não impressa";
    }
    return false;
}
