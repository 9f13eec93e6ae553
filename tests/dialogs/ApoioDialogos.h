#pragma once
// Helpers shared by the dialog tests: a message service that can look at the dialog being shown,
// and a guard that acts on the next modal window without ever letting a test hang on it.

#include "ServicoMensagens.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Records like the module's recorder and runs a test's callback while the message is "open".
class ServicoInspetor : public IServicoMensagens {
  public:
    TRespostaMensagem Mostra(const TMensagem& m, const std::function<TRespostaMensagem()>&) override {
        Mensagens << m;
        if (AoMostrar)
            AoMostrar(m);
        return TRespostaMensagem::Ok;
    }
    void Avisa(const TMensagem& m) override { Mostra(m, {}); }
    QList<TMensagem> Mensagens;
    std::function<void(const TMensagem&)> AoMostrar;
};

// Installs a message service for the scope of a test.
class ServicoInstalado {
  public:
    explicit ServicoInstalado(IServicoMensagens& s) { DefineServicoMensagens(&s); }
    ~ServicoInstalado() { DefineServicoMensagens(nullptr); }
    ServicoInstalado(const ServicoInstalado&) = delete;
    ServicoInstalado& operator=(const ServicoInstalado&) = delete;
};

// Runs `acao` on the first modal window that opens (it must close it). When none opens within
// the deadline, whatever is modal is closed and Expirou() tells the test.
class AoAbrirModal {
  public:
    explicit AoAbrirModal(std::function<void(QWidget*)> acao, int prazoMs = 10000) : FAcao(std::move(acao)) {
        FRelogio.start();
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this, prazoMs] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
                FTimer.stop();
                FExecutou = true;
                FAcao(modal);
            } else if (FRelogio.elapsed() > prazoMs) {
                FTimer.stop();
                FExpirou = true;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                        d->reject();
            }
        });
        FTimer.start();
    }
    bool Executou() const { return FExecutou; }
    bool Expirou() const { return FExpirou; }

  private:
    std::function<void(QWidget*)> FAcao;
    QTimer FTimer;
    QElapsedTimer FRelogio;
    bool FExecutou = false;
    bool FExpirou = false;
};
