/*
 * Keeps one process-wide exception handler in a function-local static and routes exceptions to it.
 * SetOnException replaces the handler. HandleException falls back to a default that shows the
 * exception's message as an error through MostraMensagem when no handler is installed or when the
 * handler itself throws.
 */
#include "Aplicacao.h"

#include "ServicoMensagens.h"

namespace {
TManipuladorExcecao& manipulador() {
    static TManipuladorExcecao m;
    return m;
}

void TratamentoPadrao(const Exception& e) {
    TMensagem m;
    m.Tipo = TTipoMensagem::Erro;
    m.Titulo = QStringLiteral("Erro");
    m.Texto = e.Message();
    m.TextoTecnico = e.Message();
    // A failure of the message service is swallowed here, so HandleException never throws.
    try {
        MostraMensagem(m);
    } catch (...) {
    }
}
} // namespace

namespace Application {
void SetOnException(TManipuladorExcecao m) { manipulador() = std::move(m); }
bool TemOnException() { return static_cast<bool>(manipulador()); }

void HandleException(QObject* sender, const Exception& e) {
    if (!manipulador()) {
        TratamentoPadrao(e);
        return;
    }
    try {
        manipulador()(sender, e);
    } catch (const Exception& outra) {
        TratamentoPadrao(outra);
    } catch (const std::exception& outra) {
        TratamentoPadrao(Exception(QString::fromUtf8(outra.what())));
    } catch (...) {
        TratamentoPadrao(Exception(QStringLiteral("Erro desconhecido")));
    }
}
} // namespace Application
