#include "ModeloEventos.h"

#include "Aplicacao.h"
#include "FormatoModulo.h"
#include "Query.h"

#include <QBrush>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {
const QString FormatoPeso = QStringLiteral(",0.000;-,0.000");

struct TDefinicaoColuna {
    const char* Titulo;
    const char* Campo;
    enum { DataHora, Texto, Peso } Formato;
    int Largura;
    bool Direita;
};

// Display order, captions, fields, formats and widths of the grid.
const TDefinicaoColuna Colunas[TModeloEventos::QuantidadeColunas] = {
    {"Registro", "DATA_CRIACAO", TDefinicaoColuna::DataHora, 145, false},
    {"Serial", "ID_PRE_ETIQUETA", TDefinicaoColuna::Texto, 64, false},
    {"Produto", "CODIGO_PRODUTO", TDefinicaoColuna::Texto, 66, false},
    {"Descrição", "DESCPRODUTO", TDefinicaoColuna::Texto, 250, false},
    {"Peso Bruto", "PESO", TDefinicaoColuna::Peso, 79, true},
    {"Tara", "TARA", TDefinicaoColuna::Peso, 56, true},
    {"Peso Liquido", "PESO_LIQUIDO", TDefinicaoColuna::Peso, 79, true},
    {"Qtd", "QTD_PECAS", TDefinicaoColuna::Texto, 49, true},
    {"OP", "OP", TDefinicaoColuna::Texto, 80, true},
    {"Número", "NUMERO_CAIXA", TDefinicaoColuna::Texto, 98, false},
    {"Mensagem", "MENSAGEM", TDefinicaoColuna::Texto, 400, false},
};
} // namespace

TCorEvento CorDaMensagem(const QVariant& mensagem) {
    if (mensagem.isNull() || !mensagem.isValid())
        return TCorEvento::Normal;
    const QString texto = mensagem.toString().trimmed();
    if (!texto.contains(QLatin1String("ERROR")))
        return TCorEvento::Normal;
    // The four digits of "ERROR_nnnn"; whatever else stands there counts as 0.
    const auto codigo = static_cast<quint16>(StrToIntDef(texto.mid(6, 4), 0));
    if (codigo == 5)
        return TCorEvento::CaixaUtilizada;
    if (codigo >= 1 && codigo <= 9999)
        return TCorEvento::ErroGeral;
    return TCorEvento::Normal;
}

TModeloEventos::TModeloEventos(QObject* parent) : QAbstractTableModel(parent) {}
TModeloEventos::~TModeloEventos() = default;

QString TModeloEventos::SQLPagina(bool continua) { return SQLPagina(continua ? TPagina::Continua : TPagina::Primeira, true); }

