#pragma once
// The list of accounting inconsistencies that the on-line accounting recorded when a posting
// failed. The error dialog opens it (only when there is something to list); the operator can
// print it to fix the registrations.

#include "C_Form5.h"
#include "Query.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <vector>

class QLabel;
class QPagedPaintDevice;
class QTableView;
class QToolButton;

// The rows of the inconsistency query as the grid shows them (a copy: the query's cursor stays
// free for the report).
class TModeloInconsistencias : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void Carrega(TQuery& q);
    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

  private:
    std::vector<QStringList> FLinhas;
};

// The printed list: A4 with the company and the period at the top, one block per inconsistency
// with its whole description, and the page number at the foot of every page.
class TRelatorioInconsistencias {
  public:
    QString EmpresaTexto; // filled by BeforePrint
    QString PeriodoTexto;
    std::function<void()> BeforePrint;
    QString Legenda = QStringLiteral("ORVEL - Produção Automatizada"); // footer caption

    // Lays the query's rows out on the device, page by page. Returns the number of pages.
    // Raises Exception when the device cannot be painted on (no printer).
    int Print(QPagedPaintDevice& dispositivo, TQuery& dados);
};

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
  public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);

    QToolButton* B_Imprime;
    TQuery Q_Inconsistencia;
    TModeloInconsistencias* ModeloInconsistencia;
    QTableView* GradeInconsistencia;
    QLabel* RodapeTotal; // "Total:" and the row count, under the Empresa column
    TRelatorioInconsistencias Relatorio;

    void FormCreate();
    void FormShow();
    void B_ImprimeClick();
    void RelatorioBeforePrint();
    // Prints Relatorio on any paged device (the printer, or a PDF file). Returns the page count.
    int ImprimeRelatorio(QPagedPaintDevice& dispositivo);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void AtualizaGrade();
    void AlinhaRodape();

    QString sEmpresaContabil; // company shown on the report
    QString sPeriodoContabil; // period shown on the report
};

// The list while the error dialog has it open; nullptr otherwise.
extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;
