// The accounting inconsistency list: its texts, the grid and the printed report.

#include "BancoDeTeste.h"
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include <QFile>
#include <QLabel>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Adds company 1 on top of what TesteComBanco sets up; the report's company line is expected to be
// its name in upper case.
class InconsistenciaTest : public TesteComBanco {
  protected:
    void SetUp() override {
        TesteComBanco::SetUp();
        // When the base setup skipped the test or failed fatally, the insert is not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        Banco->Executa(QStringLiteral("insert into orvel_fis.empresa (codigo_empresa, razao_social) values "
                                      "(1, 'Frigorífico Exemplo Ltda')"));
    }
    // Today's date comes from the database server in the DD/MM/YYYY layout the report prints, so
    // expectations follow the server's day rather than the test machine's clock.
    QString HojeNoServidor() {
        return Banco->Valor(QStringLiteral("select to_char(localtimestamp, 'DD/MM/YYYY')"));
    }
};

// Text of a PDF as poppler reads it, blanks squeezed; empty when the tool is missing.
QString TextoDoPdf(const QString& arquivo) {
    // Looks pdftotext up on the PATH; an empty result lets the caller fail with a setup hint
    // instead of checking nothing.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        return {};
    QProcess p;
    // "-enc UTF-8" fixes the output encoding so accented words such as "Espécie" compare as text,
    // and "-" sends the text to standard output.
    p.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), arquivo, QStringLiteral("-")});
    p.waitForFinished(30000);
    // simplified() turns line breaks and runs of blanks into single spaces, so a phrase the layout
    // split over lines still matches as one string.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Page objects in the file (Qt writes them uncompressed).
int PaginasDoPdf(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The lookahead rejects "/Pages" (the page tree) and longer names, so each match is one page
    // object; a two-page file has one "/Type /Pages" and two "/Type /Page".
    static const QRegularExpression pagina(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    // Latin-1 maps every byte to one character, so binary stream content cannot break the
    // decoding.
    return int(QString::fromLatin1(f.readAll()).count(pagina));
}

TEST_F(InconsistenciaTest, CompanyAndPeriodOfTheReport) {
    TF_ProcessarContabilizacaoInconsistencia form;
    form.RelatorioBeforePrint();
    EXPECT_EQ(form.Relatorio.EmpresaTexto, QStringLiteral("FRIGORÍFICO EXEMPLO LTDA"));
    const QString hoje = HojeNoServidor();
    EXPECT_EQ(form.Relatorio.PeriodoTexto, hoje + QStringLiteral(" a ") + hoje);
    // The backreference \1 forces both ends of the period to be the same date, e.g. "05/03/2025 a
    // 05/03/2025".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(\\d\\d/\\d\\d/\\d{4}) a \\1$"))
                    .match(form.Relatorio.PeriodoTexto)
                    .hasMatch());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Inconsistências Contábeis"));
}

