#pragma once
// The standard message dialog: one large, always-on-top message with an optional error sound.
// The label job uses it for printer problems, so it must be hard to miss on the plant floor.

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;
class QSoundEffect;

class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
  public:
    // Result codes of the buttons (btnOk gives QDialog::Accepted).
    enum { ResultadoSim = 6, ResultadoNao = 7 };
    // How TocaSomErro sounds: the sound file, or the system beep when there is no file.
    enum class TFonteSom { Arquivo, Beep };

    explicit TF_MensagemPadrao(QWidget* parent = nullptr);
    ~TF_MensagemPadrao() override;

    QWidget* pnlMsg;
    QLabel* lblMsg;     // bold red Verdana, centred, word-wrapping
    QPushButton* btnOk; // default button
    QPushButton* btnSim;
    QPushButton* btnNao;
    QSoundEffect* PlayerErro = nullptr; // created on first use
    bool DisparaSomErro = false;        // play the error sound when the form is shown
    std::optional<TFonteSom> SomTocado; // what the last TocaSomErro used (none yet)

    void FormShow();
    // Plays the error sound file, or beeps when it does not exist; never raises. Returns what it
    // used.
    TFonteSom TocaSomErro();
    // What TocaSomErro would use right now.
    static TFonteSom FonteSomErro();

    // The sound file: the path set here, else $ORVEL_SOM_ERRO, else Erro.wav beside the host
    // executable. An empty text restores that default.
    static void DefineArquivoSomErro(const QString& caminho);
    static QString ArquivoSomErro();

  protected:
    void showEvent(QShowEvent* e) override;
};

// Shows one message modally (through the message service) and returns when it is closed. Only
// "Ok" is offered. May be called from any thread: the dialog always lives on the user-interface
// thread.
void MostraMensagemPadrao(const QString& texto, int tamanhoFonte, bool som);

// Shows one message without waiting, in the one notice window (non-modal, always on top), which a
// later notice reuses: notices never pile up. User-interface thread only.
void AvisaMensagemPadrao(const QString& texto, int tamanhoFonte, bool som);
// The notice window while it is shown (nullptr otherwise).
TF_MensagemPadrao* AvisoMensagemPadrao();