QString TModeloEventos::SQLPagina(TPagina pagina, bool umaLinha) {
    // Both branches carry the page condition themselves, so each reads only from just below the
    // last row shown (or just above the newest one), in key order.
    QString condicaoPagina;
    if (pagina == TPagina::Continua)
        condicaoPagina = QStringLiteral("   and pa.id_producao_automatica < :ultimo_id\n");
    else if (pagina == TPagina::Novas)
        condicaoPagina = QStringLiteral("   and pa.id_producao_automatica > :desde_id\n");
    // The day as one value (same rows as "from midnight to the next midnight"): it matches the
    // indexes on the day and the key, which hand the day's events over already in key order.
    QString dia = QStringLiteral("   and date_trunc('day', pa.data_criacao) = date_trunc('day', :data_criacao::timestamp)\n");
    // One line, or every line: two statements rather than one condition that means either, because
    // the statement is prepared once and planned for any line; only a plan for one line can start
    // from the index of the day and the line. A line id is a whole number, so a fractional one
    // matches nothing.
    if (umaLinha)
        dia += QStringLiteral("   and pa.id_linha_producao = trunc(:id_linha_producao::numeric)::bigint\n"
                              "   and :id_linha_producao::numeric = trunc(:id_linha_producao::numeric)\n");
    // UNION ALL where a plain UNION would remove duplicates: there are none to remove (every row
    // carries its own id_producao_automatica and the branches are disjoint on id_pre_etiqueta).
    // Each branch takes its own newest page and the two pages are merged: the merge of two top-N
    // lists is the top N of the whole, and each branch can then walk its index backwards and stop,
    // instead of the server sorting the whole day.
    const int linhas = pagina == TPagina::Novas ? MaximoNovas : TamanhoPagina;
    const QString limite = QStringLiteral(" order by 1 desc\n limit %1").arg(linhas);
    return QStringLiteral(
               "(select pa.id_producao_automatica,\n"
               "       pa.id_pre_etiqueta::text id_pre_etiqueta,\n"
               "       pa.id_linha_producao,\n"
               "       pa.data_criacao,\n"
               "       pa.mensagem_erro mensagem,\n"
               "       le.data_etiqueta,\n"
               "       coalesce(le.id_tabela_pcp, pa.id_tabela_pcp) op,\n"
               "       le.numero_caixa,\n"
               "       le.peso + case when pr.tara_producao = 0 then le.tara_total else pr.tara_producao end peso,\n"
               "       case when pr.tara_producao = 0 then le.tara_total else pr.tara_producao end tara,\n"
               "       coalesce(le.peso, pe.peso_liquido) peso_liquido,\n"
               "       pr.codigo_produto,\n"
               "       pr.descricao descproduto,\n"
               "       le.quantidade qtd_pecas\n"
               "  from orvel_pcp.producao_automatica pa\n"
               "  join orvel_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
               "  left join orvel_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
               "  join orvel_ven.produto pr on pr.sequencial_produto = pe.sequencial_produto\n"
               // Implied by the join; written out so the server may use the indexes of such rows.
               " where pa.id_pre_etiqueta is not null\n")
        + dia + QStringLiteral("   and pa.origem_automatica = 1\n") + condicaoPagina + limite
        + QStringLiteral(")\nunion all\n"
                         "(select pa.id_producao_automatica,\n"
                         "       pa.id_pre_etiqueta::text id_pre_etiqueta,\n"
                         "       pa.id_linha_producao,\n"
                         "       pa.data_criacao,\n"
                         "       pa.mensagem_erro mensagem,\n"
                         "       null, null, null, null, null, null, null, null, null\n"
                         "  from orvel_pcp.producao_automatica pa\n"
                         " where pa.id_pre_etiqueta is null\n")
        + dia + condicaoPagina + limite + QStringLiteral(")\n") + limite;
}

void TModeloEventos::Fecha() {
    beginResetModel();
    FLinhas.clear();
    FAtivo = false;
    FFim = true;
    FUltimoId.reset();
    FMaisNovoId.reset();
    FDesdeId.reset();
    FIds.clear();
    endResetModel();
}

void TModeloEventos::Abre(TDateTime dataCriacao, double idLinhaProducao) {
    Fecha();
    FData = dataCriacao;
    FLinhaProducao = idLinhaProducao;
    FAtivo = true;
    FFim = false;
    try {
        BuscaPagina();
    } catch (...) {
        Fecha();
        throw;
    }
    EntregaLinhasNovas();
}

void TModeloEventos::EntregaLinhasNovas() {
    if (!SaidaLinhasNovas)
        return;
    // Only the first page is looked at: the events since the last refresh are the newest ones, and
    // older pages fetched by scrolling are not new. The rows are newest first, hence backwards.
    for (int i = int(FLinhas.size()) - 1; i >= 0; --i) {
        if (FEntregues.contains(FLinhas[i].Id))
            continue;
        FEntregues.insert(FLinhas[i].Id);
        SaidaLinhasNovas(TextoLinha(i));
    }
}

QString TModeloEventos::TextoLinha(int linha) const {
    QStringList textos;
    for (int c = 0; c < QuantidadeColunas; ++c)
        textos << data(index(linha, c), Qt::DisplayRole).toString();
    return textos.join(QLatin1String(" | "));
}

void TModeloEventos::PreparaPagina(TQuery& q, TDateTime dataCriacao, double idLinhaProducao,
                                   std::optional<qint64> ultimoId) {
    PreparaComando(q, ultimoId ? TPagina::Continua : TPagina::Primeira, dataCriacao, idLinhaProducao, ultimoId);
}

