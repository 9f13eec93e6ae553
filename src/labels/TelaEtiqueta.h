#pragma once
// The label job's screen: the caller's components (progress gauge, status bar, datasets, the
// weighing-confirmation panel) refreshed as the labels go by, and the operator's messages.
//
// Owner: a label job (TGeraEtiquetaTesteira), one per job. Every public method is called on the
// job's thread; the components are only touched on the user-interface thread, to which each step
// is handed with Sincroniza while the job waits. A component that misbehaves only loses its own
// refresh: no screen step ever ends a job. The label record is the job's copy, held by reference
// and read by the steps (the counts the bar shows) while the job waits for them.

#include "Etiqueta.h"

#include <QString>

#include <functional>

class TTelaEtiqueta {
  public:
    explicit TTelaEtiqueta(const TEtiqueta& etiqueta);

    // Runs the step on the user-interface thread (at once when called there, or without an
    // application), guarded, and waits for it.
    void Sincroniza(const std::function<void()>& passo);
    // Runs the step and logs whatever it raises.
    static void Protegido(const std::function<void()>& passo);

    // The job's start: the status bar's first text and the gauge's range (call them around the
    // correction of qtdEtiquetas, whose value the status bar shows before it).
    void Inicia() {
        Sincroniza([this] { IniciaBarraStatus(); });
    }
    void IniciaProgressao() {
        Sincroniza([this] { IniciaBarraProgressao(); });
    }
    // After each label, in one hand-over: gauge, status, and the caller's datasets reopened.
    void AtualizaAposEtiqueta();
    // A good label: the confirmation panel shown for a moment, when the caller has one.
    void ConfirmaPesagem();

    // A message to the operator, as a notice (see MostraMensagemSincronizada).
    void Mensagem(const QString& texto, int tamanhoFonte, bool som);

  private:
    // The steps proper, on the user-interface thread; each does nothing without its component.
    void IniciaBarraStatus();
    void IniciaBarraProgressao();
    void AvancaBarraProgressao();
    void AtualizaBarraStatus();
    void AtualizaRastreabilidade();
    void AtualizaResumo();
    void AtualizaPallet();
    void AtualizaSaldoProducao();
    void MostraConfirmaPesagem();
    void OcultaConfirmaPesagem();
    void MostraMensagemSincronizada();

    const TEtiqueta& etiqueta;
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;
};
