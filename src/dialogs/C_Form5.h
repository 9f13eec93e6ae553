#pragma once
// The usual base of the module's tool-bar windows: a resizable window with a Sair button, Esc to
// close it, and Enter moving from field to field as the plant's operators are used to.

#include "C_Global_Form5.h"

class QAction;
class QMenu;
class QToolButton;

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
  public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);

    QToolButton* B_Sair; // "&Sair", closes the window
    QMenu* PopupMenu3;   // the window's context menu
    QAction* Sair1;      // "&Sair", shortcut Esc: clicks B_Sair

    void FormCreate();
    // Enter-key navigation for the control that has the focus. Returns true when the key was
    // consumed (moved to the next field); false lets the control receive it.
    bool FormKeyPress(QWidget* focado);
    void B_SairClick();
    void Sair1Click();

  protected:
    // The window previews key presses meant for its controls (see FormKeyPress).
    bool eventFilter(QObject* o, QEvent* e) override;
    // Enter that a control did not take must not reach QDialog's default-button handling.
    void keyPressEvent(QKeyEvent* e) override;
};