void TModeloEventos::PreparaComando(TQuery& q, TPagina pagina, TDateTime dataCriacao, double idLinhaProducao,
                                    std::optional<qint64> chave) {
    const QString texto = SQLPagina(pagina, idLinhaProducao != 0);
    // The grid reads a page after every box: prepared once per connection, each page is only
    // executed, instead of being planned again on every refresh.
    q.PreparaNoServidor = true;
    if (q.SQL.join(QLatin1Char('\n')) != texto) {
        q.Close();
        q.SQL.clear();
        q.SQL << texto;
    } else {
        q.Close();
    }
    q.ParamByName(QStringLiteral("data_criacao")).SetAsDate(dataCriacao);
    if (idLinhaProducao != 0)
        q.ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(idLinhaProducao);
    // The key as the bigint it is: against a float the server compares converted values, which the
    // day's index does not order, and reads the whole day down to the page instead of starting
    // just below the last row.
    if (pagina == TPagina::Continua)
        q.ParamByName(QStringLiteral("ultimo_id")).SetAsLargeInt(*chave);
    else if (pagina == TPagina::Novas)
        q.ParamByName(QStringLiteral("desde_id")).SetAsLargeInt(*chave);
}

TModeloEventos::TLinha TModeloEventos::LeLinha(const TQuery& q) {
    TLinha l;
    for (const auto& c : Colunas) {
        const TField f = q.FieldByName(QString::fromLatin1(c.Campo));
        if (f.IsNull())
            l.Textos << QString();
        else if (c.Formato == TDefinicaoColuna::DataHora)
            // Date and time always: an event at midnight shows 00:00:00 like any other.
            l.Textos << FormatDateTime(FormatoModulo().ShortDateFormat + QLatin1Char(' ') + FormatoModulo().LongTimeFormat,
                                       f.AsDateTime());
        else if (c.Formato == TDefinicaoColuna::Peso)
            l.Textos << FormatFloat(FormatoPeso, f.AsFloat());
        else
            l.Textos << f.AsString();
    }
    const TField m = q.FieldByName(QStringLiteral("MENSAGEM"));
    l.Mensagem = m.IsNull() ? QVariant() : QVariant(m.AsString());
    l.Cor = CorDaMensagem(l.Mensagem);
    l.Id = q.FieldByName(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).AsVariant().toLongLong();
    return l;
}

void TModeloEventos::BuscaPagina() {
    if (!FPaginaQ)
        FPaginaQ = std::make_unique<TQuery>();
    TQuery& q = *FPaginaQ;
    PreparaProximaPagina(q);
    q.Open();
    const int n = q.RecordCount();
    if (n < TamanhoPagina)
        FFim = true;
    if (n == 0) {
        q.Close();
        return;
    }
    std::vector<TLinha> novas;
    novas.reserve(n);
    for (q.First(); !q.Eof(); q.Next()) {
        TLinha l = LeLinha(q);
        FUltimoId = l.Id;
        if (!FMaisNovoId || l.Id > *FMaisNovoId)
            FMaisNovoId = l.Id;
        FIds.insert(l.Id);
        novas.push_back(std::move(l));
    }
    q.Close();
    beginInsertRows(QModelIndex(), int(FLinhas.size()), int(FLinhas.size() + novas.size()) - 1);
    for (auto& l : novas)
        FLinhas.push_back(std::move(l));
    endInsertRows();
}

