#pragma once
// The day's production events of a line, as the station's grid shows them (MainTable). Rows come
// in pages of 28 as the user scrolls, so a busy day opens as fast as a quiet one.

#include "TDateTime.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QSet>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTableView;
class QTimer;
class TQuery;

// Which legend swatch paints an event row, decided from its message alone.
enum class TCorEvento { Normal, ErroGeral, CaixaUtilizada };
TCorEvento CorDaMensagem(const QVariant& mensagem);

class TModeloEventos : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int TamanhoPagina = 28;

    enum Coluna { Registro, Serial, Produto, Descricao, PesoBruto, Tara, PesoLiquido, Qtd, OP, Numero, Mensagem, QuantidadeColunas };

    explicit TModeloEventos(QObject* parent = nullptr);
    ~TModeloEventos() override;

    // The colour of a swatch, asked at paint time so the legend and the grid always agree.
    std::function<QColor(TCorEvento)> CorLegenda;

    // When set (a headless station), every row that a refresh shows for the first time is handed
    // to it as TextoLinha, oldest first, once per event: there is no screen to read the grid on.
    std::function<void(const QString&)> SaidaLinhasNovas;

    // A row as the grid shows it: the displayed texts of its columns joined by " | ".
    QString TextoLinha(int linha) const;

    // Closes and reopens: binds the date and the line (0 = every line) and reads the first page.
    // The rows are cleared first, so a failure leaves the grid empty.
    void Abre(TDateTime dataCriacao, double idLinhaProducao);
    void Fecha();
    bool Ativo() const { return FAtivo; }
    TDateTime Dia() const { return FData; }
    double Linha() const { return FLinhaProducao; }

    // The rows a refresh reads at most; more than that and it reads the first page again.
    static constexpr int MaximoNovas = 4 * TamanhoPagina;
    enum class TPagina { Primeira, Continua, Novas };

    // Reads the events that arrived since the last refresh and puts them in place above the rows
    // shown (the rows already loaded, pages read by scrolling included, stay). What the station
    // does after every box, instead of reopening the grid.
    void AtualizaNovas();

    // The statement of one page: the day's events newest first, from just below `ultimoId` when
    // continuing.
    static QString SQLPagina(bool continua);
    // The statement of a page of one line (or of every line), or of the events newer than a key.
    static QString SQLPagina(TPagina pagina, bool umaLinha);
    // Sets `q` to the statement of that page, prepared on the server, with its binds; `chave` is
    // the last row shown (Continua) or the key the new rows come after (Novas).
    static void PreparaComando(TQuery& q, TPagina pagina, TDateTime dataCriacao, double idLinhaProducao,
                               std::optional<qint64> chave);
    // Sets `q` to the statement of one page of that day and line, with its binds: the page after the
    // row `ultimoId`, or the first page without it.
    static void PreparaPagina(TQuery& q, TDateTime dataCriacao, double idLinhaProducao,
                              std::optional<qint64> ultimoId);
    // The statement the next page would run, as the grid would send it.
    void PreparaProximaPagina(TQuery& q) const { PreparaPagina(q, FData, FLinhaProducao, FUltimoId); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The background of a row by the colour rule (cxGrid1DBTableView1CustomDrawCell).
    QColor cxGrid1DBTableView1CustomDrawCell(int linha) const;
    QVariant MensagemDaLinha(int linha) const;
    static int LarguraColuna(int coluna);

private:
    struct TLinha {
        QStringList Textos;
        QVariant Mensagem;
        TCorEvento Cor = TCorEvento::Normal;
        qint64 Id = 0;
    };
    void BuscaPagina();
    void EntregaLinhasNovas();
    static TLinha LeLinha(const TQuery& q);

    std::vector<TLinha> FLinhas;
    bool FAtivo = false;
    bool FFim = true;
    TDateTime FData = 0;
    double FLinhaProducao = 0;
    std::optional<qint64> FUltimoId; // the key of the last row shown: the next page starts below it
    std::optional<qint64> FMaisNovoId; // the key of the newest row shown
    std::optional<qint64> FDesdeId;    // the newest key one refresh ago: the next refresh reads above it
    QSet<qint64> FIds;                 // keys of the rows loaded
    // The prepared statements of the pages and of the refresh, kept so each is only executed.
    std::unique_ptr<TQuery> FPaginaQ, FNovasQ;
    QSet<qint64> FEntregues; // ids already handed to SaidaLinhasNovas, across refreshes
};

// Sizes the grid's rows to their wrapped text once, when they arrive (and again only when a column's
// width changes). A header left to size every row to its contents measures all the rows loaded
// each time a page comes, so scrolling a busy day would cost more with every page.
class TAlturaLinhasEvento : public QObject {
    Q_OBJECT
public:
    explicit TAlturaLinhasEvento(QTableView* grade);

private:
    void MedeLinhas(int primeira, int ultima);
    QTableView* FGrade;
    QTimer* FRemedida; // after a column's width changed: every row once, when the dragging stops
};

// Draws every cell white with black text, the selected row included, unless the colour rule
// paints it: selection must not hide an error colour.
class TDesenhoCelulaEvento : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
