#pragma once
// The module's application-wide exception handling. Every event handler of the module's windows
// runs inside Guarda, which hands an escaping exception to the installed handler (the error
// dialog, once DBSync has run). Qt never sees an exception.

#include "Excecoes.h"

#include <QObject>
#include <functional>

using TManipuladorExcecao = std::function<void(QObject* sender, const Exception& e)>;

namespace Application {
void SetOnException(TManipuladorExcecao manipulador); // empty: default handling
bool TemOnException();
// Hands an exception to the installed handler, or, with none, shows its text through the message
// service. An exception thrown by the handler itself gets the default handling; nothing escapes.
void HandleException(QObject* sender, const Exception& e);
} // namespace Application

// Runs one event handler; EAbort is silent, everything else goes to Application::HandleException.
template <class F> void Guarda(QObject* sender, F&& manipulador) {
    try {
        manipulador();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        Application::HandleException(sender, e);
    } catch (const std::exception& e) {
        Application::HandleException(sender, Exception(QString::fromUtf8(e.what())));
    } catch (...) {
        Application::HandleException(sender, Exception(QStringLiteral("Erro desconhecido")));
    }
}
