/*
 * Lists and prints the inconsistencies recorded by the on-line accounting. The constructor opens
 * Q_Inconsistencia once, and AtualizaGrade copies its rows into TModeloInconsistencias, rewinds
 * the query and refreshes the total label; FormShow repeats that on every show. Printing runs
 * B_ImprimeClick, ImprimeRelatorio, then TRelatorioInconsistencias::Print, which first calls
 * BeforePrint to copy the company and period texts from the form, then has a TDesenho walk the
 * same query, drawing the header, the rows and the footer page by page. kColunas drives both the
 * grid and the report, so changing it changes both.
 */
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include "Aplicacao.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "U_ORVEL.h"

#include <QHeaderView>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTableView>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Starts null; code that uses the list must check it first.
TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

namespace {
// Campo is the query field the grid reads; for the last column the report reads DESCRICAO_ERRO
// instead, the full text behind the 250-character DESCRICAO.
struct TColuna {
    const char* Campo;
    const char* Titulo;
    double LarguraMm; // report column width; 0 = the rest of the line
};

// Grid and report share the columns; the grid shows the description cut at 250 characters,
// the report the whole text.
// clang-format off
const TColuna kColunas[] = {
    {"CODIGO_EMPRESA", "Empresa",   14},
    {"DATA",           "Data",      31},
    {"CHAVE",          "Chave",     34},
    {"ESPECIE",        "Espécie",   14},
    {"DOCUMENTO",      "Documento", 24},
    {"DESCRICAO",      "Descrição",  0},
};
// clang-format on
constexpr int kNumColunas = int(std::size(kColunas));

// A4 with the plant's usual margins: a quarter inch around, three quarters at the foot.
QPageLayout LayoutPagina() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(6.35, 6.35, 6.35, 19.05),
                       QPageLayout::Millimeter);
}

QFont Fonte(double pontos, bool negrito = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(pontos);
    f.setBold(negrito);
    return f;
}

// Draws the pages of the report; one instance per print run.
class TDesenho {
  public:
    // Mm converts millimetres to device units, e.g. at 1200 dpi 1200 / 25.4 ≈ 47.2 units per mm;
    // Largura and Altura are the paintable page size in device units.
    TDesenho(QPainter& p, QPagedPaintDevice& d, const TRelatorioInconsistencias& r)
        : P(p), D(d), R(r), Mm(d.logicalDpiY() / 25.4), Largura(d.width()), Altura(d.height()) {}

    // At least one page is always drawn: an empty query gives a page with only the header and the
    // footer. The result is the last page number.
    int Desenha(TQuery& dados) {
        IniciaPagina();
        for (dados.First(); !dados.Eof(); dados.Next())
            Detalhe(dados);
        Rodape();
        return Pagina;
    }

  private:
    // Sums the widths of the columns to the left, e.g. X(2) = (14 + 31) mm and X(5) = 117 mm.
    double X(int coluna) const {
        double x = 0;
        for (int i = 0; i < coluna; ++i)
            x += kColunas[i].LarguraMm * Mm;
        return x;
    }
    double LarguraColuna(int coluna) const {
        // The width-0 column takes whatever is left of the line, roughly 80 mm on A4 with these
        // margins.
        return kColunas[coluna].LarguraMm > 0 ? kColunas[coluna].LarguraMm * Mm : Largura - X(coluna);
    }
    // Detail lines must end above the 8 mm footer band.
    double LimiteDetalhe() const { return Altura - AlturaRodape(); }
    double AlturaRodape() const { return 8 * Mm; }

    void Texto(const QRectF& r, int alinhamento, const QString& t) {
        // Text is cut with an ellipsis to the cell width, so it never runs into the next column.
        const QString cabe = P.fontMetrics().elidedText(t, Qt::ElideRight, int(r.width()));
        P.drawText(r, alinhamento | Qt::AlignVCenter | Qt::TextSingleLine, cabe);
    }

