#pragma once
// TF_Preview: the module's screen preview of a report. A maximised window with a toolbar to print,
// page through and zoom, the page viewer and a status line. The report is generated into the
// viewer the first time the page box takes the focus, which happens as soon as the window shows.
//
// Owner: the window that opens it (Execute runs it modally; the opener releases it). Thread: the
// user-interface thread. Printing asks for the printer through the message service, so it shows
// Qt's print dialog to a person and prints at once where the service only records (headless runs,
// tests).

#include <QDialog>
#include <QPointer>
#include <QString>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;
class TNumEdit;
class TppViewer;
class TRelatorio;

class TF_Preview : public QDialog {
    Q_OBJECT
    // Print to this PDF file instead of a printer (tools that run without a person set it).
    Q_PROPERTY(QString ArquivoImpressao MEMBER ArquivoImpressao)
  public:
    explicit TF_Preview(QWidget* parent = nullptr);

    QToolButton* B_Sair = nullptr;
    QToolButton* B_Imprime = nullptr;
    QGroupBox* GrupoPaginacao = nullptr;
    QToolButton* SpeedButton3 = nullptr; // first page
    QToolButton* SpeedButton4 = nullptr; // previous page
    TNumEdit* NumEdit1 = nullptr;        // the page box
    QToolButton* SpeedButton5 = nullptr; // next page
    QToolButton* SpeedButton6 = nullptr; // last page
    QGroupBox* GrupoZoom = nullptr;
    QComboBox* AdrockComboBox1 = nullptr;
    TppViewer* ppViewer1 = nullptr;
    QLabel* L_Status = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* Irparapgina1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* Sair1 = nullptr;

    // The report has been generated into the viewer.
    bool Executed = false;
    QString ArquivoImpressao;

    // Attaches the report to the viewer and shows the window modally; returns when it closes.
    void Execute(TRelatorio* Report);
    // Attaches the report without showing the window (Execute's first half).
    void AnexaRelatorio(TRelatorio* Report);

  public slots:
    void FormShow();
    void NumEdit1Enter();
    void NumEdit1Exit();
    bool NumEdit1KeyDown(int Key, Qt::KeyboardModifiers Shift);
    void ppViewer1PageChange();
    void ppViewer1StatusChange();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void B_ImprimeClick();
    void B_SairClick();
    void Irparapgina1Click();
    void Zoom1Click();
    void AdrockComboBox1Change();

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void MontaTela();
    // Goes to the page in the page box; a value that is not a whole number raises EConvertError.
    void VaiParaPaginaDaCaixa();
};

// The preview window open now, if any.
extern QPointer<TF_Preview> F_Preview;
