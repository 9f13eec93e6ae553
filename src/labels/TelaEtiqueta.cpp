#include "TelaEtiqueta.h"

#include "Excecoes.h"
#include "Query.h"
#include "ServicoMensagens.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <chrono>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

// Long enough for the operator to see the confirmation panel, short enough for the line's pace.
constexpr auto kPausaConfirmacao = std::chrono::milliseconds(800);

} // namespace

TTelaEtiqueta::TTelaEtiqueta(const TEtiqueta& etiqueta) : etiqueta(etiqueta) {}

// ---- Synchronized steps ------------------------------------------------------------------------

void TTelaEtiqueta::Protegido(const std::function<void()>& passo) {
    // The screen steps never end a job: a component that misbehaves only loses its refresh.
    try {
        passo();
    } catch (const Exception& e) {
        qCWarning(lcEtiquetas) << "etiqueta: passo de tela:" << e.Message();
    } catch (const std::exception& e) {
        qCWarning(lcEtiquetas) << "etiqueta: passo de tela:" << e.what();
    } catch (...) {
        qCWarning(lcEtiquetas) << "etiqueta: passo de tela: erro desconhecido";
    }
}

void TTelaEtiqueta::Sincroniza(const std::function<void()>& passo) {
    auto protegido = [&passo] { Protegido(passo); };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        protegido();
    else
        QMetaObject::invokeMethod(app, protegido, Qt::BlockingQueuedConnection);
}

void TTelaEtiqueta::AtualizaAposEtiqueta() {
    // One hand-over to the user-interface thread; each refresh guarded on its own, so one that
    // fails never costs the others theirs.
    Sincroniza([this] {
        Protegido([this] { AvancaBarraProgressao(); });
        Protegido([this] { AtualizaBarraStatus(); });
        Protegido([this] { AtualizaRastreabilidade(); });
        Protegido([this] { AtualizaResumo(); });
        Protegido([this] { AtualizaPallet(); });
        Protegido([this] { AtualizaSaldoProducao(); });
    });
}

void TTelaEtiqueta::ConfirmaPesagem() {
    // The pause lets the operator see the confirmation panel; a station without one (the automated
    // line) has nobody to show it to and goes on at once.
    if (!etiqueta.pnlConfirmaPesagem)
        return;
    Sincroniza([this] { MostraConfirmaPesagem(); });
    std::this_thread::sleep_for(kPausaConfirmacao);
    Sincroniza([this] { OcultaConfirmaPesagem(); });
}

void TTelaEtiqueta::IniciaBarraStatus() {
    if (!etiqueta.BarraStatus)
        return;
    etiqueta.BarraStatus->LimpaPaineis();
    etiqueta.BarraStatus->DefineTextoSimples(QStringLiteral("Etiquetas : 1 de ") +
                                             QString::number(etiqueta.qtdEtiquetas));
}

void TTelaEtiqueta::IniciaBarraProgressao() {
    if (!etiqueta.BarraProgressao)
        return;
    etiqueta.BarraProgressao->DefineMaximo(etiqueta.qtdEtiquetas);
    etiqueta.BarraProgressao->DefineProgresso(0);
}

void TTelaEtiqueta::AvancaBarraProgressao() {
    if (etiqueta.BarraProgressao)
        etiqueta.BarraProgressao->DefineProgresso(etiqueta.BarraProgressao->Progresso() + 1);
}

void TTelaEtiqueta::AtualizaBarraStatus() {
    if (etiqueta.BarraStatus)
        etiqueta.BarraStatus->DefineTextoSimples(
            QStringLiteral("Etiquetas Impressas: ") + QString::number(etiqueta.iteracaoEtiquetas) +
            QStringLiteral(" de ") + QString::number(etiqueta.qtdEtiquetas));
}

void TTelaEtiqueta::AtualizaRastreabilidade() {
    if (TQuery* q = etiqueta.Q_Rastreabilidade) {
        q->Close();
        q->Open();
    }
}

void TTelaEtiqueta::AtualizaResumo() {
    if (TQuery* q = etiqueta.Q_Resumo) {
        q->Close();
        q->Open();
    }
}

void TTelaEtiqueta::AtualizaPallet() {
    TQuery* q = etiqueta.Q_BuscaPallet;
    if (!q)
        return;
    q->Close();
    try {
        q->Open();
    } catch (const Exception&) {
        Mensagem(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20, true);
    }
}

void TTelaEtiqueta::AtualizaSaldoProducao() {
    TQuery* q = etiqueta.Q_SaldoProducao;
    if (!q)
        return;
    const QString chave = QStringLiteral("CODIGO_PRODUTO");
    QString produto;
    if (q->Active() && !q->Eof() && q->TemCampo(chave))
        produto = q->FieldByName(chave).AsString();
    q->Close();
    q->Open();
    if (!produto.isEmpty()) {
        for (q->First(); !q->Eof(); q->Next())
            if (q->FieldByName(chave).AsString() == produto)
                break;
        if (q->Eof())
            q->First();
    }
    if (q->IsEmpty())
        q->Close();
}

void TTelaEtiqueta::MostraConfirmaPesagem() {
    if (etiqueta.pnlConfirmaPesagem)
        etiqueta.pnlConfirmaPesagem->Mostra();
}

void TTelaEtiqueta::OcultaConfirmaPesagem() {
    if (etiqueta.pnlConfirmaPesagem)
        etiqueta.pnlConfirmaPesagem->Oculta();
}

void TTelaEtiqueta::Mensagem(const QString& texto, int tamanhoFonte, bool som) {
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = som;
    MostraMensagemSincronizada();
}

// Shows the message as a notice: nobody stands at the conveyor to close a dialog, and the job (and
// the station waiting for it) must not wait for one.
void TTelaEtiqueta::MostraMensagemSincronizada() {
    TMensagem m;
    m.Tipo = TTipoMensagem::Padrao;
    m.Texto = mensagemSincronizada;
    m.TamanhoFonte = tamanhoFonteMsg;
    m.Som = disparaSomErro;
    AvisaMensagem(m);
}