void TModeloEventos::AtualizaNovas() {
    if (!FAtivo)
        return;
    // Nothing shown yet: the first page is all there is to read.
    if (!FMaisNovoId) {
        Abre(FData, FLinhaProducao);
        return;
    }
    // From the newest row shown one refresh earlier, not from the newest one now: a box whose
    // transaction took a key before another station's and committed after it is found by the next
    // refresh, and slotted in by its key. Rows already shown are skipped.
    const qint64 desde = FDesdeId.value_or(*FMaisNovoId);
    if (!FNovasQ)
        FNovasQ = std::make_unique<TQuery>();
    TQuery& q = *FNovasQ;
    PreparaComando(q, TPagina::Novas, FData, FLinhaProducao, desde);
    q.Open();
    const int n = q.RecordCount();
    if (n >= MaximoNovas) {
        // Far behind (the window was busy or the day is new to it): the first page again.
        q.Close();
        Abre(FData, FLinhaProducao);
        return;
    }
    std::vector<TLinha> novas;
    for (q.First(); !q.Eof(); q.Next()) {
        const qint64 id = q.FieldByName(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).AsVariant().toLongLong();
        if (!FIds.contains(id))
            novas.push_back(LeLinha(q));
    }
    q.Close();
    FDesdeId = FMaisNovoId;
    // Newest first, as the rows are kept: each goes above the first row older than it.
    for (auto it = novas.rbegin(); it != novas.rend(); ++it) {
        const auto pos = std::find_if(FLinhas.begin(), FLinhas.end(), [&](const TLinha& l) { return l.Id < it->Id; });
        const int linha = int(pos - FLinhas.begin());
        // A row older than every row loaded belongs to a page not read yet.
        if (pos == FLinhas.end() && !FFim)
            continue;
        FIds.insert(it->Id);
        if (it->Id > *FMaisNovoId)
            FMaisNovoId = it->Id;
        beginInsertRows(QModelIndex(), linha, linha);
        FLinhas.insert(FLinhas.begin() + linha, std::move(*it));
        endInsertRows();
    }
    EntregaLinhasNovas();
}

int TModeloEventos::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FLinhas.size()); }
int TModeloEventos::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : QuantidadeColunas; }

QColor TModeloEventos::cxGrid1DBTableView1CustomDrawCell(int linha) const {
    const TCorEvento cor = FLinhas.at(linha).Cor;
    if (cor == TCorEvento::Normal || !CorLegenda)
        return QColor(Qt::white);
    return CorLegenda(cor);
}

QVariant TModeloEventos::MensagemDaLinha(int linha) const { return FLinhas.at(linha).Mensagem; }

int TModeloEventos::LarguraColuna(int coluna) { return Colunas[coluna].Largura; }

QVariant TModeloEventos::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(FLinhas.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FLinhas[index.row()].Textos.value(index.column());
    case Qt::BackgroundRole:
        return QBrush(cxGrid1DBTableView1CustomDrawCell(index.row()));
    case Qt::ForegroundRole:
        return QBrush(Qt::black);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((Colunas[index.column()].Direita ? Qt::AlignRight : Qt::AlignLeft)
                                                 | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant TModeloEventos::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= QuantidadeColunas)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(Colunas[section].Titulo);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((Colunas[section].Direita ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags TModeloEventos::flags(const QModelIndex& index) const {
    return index.isValid() ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::NoItemFlags;
}

bool TModeloEventos::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && FAtivo && !FFim; }

void TModeloEventos::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    // The view asks from its paint and scroll code: a failure is shown once and the paging stops,
    // instead of reaching Qt or being retried on every repaint.
    Guarda(this, [this] {
        try {
            BuscaPagina();
        } catch (...) {
            FFim = true;
            throw;
        }
    });
}

TAlturaLinhasEvento::TAlturaLinhasEvento(QTableView* grade) : QObject(grade), FGrade(grade) {
    // The header keeps the heights it is given; this object gives each row its height.
    FGrade->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FRemedida = new QTimer(this);
    FRemedida->setSingleShot(true);
    FRemedida->setInterval(150);
    connect(FRemedida, &QTimer::timeout, this, [this] {
        if (FGrade->model())
            MedeLinhas(0, FGrade->model()->rowCount() - 1);
    });
    // Connected after the view's own header, which has the new sections by the time this runs.
    connect(FGrade->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& pai, int primeira, int ultima) {
                if (!pai.isValid())
                    MedeLinhas(primeira, ultima);
            });
    connect(FGrade->horizontalHeader(), &QHeaderView::sectionResized, FRemedida, qOverload<>(&QTimer::start));
}

void TAlturaLinhasEvento::MedeLinhas(int primeira, int ultima) {
    for (int linha = primeira; linha <= ultima; ++linha)
        FGrade->resizeRowToContents(linha);
}

void TDesenhoCelulaEvento::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_Selected;
    option->state &= ~QStyle::State_HasFocus;
}
