#pragma once
// The base of the module's tool-bar windows: a fixed border, centred on the screen, and a white
// tool bar area across the top. It has no behaviour of its own; derived windows put their
// buttons on ToolBar1 and their content in AreaCliente.
//
// It is a QDialog so that a derived window can be shown modelessly (show) or modally (exec)
// like any other window of the module.

#include <QDialog>

class QFrame;
class QToolBar;
class QVBoxLayout;

class TF_Global_Form5 : public QDialog {
    Q_OBJECT
  public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);

    QFrame* Panel_ToolBar;     // white band, 37 px high
    QFrame* Panel_TopToolBar;  // thin spacer at the top of the band
    QToolBar* ToolBar1;        // buttons 26 px high
    QFrame* Panel_Separator_1; // one-pixel gap at the start of the tool bar
    QFrame* Bevel_Panel;       // line under the band
    QWidget* AreaCliente;      // where derived windows lay out their content

    // A vertical divider between groups of tool bar buttons.
    QFrame* NovoDivisor();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    bool FCentralizado = false;
};