    void IniciaPagina() {
        ++Pagina;
        Y = 0;
        P.setFont(Fonte(12, true));
        const double hTitulo = P.fontMetrics().height() * 1.4;
        Texto(QRectF(0, Y, Largura, hTitulo), Qt::AlignHCenter,
              QStringLiteral("Relação Inconsistências Contabilização"));
        Y += hTitulo;

        P.setFont(Fonte(9));
        const double hLinha = P.fontMetrics().height() * 1.2;
        const double rotulo = 20 * Mm;
        P.setFont(Fonte(9, true));
        Texto(QRectF(0, Y, rotulo, hLinha), Qt::AlignLeft, QStringLiteral("Empresa:"));
        P.setFont(Fonte(9));
        Texto(QRectF(rotulo, Y, Largura - rotulo, hLinha), Qt::AlignLeft, R.EmpresaTexto);
        Y += hLinha;
        P.setFont(Fonte(9, true));
        Texto(QRectF(0, Y, rotulo, hLinha), Qt::AlignLeft, QStringLiteral("Período:"));
        P.setFont(Fonte(9));
        Texto(QRectF(rotulo, Y, Largura - rotulo, hLinha), Qt::AlignLeft, R.PeriodoTexto);
        Y += hLinha + 1.5 * Mm;

        P.setFont(Fonte(8, true));
        const double hCab = P.fontMetrics().height() * 1.3;
        for (int c = 0; c < kNumColunas; ++c)
            Texto(QRectF(X(c), Y, LarguraColuna(c) - Mm, hCab), Qt::AlignLeft,
                  QString::fromUtf8(kColunas[c].Titulo));
        Y += hCab;
        P.drawLine(QPointF(0, Y), QPointF(Largura, Y));
        Y += 0.8 * Mm;
    }

    void Rodape() {
        // The rule sits 6 mm above the page bottom; the caption, the issue date and the page
        // number share one 5 mm band below it, aligned left, centre and right.
        const double topo = Altura - AlturaRodape() + 2 * Mm;
        P.drawLine(QPointF(0, topo), QPointF(Largura, topo));
        P.setFont(Fonte(7));
        const QRectF faixa(0, topo + Mm, Largura, AlturaRodape() - 3 * Mm);
        Texto(faixa, Qt::AlignLeft, R.Legenda);
        Texto(faixa, Qt::AlignHCenter, QStringLiteral("Emissão: ") + DateToStr(Date()));
        Texto(faixa, Qt::AlignRight, QStringLiteral("Pag.: ") + QString::number(Pagina));
    }

    // The footer is drawn before the page break, so every page, not only the last, carries its
    // number; a device that refuses a new page stops the print with an Exception.
    void NovaPagina() {
        Rodape();
        if (!D.newPage())
            throw Exception(QStringLiteral("Não foi possível iniciar uma nova página do relatório."));
        IniciaPagina();
    }

    // One inconsistency: the short fields on the first line, the description as a block that
    // grows to fit and continues on the next page when it has to.
    void Detalhe(TQuery& dados) {
        P.setFont(Fonte(8));
        const int cDescricao = kNumColunas - 1;
        // Laid out against the device, so the line widths are in the same units as LarguraColuna;
        // breaking anywhere lets a long word without spaces still wrap.
        QTextLayout bloco(dados.FieldByName(QStringLiteral("DESCRICAO_ERRO")).AsString(), Fonte(8), &D);
        QTextOption opcao;
        opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        bloco.setTextOption(opcao);
        bloco.beginLayout();
        for (QTextLine l = bloco.createLine(); l.isValid(); l = bloco.createLine())
            l.setLineWidth(LarguraColuna(cDescricao));
        bloco.endLayout();

        const double hLinha = P.fontMetrics().height();
        // The first line is checked before the short fields, so the fields and the start of the
        // description always share a page.
        if (Y + hLinha > LimiteDetalhe())
            NovaPagina();
        for (int c = 0; c < cDescricao; ++c)
            Texto(QRectF(X(c), Y, LarguraColuna(c) - Mm, hLinha), Qt::AlignLeft,
                  dados.FieldByName(QString::fromLatin1(kColunas[c].Campo)).AsString());
        for (int i = 0; i < bloco.lineCount(); ++i) {
            const QTextLine l = bloco.lineAt(i);
            // Each description line is checked on its own, so a long block continues on the next
            // page; the short fields are not repeated there.
            if (Y + l.height() > LimiteDetalhe())
                NovaPagina();
            // l.y() is the line's offset inside the block; subtracting it places the line at the
            // current Y.
            l.draw(&P, QPointF(X(cDescricao), Y - l.y()));
            Y += l.height();
        }
        // An empty description still takes one line, so the next row does not overlap this one.
        if (bloco.lineCount() == 0)
            Y += hLinha;
        Y += 0.8 * Mm;
    }

