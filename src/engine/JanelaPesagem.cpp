#include "JanelaPesagem.h"

#include "CaixasPostais.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "PerifericosEstacao.h"
#include "PesoJanela.h"
#include "ServicoMensagens.h"
#include "TDateTime.h"
#include "U_RotinaBalanca.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <optional>

TJanelaPesagem::TJanelaPesagem(TCaixasPostais& caixas, TPerifericosEstacao& perifericos,
                               const std::atomic<bool>& parar, std::atomic<bool>& pesagemAtiva)
    : FCaixas(caixas), FPerifericos(perifericos), FParar(parar), FPesagemAtiva(pesagemAtiva) {}

QString TJanelaPesagem::Pesa(int limiteMs, const std::function<void()>& aoAbrir, double& pesoGravar) {
    const bool tcp = FPerifericos.Parametro().balancaComunicacao == QLatin1String("I");
    TBalanca* balanca = FPerifericos.Balanca();
    // A box is weighed only by what the scale sends inside its window. What it sent before (the
    // last frame of a scale that then fell silent or was unplugged, a frame it had begun) is no
    // weight for this box: it is dropped before the window opens.
    FCaixas.Retira(TCaixa::ComPortBalanca);
    FCaixas.Retira(TCaixa::ssClientBalanca);
    if (tcp)
        balanca->DescartaFragmentos();
    // The window is elapsed time, whatever the wall clock does (midnight, adjustments).
    const QDeadlineTimer fim(std::max(0, limiteMs));
    FPesagemAtiva = true;
    aoAbrir();
    // Each frame is weighed once, as it arrives; the window decides which frames may weigh the box
    // (see TPesoJanela): a frame the parser cannot read, a negative one, and one in motion when the
    // scale says so, change nothing.
    TPesoJanela janela(TPesoJanela::SomenteEstavel(*balanca, FPerifericos.Parametro().BalancaSemEstabilidade));
    const auto pesa = [&](const QString& quadro) {
        if (!LeituraGenerica(quadro, pesoGravar).isEmpty())
            janela.Considera(*balanca);
    };
    const auto avalia = [&] {
        if (tcp) {
            const QString fragmento = FCaixas.Retira(TCaixa::ssClientBalanca);
            if (fragmento.isEmpty())
                return;
            balanca->setUltimaLeituraBalanca(Now());
            // One fragment may end several frames.
            for (auto quadro = balanca->geraStringLeitura(fragmento); quadro && !quadro->isEmpty();
                 quadro = balanca->geraStringLeitura(QString()))
                pesa(*quadro);
        } else {
            const QString texto = RemoveBrancos(FCaixas.Retira(TCaixa::ComPortBalanca));
            if (!texto.isEmpty())
                pesa(texto);
        }
    };
    for (;;) {
        const std::uint64_t geracao = FCaixas.Geracao();
        avalia();
        if (fim.hasExpired() || FParar.load())
            break;
        FCaixas.AguardaAlteracao(geracao, fim, &FParar);
    }
    FPesagemAtiva = false;
    // Stopped while weighing: the station no longer weighs (pesagemAtiva is off), so the box gets
    // no weight rather than one that may not have settled, and its caller drops it (a stop is no
    // scale fault). The window is not waited out: the operator's stop takes effect at once.
    const std::optional<double> peso = FParar.load() ? std::nullopt : janela.Peso();
    // The weight to record is the one the box took, not that of the window's last frame.
    pesoGravar = peso.value_or(0);
    return peso ? FloatToStr(*peso) : QString();
}

QString TJanelaPesagem::LeituraGenerica(const QString& vString, double& pesoGravar) {
    QString resultado;
    if (!FPesagemAtiva.load())
        return resultado;
    try {
        pesoGravar = 0;
        const int espera = FPerifericos.Parametro().TempoEspera;
        if (espera > 0) {
            // The scale's settling pause; a stop request ends it.
            QDeadlineTimer pausa(espera);
            while (!pausa.hasExpired() && !FParar.load())
                FCaixas.AguardaAlteracao(FCaixas.Geracao(), pausa, &FParar);
        }
        TBalanca* balanca = FPerifericos.Balanca();
        balanca->processarString(vString);
        // A text the parser could not use shows the previous weight again, which may be an earlier
        // box's: it is no weighing.
        if (balanca->PesoLido()) {
            pesoGravar = balanca->Peso();
            resultado = FloatToStr(pesoGravar);
        }
    } catch (const Exception& e) {
        TMensagem m;
        m.Tipo = TTipoMensagem::Erro;
        m.Texto = QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + e.Message();
        MostraMensagem(m);
        resultado.clear();
    }
    return resultado;
}