TEST_F(InconsistenciaTest, GridListsByDateAndKindWithTheTotal) {
    // Rows go in as K3, K1, K2; sorted by date and then kind they come out as K1 (04/03), K2 (CTE)
    // and K3 (NF), so the documents read 1, 2, 3 and the 300-character text lands on the last row.
    Banco->Executa(QStringLiteral("insert into orvel_fis.inconsistencia_contabilizacao (codigo_empresa, "
                                  "data, chave, especie, documento, descricao_erro) values"
                                  " (1, '2025-03-05 10:00', 'K3', 'NF', '3', repeat('x', 300)),"
                                  " (1, '2025-03-04 09:00', 'K1', 'NF', '1', 'primeira'),"
                                  " (1, '2025-03-05 10:00', 'K2', 'CTE', '2', 'segunda')"));
    TF_ProcessarContabilizacaoInconsistencia form;
    const QAbstractItemModel* m = form.GradeInconsistencia->model();
    ASSERT_EQ(m->rowCount(), 3);
    QStringList titulos, documentos;
    for (int c = 0; c < m->columnCount(); ++c) {
        titulos << m->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    }
    for (int r = 0; r < 3; ++r)
        documentos << m->index(r, 4).data().toString();
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Empresa"), QStringLiteral("Data"),
                                    QStringLiteral("Chave"), QStringLiteral("Espécie"),
                                    QStringLiteral("Documento"), QStringLiteral("Descrição")}));
    EXPECT_EQ(documentos, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Only the first 10 characters are compared, so any time the column adds is ignored.
    EXPECT_EQ(m->index(0, 1).data().toString().left(10), QStringLiteral("04/03/2025"));
    EXPECT_EQ(m->index(2, 5).data().toString().size(), 250); // the grid shows the start of long texts
    EXPECT_EQ(form.RodapeTotal->text(), QStringLiteral("Total:3"));
    EXPECT_EQ(form.GradeInconsistencia->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The window is reopened with more rows: showing it refreshes the grid and the total.
    Banco->Executa(QStringLiteral(
        "insert into orvel_fis.inconsistencia_contabilizacao (codigo_empresa, documento, descricao_erro)"
        " select 1, g::text, 'lote' from generate_series(1, 1231) g"));
    form.Q_Inconsistencia.Close();
    form.Q_Inconsistencia.Open();
    // Close and Open re-run the query; FormShow is what recomputes the footer.
    form.FormShow();
    EXPECT_EQ(form.RodapeTotal->text(), QStringLiteral("Total:1.234"));
}

TEST_F(InconsistenciaTest, ReportPrintsEveryRowWithTheWholeDescriptionOnNumberedPages) {
    // 40 rows with long descriptions need more than one page; each description ends with a
    // marker past the 250 characters the grid shows.
    Banco->Executa(QStringLiteral(
        "insert into orvel_fis.inconsistencia_contabilizacao (codigo_empresa, data, chave, especie, "
        "documento, descricao_erro)"
        " select 1, '2025-03-05 08:00'::timestamp + g * interval '1 minute', 'CHAVE' || g, 'NF', 'DOC' || g,"
        "        repeat('Conta contábil não informada para o CFOP 5101. ', 12) || 'FIMDESCRICAO' || g"
        "   from generate_series(1, 40) g"));
    TF_ProcessarContabilizacaoInconsistencia form;
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("relatorio.pdf"));
    int paginas = 0;
    {
        // The writer lives in its own block so its destruction finishes the file before it is
        // counted and read.
        QPdfWriter pdf(arquivo);
        pdf.setResolution(300);
        paginas = form.ImprimeRelatorio(pdf);
    }
    EXPECT_GE(paginas, 2);
    // The returned page count must match the page objects actually written.
    EXPECT_EQ(PaginasDoPdf(arquivo), paginas);
    // Printing walks the rows, yet the cursor must still be on the row it started on.
    EXPECT_EQ(form.Q_Inconsistencia.RecNo(), 0); // the grid's cursor is left where it was

    const QString texto = TextoDoPdf(arquivo);
    // A missing tool is a failure, not a skip, so the text checks never pass unchecked.
    if (texto.isEmpty())
        GTEST_FAIL() << "pdftotext (poppler-utils) is not installed: run scripts/setup";
    const QString hoje = HojeNoServidor();
    for (const QString& esperado :
         {QStringLiteral("Relação Inconsistências Contabilização"),
          QStringLiteral("Empresa: FRIGORÍFICO EXEMPLO LTDA"),
          QStringLiteral("Período: ") + hoje + QStringLiteral(" a ") + hoje, QStringLiteral("Espécie"),
          QStringLiteral("Emissão:"), QStringLiteral("Pag.: 1"), QStringLiteral("Pag.: %1").arg(paginas),
          QStringLiteral("ORVEL - Produção Automatizada")})
        EXPECT_TRUE(texto.contains(esperado)) << esperado.toStdString();
    // No page number beyond the last page may appear.
    EXPECT_FALSE(texto.contains(QStringLiteral("Pag.: %1").arg(paginas + 1)));
    for (int i = 1; i <= 40; ++i) {
        // The trailing space keeps "DOC1" from matching inside "DOC10".
        EXPECT_TRUE(texto.contains(QStringLiteral("DOC%1 ").arg(i))) << i;
        // The sentence is 47 characters, repeated 12 times (564), so the marker lies far past 250
        // and proves the whole description was printed.
        EXPECT_TRUE(texto.contains(QStringLiteral("FIMDESCRICAO%1").arg(i))) << i;
    }
}

// With no rows the report still yields exactly one page, both by the returned count and in the
// file.
TEST_F(InconsistenciaTest, EmptyListStillPrintsOnePage) {
    TF_ProcessarContabilizacaoInconsistencia form;
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("vazio.pdf"));
    int paginas = 0;
    {
        QPdfWriter pdf(arquivo);
        paginas = form.ImprimeRelatorio(pdf);
    }
    EXPECT_EQ(paginas, 1);
    EXPECT_EQ(PaginasDoPdf(arquivo), 1);
}

} // namespace
