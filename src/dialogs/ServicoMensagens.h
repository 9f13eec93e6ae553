#pragma once
// Every modal message of the module (warning boxes, the standard message dialog, the error dialog)
// goes through one service. The user interface installs one that shows real dialogs; headless runs
// and tests install a recorder that keeps what was asked and answers at once, so nothing waits on
// a person. Call it on the user-interface thread; other threads use MostraMensagemSincronizada.

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>

enum class TTipoMensagem { Advertencia, Padrao, Erro, Informacao };
enum class TRespostaMensagem { Ok, Sim, Nao, Cancelar };

struct TMensagem {
    TTipoMensagem Tipo = TTipoMensagem::Advertencia;
    QString Titulo;        // window caption, e.g. ".:: Advertência ::."
    QString Texto;
    int TamanhoFonte = 0;  // points; 0 = the dialog's own
    bool Som = false;      // play the error sound
    QString TextoTecnico;  // error dialog: the technical text kept for support
};

class IServicoMensagens {
public:
    virtual ~IServicoMensagens() = default;
    // Shows the message; `exibe` (may be empty) is the dialog's own modal display, which an
    // interactive service runs and a recorder does not.
    virtual TRespostaMensagem Mostra(const TMensagem& m, const std::function<TRespostaMensagem()>& exibe) = 0;
    // A notice nobody has to answer: a background job's failure beside a conveyor where nobody
    // stands to press OK. Called from any thread; never waits for the user-interface thread nor
    // for a person. A notice still shown is replaced by the next one, so they never pile up.
    virtual void Avisa(const TMensagem& m) = 0;
};

// Records every message; answers Ok. Thread-safe. Optionally echoes "caption: text" to stderr.
class TServicoMensagensRegistro : public IServicoMensagens {
public:
    explicit TServicoMensagensRegistro(bool ecoaStderr = false) : FEco(ecoaStderr) {}
    TRespostaMensagem Mostra(const TMensagem& m, const std::function<TRespostaMensagem()>& exibe) override;
    // Recorded with the messages (Avisos tells which were notices).
    void Avisa(const TMensagem& m) override;
    QList<TMensagem> Mensagens() const;
    QStringList Avisos() const; // the texts of the notices, in order
    QStringList Textos() const; // the texts of Mensagens, in order
    void Limpa();

private:
    bool FEco;
    mutable QMutex FMutex; // guards FMensagens and FAvisos
    QList<TMensagem> FMensagens;
    QStringList FAvisos;
};

// The installed service; before any is installed, a recorder echoing to stderr.
IServicoMensagens& ServicoMensagens();
// Install a service (not owned); nullptr restores the default recorder.
void DefineServicoMensagens(IServicoMensagens* servico);

// Shows a message from any thread: on the user-interface thread directly, otherwise handed to it
// and waited for.
TRespostaMensagem MostraMensagem(const TMensagem& m, const std::function<TRespostaMensagem()>& exibe = {});

// A notice from any thread, shown without waiting (IServicoMensagens::Avisa).
void AvisaMensagem(const TMensagem& m);

// A warning box with an OK button, caption ".:: Advertência ::." unless another is given.
void MostraAdvertencia(const QString& texto, const QString& titulo = QString());