    QPainter& P;
    QPagedPaintDevice& D;
    const TRelatorioInconsistencias& R;
    const double Mm; // device units per millimetre
    const double Largura;
    const double Altura;
    double Y = 0;
    int Pagina = 0;
};
} // namespace

// ---- TModeloInconsistencias ----

void TModeloInconsistencias::Carrega(TQuery& q) {
    // The reset tells the attached views to reread everything; an inactive query leaves the model
    // empty.
    beginResetModel();
    FLinhas.clear();
    if (q.Active()) {
        FLinhas.reserve(size_t(q.RecordCount()));
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList linha;
            for (const TColuna& c : kColunas)
                linha << q.FieldByName(QString::fromLatin1(c.Campo)).AsString();
            FLinhas.push_back(std::move(linha));
        }
        // Leaves the query on its first row after the copy walked it to the end.
        q.First();
    }
    endResetModel();
}

int TModeloInconsistencias::rowCount(const QModelIndex& pai) const {
    // A flat table: any valid parent has no rows or columns.
    return pai.isValid() ? 0 : int(FLinhas.size());
}

int TModeloInconsistencias::columnCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : kNumColunas;
}

QVariant TModeloInconsistencias::data(const QModelIndex& indice, int papel) const {
    // The tooltip shows the same text, so a cell cut by the column width can be read whole (up to
    // the 250 characters of DESCRICAO).
    if (!indice.isValid() || (papel != Qt::DisplayRole && papel != Qt::ToolTipRole))
        return {};
    // value() gives an empty string for a column the row does not have.
    return FLinhas[size_t(indice.row())].value(indice.column());
}

