#pragma once
// The error dialog: every exception that escapes an event handler of the module's windows ends
// here (Translate is the module's exception handler). It shows the database's wording of the
// error, not the technical text, and keeps the technical text so the operator can copy both for
// support. Errors of the on-line accounting (marker CTB_ONLINE) are not shown: their
// inconsistencies are recorded and listed instead.

#include "Excecoes.h"

#include <QDialog>
#include <QQueue>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class TF_Erro : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    QLabel* Image1;        // background picture
    QLabel* Image2;        // icon
    QPlainTextEdit* Memo1; // the operator's text
    QPushButton* SpeedButton1;
    QMenu* PopupMenu1; // context menu of Memo1
    QAction* Copiarinformaestcnicas1;
    QAction* Fechar1; // shortcut Enter

    QString sMensagemTecnica; // technical text of the last error shown

    // The module's exception handler. An error that arrives while the dialog (or the
    // inconsistency list) is already open waits and is handled after it, in arrival order.
    void Translate(QObject* sender, const Exception& E);
    void SpeedButton1Click(QObject* sender);
    void Copiarinformaestcnicas1Click(QObject* sender);

    // Memo1's text as its lines read, each ended by CR LF.
    QString TextoMemo1() const;
    // Errors waiting for the open one to be closed.
    int Pendentes() const { return int(FPendentes.size()); }

  protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    void Processa(const QString& mensagem);
    void TrataUm(const QString& mensagem);
    void MostraErro(const QString& mensagem);
    void ProcessaInconsistencias();
    void AgendaPendentes();

    bool FOcupado = false;
    QQueue<QString> FPendentes;
};

// The module's one error dialog, created and destroyed by the module's lifecycle code.
extern TF_Erro* F_Erro;
