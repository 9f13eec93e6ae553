/*
 * Shows messages as real dialogs over the active window. Warnings are always a warning box;
 * errors, standard messages and information use the caller's exibe when given, else a plain box or
 * the standard message. Avisa queues the notice to the application thread and returns at once.
 */
#include "ServicoMensagensGui.h"

#include "U_MensagemPadrao.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>

TRespostaMensagem TServicoMensagensGui::Mostra(const TMensagem& m,
                                               const std::function<TRespostaMensagem()>& exibe) {
    // May be null when no window of the application is active; the boxes then open without a
    // parent.
    QWidget* pai = QApplication::activeWindow();
    switch (m.Tipo) {
    case TTipoMensagem::Advertencia:
        QMessageBox::warning(pai, m.Titulo, m.Texto, QMessageBox::Ok);
        return TRespostaMensagem::Ok;
    case TTipoMensagem::Erro:
        if (exibe)
            return exibe();
        QMessageBox::critical(pai, m.Titulo, m.Texto, QMessageBox::Ok);
        return TRespostaMensagem::Ok;
    case TTipoMensagem::Padrao:
        if (exibe)
            return exibe();
        // Code without widgets (label jobs) asks for the standard message by kind alone.
        MostraMensagemPadrao(m.Texto, m.TamanhoFonte, m.Som);
        return TRespostaMensagem::Ok;
    case TTipoMensagem::Informacao:
        if (exibe)
            return exibe();
        QMessageBox::information(pai, m.Titulo, m.Texto, QMessageBox::Ok);
        return TRespostaMensagem::Ok;
    }
    return TRespostaMensagem::Ok;
}

void TServicoMensagensGui::Avisa(const TMensagem& m) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // m is captured by value because Avisa returns before the queued lambda runs.
    QMetaObject::invokeMethod(
        app, [m] { AvisaMensagemPadrao(m.Texto, m.TamanhoFonte, m.Som); }, Qt::QueuedConnection);
}