QVariant TModeloInconsistencias::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    // Vertical headers and out-of-range sections fall back to the base class.
    if (orientacao != Qt::Horizontal || secao < 0 || secao >= kNumColunas)
        return QAbstractTableModel::headerData(secao, orientacao, papel);
    if (papel == Qt::DisplayRole)
        return QString::fromUtf8(kColunas[secao].Titulo);
    if (papel == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

// ---- TRelatorioInconsistencias ----

int TRelatorioInconsistencias::Print(QPagedPaintDevice& dispositivo, TQuery& dados) {
    // Runs first, so EmpresaTexto and PeriodoTexto are current before anything is drawn.
    if (BeforePrint)
        BeforePrint();
    // The layout must be set before begin() so the painter sees the A4 page and its margins.
    dispositivo.setPageLayout(LayoutPagina());
    QPainter p;
    if (!p.begin(&dispositivo))
        throw Exception(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    const int paginas = TDesenho(p, dispositivo, *this).Desenha(dados);
    // Drawing leaves the query at its end; this rewinds it for the grid and later prints.
    dados.First();
    if (!p.end())
        throw Exception(QStringLiteral("Não foi possível concluir a impressão do relatório."));
    return paginas;
}

// ---- TF_ProcessarContabilizacaoInconsistencia ----

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent), Q_Inconsistencia(QStringLiteral("Data_Base")) {
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    resize(800, 450);

    NovoDivisor();
    B_Imprime = new QToolButton(ToolBar1);
    B_Imprime->setObjectName(QStringLiteral("B_Imprime"));
    B_Imprime->setText(QStringLiteral("&Imprime"));
    B_Imprime->setToolTip(QStringLiteral("Imprimir o relatório"));
    B_Imprime->setFocusPolicy(Qt::NoFocus);
    ToolBar1->addWidget(B_Imprime);
    // The click is routed through Guarda, so the printer Exceptions thrown in B_ImprimeClick do
    // not leave the handler unhandled.
    connect(B_Imprime, &QToolButton::clicked, this, [this] { Guarda(this, [this] { B_ImprimeClick(); }); });

    ModeloInconsistencia = new TModeloInconsistencias(this);
    GradeInconsistencia = new QTableView(AreaCliente);
    GradeInconsistencia->setObjectName(QStringLiteral("GradeInconsistencia"));
    GradeInconsistencia->setModel(ModeloInconsistencia);
    GradeInconsistencia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GradeInconsistencia->setSelectionBehavior(QAbstractItemView::SelectRows);
    GradeInconsistencia->setSelectionMode(QAbstractItemView::SingleSelection);
    GradeInconsistencia->verticalHeader()->hide();
    GradeInconsistencia->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    GradeInconsistencia->horizontalHeader()->setStretchLastSection(true);
    GradeInconsistencia->setWordWrap(false);
    // Widths in pixels for the first five columns; the description stretches over the rest.
    const int larguras[] = {70, 130, 140, 60, 100};
    for (int c = 0; c < int(std::size(larguras)); ++c)
        GradeInconsistencia->setColumnWidth(c, larguras[c]);

    RodapeTotal = new QLabel(AreaCliente);
    RodapeTotal->setObjectName(QStringLiteral("RodapeTotal"));

    auto* layout = new QVBoxLayout(AreaCliente);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    layout->addWidget(GradeInconsistencia, 1);
    layout->addWidget(RodapeTotal);

    // The total sits under the Empresa column wherever that column is scrolled or resized to.
    connect(GradeInconsistencia->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { AlinhaRodape(); });
    connect(GradeInconsistencia->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { AlinhaRodape(); });

    Relatorio.BeforePrint = [this] { RelatorioBeforePrint(); };

    // The list opens with the window; a database error here goes to whoever creates it.
    Q_Inconsistencia.SQL << QStringLiteral("select i.*, substr(i.descricao_erro, 1, 250) descricao from "
                                           "orvel_fis.inconsistencia_contabilizacao i "
                                           "order by i.data, i.especie");
    Q_Inconsistencia.Open();
    AtualizaGrade();

    // Runs after the query opened, so a failing open means FormCreate never runs.
    FormCreate();
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate() {
    // The base part (TF_Single_Form5::FormCreate) already ran in the base constructor.
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    // The period is the server's current date to itself, a single day.
    const QString hoje = DateToStr(DataServidor());
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::showEvent(QShowEvent* e) {
    TF_Single_Form5::showEvent(e);
    Guarda(this, [this] { FormShow(); });
}

void TF_ProcessarContabilizacaoInconsistencia::FormShow() {
    // Whoever opens the window may have reopened the query since it was created.
    AtualizaGrade();
}

void TF_ProcessarContabilizacaoInconsistencia::AtualizaGrade() {
    ModeloInconsistencia->Carrega(Q_Inconsistencia);
    // The count is the model's rows, the copy taken by Carrega.
    RodapeTotal->setText(QStringLiteral("Total:") +
                         FormatFloat(QStringLiteral(",0"), ModeloInconsistencia->rowCount()));
    AlinhaRodape();
}

void TF_ProcessarContabilizacaoInconsistencia::AlinhaRodape() {
    QHeaderView* cab = GradeInconsistencia->horizontalHeader();
    // sectionViewportPosition goes negative when the grid is scrolled past the first column; e.g.
    // scrolled 30 px with a 1 px frame gives -29, clamped to a 0 margin.
    const int x = GradeInconsistencia->frameWidth() + cab->sectionViewportPosition(0);
    RodapeTotal->setContentsMargins(std::max(0, x), 2, 0, 2);
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint() {
    Relatorio.EmpresaTexto = sEmpresaContabil;
    Relatorio.PeriodoTexto = sPeriodoContabil;
}

int TF_ProcessarContabilizacaoInconsistencia::ImprimeRelatorio(QPagedPaintDevice& dispositivo) {
    return Relatorio.Print(dispositivo, Q_Inconsistencia);
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    // High resolution makes Mm large, so the report's millimetre sizes map to many device units.
    QPrinter impressora(QPrinter::HighResolution); // the default printer
    // With no printer installed the default printer is invalid, and nothing is printed.
    if (impressora.outputFormat() != QPrinter::NativeFormat || !impressora.isValid())
        throw Exception(QStringLiteral("Nenhuma impressora disponível para imprimir o relatório."));
    impressora.setDocName(windowTitle());
    ImprimeRelatorio(impressora);
}
