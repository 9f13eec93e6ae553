/*
 * Places each box into a separation lot for its product and production day, and decides whether
 * the box is a sample. Executa runs inside the box's transaction on "Data_Base". It takes the
 * product-day lock, reads the newest lot and checks any per-order limits. It then continues that
 * lot, reuses an empty one or opens a new one through AbreLote, and finally writes the box's
 * pre-label. Under TransacaoPropria, four statements run on a lent connection whose own
 * transaction commits the new lot. FPosicoesSorteadas carries the drawn sample positions from the
 * lot read or SorteiaPosicoes into InsereLote and CaixaSorteada.
 */
#include "LoteSeparacao.h"

#include "CodigosErro.h"
#include "ComandosMotor.h"
#include "Database.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "LinhaProducao.h"
#include "Query.h"
#include "Rotinas.h"
#include "SqlLoteSeparacao.h"
#include "Transacao.h"
#include "U_ORVEL.h"

#include <QDateTime>

namespace {

// Each statement runs once or more per box: prepared on the server once per engine.
// The lots' transaction locks: one per product and production day while a box is placed, one per
// day while a new lot takes the day's next sequence. A box takes the product-day lock first and
// the day lock second, never the other way round, so two stations cannot wait for each other.
const QString SqlTrava = QStringLiteral("select pg_advisory_xact_lock(hashtextextended(:chave, 0))");

// The second connection a station numbers its new lots on, lent by its own.
const QString kConexaoLote = QStringLiteral("Data_Base_Lote");

// DateOf drops the time, so every box of one production day shares this key. The product-day key
// adds "/" and the product sequence to it.
QString ChaveDia(const TCaixaProducao& c) {
    return QStringLiteral("orvel_pcp.lote_separacao/") + QString::number(qint64(DateOf(c.data_producao.toDouble())));
}

// The lent connection answers to its name on this thread while the lot is numbered.
class TUsoConexaoLote {
public:
    // Binds the lent connection to this thread for the object's lifetime. The destructor unbinds
    // it by name, so the name is released even when the numbering throws.
    explicit TUsoConexaoLote(TDatabase* db) { Databases::VinculaThread(db); }
    ~TUsoConexaoLote() { Databases::DesvinculaThread(kConexaoLote); }
    TUsoConexaoLote(const TUsoConexaoLote&) = delete;
    TUsoConexaoLote& operator=(const TUsoConexaoLote&) = delete;
};

} // namespace

// Q_Trava and Q_TravaDia hold the same SQL as two statements. This lets the day lock move to the
// lent connection while the product-day lock stays on the box's.
TLoteSeparacao::TLoteSeparacao(std::uint32_t semente, TNumeracaoLote numeracao)
    : FGerador(semente), FNumeracao(numeracao) {
    Q_DestinoOP = ComandoPreparado(SqlDestinoOP);
    Q_LoteSeparacao = ComandoPreparado(SqlLoteSeparacao);
    Q_PreEtiqueta = ComandoPreparado(SqlPreEtiqueta);
    Q_PreEtiquetaPropria = ComandoPreparado(SqlPreEtiquetaPropria);
    Q_BuscaOPAtiva = ComandoPreparado(SqlBuscaOPAtiva);
    Q_AtualizaLoteSeparacao = ComandoPreparado(SqlAtualizaLoteSeparacao);
    Q_FechaLoteSeparacao = ComandoPreparado(SqlFechaLoteSeparacao);
    Q_MaiorSequenciaLote = ComandoPreparado(SqlMaiorSequenciaLote);
    Q_InsereLoteSeparacao = ComandoPreparado(SqlInsereLoteSeparacao);
    Q_AlteraPreEtiqueta = ComandoPreparado(SqlAlteraPreEtiqueta);
    Q_Trava = ComandoPreparado(SqlTrava);
    Q_TravaDia = ComandoPreparado(SqlTrava);
    if (FNumeracao == TNumeracaoLote::TransacaoPropria)
        for (TQuery* q : {Q_FechaLoteSeparacao.get(), Q_MaiorSequenciaLote.get(), Q_InsereLoteSeparacao.get(),
                          Q_TravaDia.get()})
            q->DatabaseName = kConexaoLote;
}

TLoteSeparacao::~TLoteSeparacao() = default;

// The lock function returns a row, so the statement is opened and closed at once.
// pg_advisory_xact_lock holds the lock until the transaction on that statement's connection ends;
// closing the statement does not release it.
void TLoteSeparacao::Trava(TQuery& trava, const QString& chave) {
    trava.ParamByName(QStringLiteral("chave")).SetAsString(chave);
    trava.Open();
    trava.Close();
}

// Numbered inside the box's transaction, the lot is undone with the box. On the lent connection it
// is committed before return, so a later refusal of the box leaves a lot with no box, which is the
// loteSemCaixa case in Executa. The locals are destroyed in reverse order: the transaction, then
// the binding, then the loan.
double TLoteSeparacao::AbreLote(const TCaixaProducao& c, double idAnterior, double limite, double totalAmostras) {
    if (FNumeracao == TNumeracaoLote::NaTransacaoDaCaixa)
        return InsereLote(c, idAnterior, limite, totalAmostras);
    TConexaoEmprestada conexao = Databases::Busca(QStringLiteral("Data_Base")).EmprestaConexao(kConexaoLote);
    const TUsoConexaoLote uso(conexao.get());
    TTransacao numeracao(kConexaoLote);
    const double id = InsereLote(c, idAnterior, limite, totalAmostras);
    numeracao.Commit();
    return id;
}

// The previous lot is closed first; idAnterior is 0 when none was read. The day lock comes before
// reading the highest sequence, so two stations cannot both take it plus one. Example: a highest
// sequence of 3 gives the new lot 4.
double TLoteSeparacao::InsereLote(const TCaixaProducao& c, double idAnterior, double limite, double totalAmostras) {
    Q_FechaLoteSeparacao->ParamByName(QStringLiteral("ID_LOTE_SEPARACAO")).SetAsFloat(idAnterior);
    Q_FechaLoteSeparacao->ExecSQL();
    Trava(*Q_TravaDia, ChaveDia(c));
    const TDateTime dia = DateOf(c.data_producao.toDouble());
    Q_MaiorSequenciaLote->ParamByName(QStringLiteral("data_lote")).SetAsDateTime(dia);
    Q_MaiorSequenciaLote->Open();
    const double maior = Q_MaiorSequenciaLote->FieldByName(QStringLiteral("sequencia_lote")).AsFloat();
    Q_MaiorSequenciaLote->Close();
    // The lot's id comes from a database sequence and is separate from its per-day sequencia_lote.
    const double id = ProximoSequencial(QStringLiteral("ORVEL_PCP.SQ_LOTE_SEPARACAO"));
    QStringList posicoes;
    // Stored as text such as "5,21,38"; Executa splits it back into FPosicoesSorteadas when it
    // reads the lot.
    for (int p : FPosicoesSorteadas)
        posicoes << QString::number(p);
    TQuery& ins = *Q_InsereLoteSeparacao;
    ins.ParamByName(QStringLiteral("situacao")).SetAsString(QStringLiteral("A"));
    ins.ParamByName(QStringLiteral("id_lote_separacao")).SetAsFloat(id);
    ins.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(c.vEmpresa);
    ins.ParamByName(QStringLiteral("data_lote")).SetAsDateTime(c.data_producao.toDouble());
    ins.ParamByName(QStringLiteral("sequencial_produto")).SetAsFloat(StrToFloat(c.FSequencialProduto));
    ins.ParamByName(QStringLiteral("sequencia_lote")).SetAsFloat(maior + 1);
    ins.ParamByName(QStringLiteral("peso_limite_lote")).SetAsFloat(limite);
    ins.ParamByName(QStringLiteral("peso_produzido")).SetAsFloat(0);
    ins.ParamByName(QStringLiteral("total_amostras")).SetAsFloat(totalAmostras);
    ins.ParamByName(QStringLiteral("posicoes_amostra")).SetAsString(posicoes.join(QLatin1Char(',')));
    ins.ExecSQL();
    Anote(QStringLiteral("lote.sequencia"), maior + 1);
    Anote(QStringLiteral("lote.posicoes_sorteadas"), posicoes.join(QLatin1Char(',')));
    return id;
}

// Example: primeira 1, quantidade 3, limit 1000, box 20. That gives 50 boxes and passo 16. The
// first draw is from [2,17]; if it picks 10, the next is from [12,27], and so on. Draws are at
// least two apart. When passo is 0, hi equals lo and the positions become lo, lo+2, lo+4.
void TLoteSeparacao::SorteiaPosicoes(int primeira, int quantidade, double limiteLote, double pesoLiquidoProduto) {
    FPosicoesSorteadas.clear();
    // Without a number of samples or a box weight there is nothing to spread the samples over.
    if (quantidade <= 0 || pesoLiquidoProduto <= 0)
        return;
    const int caixas = int(limiteLote / pesoLiquidoProduto);
    const int passo = caixas / quantidade;
    int lo = primeira + 1;
    int hi = lo + passo;
    for (int k = 0; k < quantidade; ++k) {
        const int posicao = hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi - 1)(FGerador);
        FPosicoesSorteadas << posicao;
        lo = posicao + 2;
        hi = lo + passo;
    }
}

// A box already refused touches no lot. A missing transaction is rejected because the locks and
// updates must end with the box's commit or rollback.
void TLoteSeparacao::Executa(TCaixaProducao& c) {
    if (!c.vERRO.isEmpty())
        return;
    if (!Databases::Busca(QStringLiteral("Data_Base")).EmTransacao())
        throw Exception(QStringLiteral("A separação de lotes deve rodar dentro de uma transação."));

    // 1. Does the order's destination separate lots?
    const double sequencial = StrToFloat(c.FSequencialProduto);
    Q_DestinoOP->ParamByName(QStringLiteral("id_tabela_pcp")).SetAsFloat(c.idOrdemProducao);
    Q_DestinoOP->ParamByName(QStringLiteral("sequencial_produto")).SetAsFloat(sequencial);
    Q_DestinoOP->Open();
    const TRegistro d = CopiaRegistro(*Q_DestinoOP);
    Q_DestinoOP->Close();
    // Each flag is compared with 1, so any other value counts as off.
    const auto destino = [&](const char* campo) { return d.Valor(QString::fromLatin1(campo)).toDouble(); };
    if (d.Vazio() || destino("UTILIZA_SEPARACAO_LOTE") != 1) {
        Anote(QStringLiteral("lote"), QStringLiteral("sem_separacao"));
        return;
    }
    const TDateTime dia = DateOf(c.data_producao.toDouble());
    // Taken before the newest lot is read, so two stations placing the same product on the same
    // day read and update the lot one after the other.
    Trava(*Q_Trava, ChaveDia(c) + QLatin1Char('/') + FloatToStr(sequencial));

    // 2-3. The newest lot of the product for the day, with its samples, its boxes' positions and its
    // drawn sample positions.
    TQuery& lote = *Q_LoteSeparacao;
    lote.ParamByName(QStringLiteral("SEQUENCIAL_PRODUTO")).SetAsFloat(sequencial);
    lote.ParamByName(QStringLiteral("ID_LOTE_SEPARACAO")).SetAsFloat(0);
    lote.ParamByName(QStringLiteral("DATA_PRODUCAO")).SetAsDateTime(dia);
    lote.Open();
    const bool temLote = !lote.IsEmpty();
    // With no lot, every field is an empty QVariant: idLote reads 0 and loteFechado false.
    const auto campoLote = [&](const char* campo) {
        return temLote ? lote.FieldByName(QString::fromLatin1(campo)).AsVariant() : QVariant();
    };
    const double idLote = campoLote("ID_LOTE_SEPARACAO").toDouble();
    double limiteLote = campoLote("PESO_LIMITE_LOTE").toDouble();
    double pesoProduzidoLote = campoLote("PESO_PRODUZIDO").toDouble();
    double totalAmostrasLote = campoLote("TOTAL_AMOSTRAS").toDouble();
    const double qtdAmostras = campoLote("QTD_AMOSTRAS").toDouble();
    const bool loteFechado = campoLote("SITUACAO").toString() == QLatin1String("F");
    // 4. The lot's boxes, whatever their order: its highest position, when that box was placed and
    // their average net weight.
    const double ultimaSequencia = campoLote("ULTIMA_SEQUENCIA").toDouble();
    // Numbered for a box that was then refused: it counts as no lot yet.
    const bool loteSemCaixa = temLote && ultimaSequencia == 0;
    const QVariant ultimaCaixa = DataDoCampo(campoLote("DATA_ULTIMA_CAIXA"));
    // With no box placed, criacao is 0, so diasParado becomes the full date value and fails the
    // idle-time test.
    const TDateTime criacao = ultimaCaixa.isNull() ? 0 : ultimaCaixa.toDouble();
    const double media = campoLote("MEDIA_PESO_LIQUIDO").toDouble();
    // Positions left over from the previous box are discarded. If a new lot is opened,
    // SorteiaPosicoes replaces these.
    FPosicoesSorteadas.clear();
    for (const QString& p : campoLote("POSICOES_SORTEADAS").toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        FPosicoesSorteadas << p.toInt();
    lote.Close();
    Anote(QStringLiteral("lote.atual"), idLote);
    Anote(QStringLiteral("lote.atual.peso_produzido"), pesoProduzidoLote);
    Anote(QStringLiteral("lote.atual.limite"), limiteLote);
    Anote(QStringLiteral("lote.atual.ultima_posicao"), ultimaSequencia);
    Anote(QStringLiteral("lote.media"), media);

    // 5. The order's own limits, when the destination controls lots per order: what the order
    // itself placed in its newest lot of the day.
    const double quantidadeProduzir = destino("QUANTIDADE_PRODUZIR");
    if (destino("CONTROLE_LOTE_POR_OP") == 1) {
        TQuery& pe = *Q_PreEtiqueta;
        pe.ParamByName(QStringLiteral("SEQUENCIAL_PRODUTO")).SetAsFloat(sequencial);
        pe.ParamByName(QStringLiteral("ID_TABELA_PCP")).SetAsFloat(c.idOrdemProducao);
        pe.ParamByName(QStringLiteral("DATA_PRODUCAO")).SetAsDateTime(dia);
        pe.Open();
        const double totalDaOrdem = pe.IsEmpty() ? 0 : pe.FieldByName(QStringLiteral("TOTAL_PESO_LIQUIDO")).AsFloat();
        pe.Close();
        Anote(QStringLiteral("lote.ordem.peso"), totalDaOrdem);
        // Only a lot that already holds boxes is checked. Example: quantidade 500, order total
        // 480, box 25 gives 500 < 505, which refuses the box with ERROR_0021.
        if (idLote != 0 && !loteSemCaixa && quantidadeProduzir < totalDaOrdem + c.Peso_Gravar)
            c.vERRO = ERROR_0021;
        if (c.vERRO.isEmpty()) {
            TQuery& ativas = *Q_BuscaOPAtiva;
            ativas.ParamByName(QStringLiteral("id_destino_abate")).SetAsFloat(destino("ID_DESTINO_ABATE"));
            ativas.ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(c.vLinhaProducao);
            ativas.ParamByName(QStringLiteral("sequencial_produto")).SetAsFloat(sequencial);
            ativas.ParamByName(QStringLiteral("data_producao")).SetAsDateTime(dia);
            ativas.Open();
            // The first pass refuses the box when its own order's remaining weight would drop
            // below zero. Only when that passes does the second pass refuse for another active
            // order. That order must have placed weight and still have more remaining than the
            // lot's average box; the error names the order and its remaining weight.
            for (ativas.First(); !ativas.Eof(); ativas.Next())
                if (ativas.FieldByName(QStringLiteral("ID_TABELA_PCP")).AsFloat() == c.idOrdemProducao
                    && ativas.FieldByName(QStringLiteral("RESTANTE")).AsFloat() - c.Peso_Gravar < 0) {
                    c.vERRO = ERROR_0021;
                    break;
                }
            if (c.vERRO.isEmpty()) {
                for (ativas.First(); !ativas.Eof(); ativas.Next()) {
                    const double restante = ativas.FieldByName(QStringLiteral("RESTANTE")).AsFloat();
                    const double outra = ativas.FieldByName(QStringLiteral("ID_TABELA_PCP")).AsFloat();
                    if (restante - media > 0 && ativas.FieldByName(QStringLiteral("peso_liquido")).AsFloat() > 0
                        && outra != c.idOrdemProducao) {
                        c.vERRO = MontaErro0022(FloatToStr(outra), restante);
                        break;
                    }
                }
            }
            ativas.Close();
        }
        // The refusal returns before any lot is touched. The product-day lock stays held until the
        // box's transaction ends.
        if (!c.vERRO.isEmpty()) {
            Anote(QStringLiteral("lote.controle_op"), c.vERRO);
            return;
        }
    }

    // 6. Same lot, or a new one. A closed lot takes no more boxes: its last box was its last. A
    // lot with no box yet (its first box was refused after the lot was numbered) is the new lot
    // the next box would open.
    const double total = pesoProduzidoLote + c.Peso_Gravar;
    const TDateTime agora = AgoraDaTransacao(c);
    const double diasParado = agora - criacao;
    const bool loteAberto = temLote && !loteFechado;
    const bool loteVazio = loteAberto && loteSemCaixa;
    // The comparison is strict. Example: limit 1000, produced 980, box 25 gives total 1005, so the
    // box goes to a new lot. The idle time is a difference of day values, compared with
    // TEMPO_PARADA_LOTE.
    const bool mesmoLote =
        loteAberto && !loteVazio && total < limiteLote && diasParado <= destino("TEMPO_PARADA_LOTE");
    double idLoteCaixa = idLote;
    int seq = 1;
    // The box closes its lot. The first box of a lot never does: it cannot be the last one.
    bool ultimaCaixaDoLote = false;
    if (mesmoLote) {
        seq = int(ultimaSequencia) + 1;
        // Example: produced 950, box 20 and average 40 give 970 + 40 > 1000, so this box closes
        // the lot as "F".
        ultimaCaixaDoLote = total + media > limiteLote;
        Anote(QStringLiteral("lote.novo"), 0);
        Anote(QStringLiteral("lote.fecha"), ultimaCaixaDoLote ? 1 : 0);
    } else {
        // An empty numbered lot is reused as it stands: its id, limit, sample total and drawn
        // positions stay, and the box takes position 1.
        if (!loteVazio) {
            const bool porOrdem = destino("CONTROLE_LOTE_POR_OP") == 1;
            // The lot's limit is the order's quantity under per-order control, otherwise the
            // destination's maximum kg.
            limiteLote = porOrdem ? quantidadeProduzir : destino("QTDE_MAXIMA_KG_LOTE");
            totalAmostrasLote = destino("COLETA_PRIMEIRA_CAIXA_LOTE") + destino("COLETA_ULTIMA_CAIXA_LOTE")
                                + destino("QTDE_CAIXA_COLETA_LOTE");
            SorteiaPosicoes(int(destino("COLETA_PRIMEIRA_CAIXA_LOTE")), int(destino("QTDE_CAIXA_COLETA_LOTE")),
                            limiteLote, destino("PESO_LIQUIDO_PRODUTO"));
            // AbreLote also closes idLote, the lot this box did not fit into.
            idLoteCaixa = AbreLote(c, idLote, limiteLote, totalAmostrasLote);
        }
        // The lot as the box's sampling sees it: only this box's weight so far.
        pesoProduzidoLote = c.Peso_Gravar;
        Anote(QStringLiteral("lote.novo"), loteVazio ? 0 : 1);
    }
    // A new or reused lot starts at the box's weight; a continued lot gets the running total.
    Q_AtualizaLoteSeparacao->ParamByName(QStringLiteral("PESO_PRODUZIDO")).SetAsFloat(mesmoLote ? total : c.Peso_Gravar);
    Q_AtualizaLoteSeparacao->ParamByName(QStringLiteral("SITUACAO"))
        .SetAsString(ultimaCaixaDoLote ? QStringLiteral("F") : QStringLiteral("A"));
    Q_AtualizaLoteSeparacao->ParamByName(QStringLiteral("ID_LOTE_SEPARACAO")).SetAsFloat(idLoteCaixa);
    Q_AtualizaLoteSeparacao->ExecSQL();
    c.idLoteSeparacao = idLoteCaixa;
    c.sequenciaEtiqueta = seq;
    Anote(QStringLiteral("lote"), idLoteCaixa);
    Anote(QStringLiteral("lote.posicao"), seq);

    // 7. The box's pre-label: weight, lot, position and the sample decision.
    const double idPreEtiqueta = TextoParaReal(c.FNumeroCaixa, 0);
    TQuery& u = *Q_AlteraPreEtiqueta;
    u.ParamByName(QStringLiteral("peso_liquido")).SetAsFloat(c.Peso_Gravar);
    u.ParamByName(QStringLiteral("tara")).SetAsFloat(c.p_tara);
    u.ParamByName(QStringLiteral("pecas")).SetAsInteger(StrToInt(c.FPecas.trimmed()));
    u.ParamByName(QStringLiteral("id_lote_separacao")).SetAsFloat(idLoteCaixa);
    u.ParamByName(QStringLiteral("data_criacao")).SetAsDateTime(agora);
    u.ParamByName(QStringLiteral("sequencia_etiqueta")).SetAsInteger(seq);
    u.ParamByName(QStringLiteral("id_tabela_pcp")).SetAsFloat(c.idOrdemProducao);

    TQuery& qPropria = *Q_PreEtiquetaPropria;
    qPropria.ParamByName(QStringLiteral("SEQUENCIAL_PRODUTO")).SetAsFloat(sequencial);
    qPropria.ParamByName(QStringLiteral("ID_PRE_ETIQUETA")).SetAsFloat(idPreEtiqueta);
    qPropria.ParamByName(QStringLiteral("DATA_PRODUCAO")).SetAsDateTime(dia);
    // The pre-label's earlier sample marks are written back unchanged unless this box is chosen as
    // a sample below.
    qPropria.Open();
    const bool temPropria = !qPropria.IsEmpty();
    const auto propria = [&](const char* campo) {
        return temPropria ? qPropria.FieldByName(QString::fromLatin1(campo)).AsVariant() : QVariant();
    };
    const QVariant amostraAutomatica = propria("AMOSTRA_AUTOMATICA");
    const QVariant dataSeparacao = propria("DATA_SEPARACAO_AMOSTRA");
    const QVariant usuarioSeparacao = propria("USER_SEPARACAO_AMOSTRA");
    const double totalPropria = propria("TOTAL_PESO_LIQUIDO").toDouble();
    qPropria.Close();
    u.ParamByName(QStringLiteral("amostra")).SetAsString(QStringLiteral("N"));
    u.ParamByName(QStringLiteral("amostra_automatica")).SetAsFloat(amostraAutomatica.toDouble());
    if (dataSeparacao.isNull())
        u.ParamByName(QStringLiteral("data_separacao_amostra")).Clear();
    else
        u.ParamByName(QStringLiteral("data_separacao_amostra")).SetAsDateTime(DataDoCampo(dataSeparacao).toDouble());
    u.ParamByName(QStringLiteral("user_separacao_amostra")).SetAsVariant(usuarioSeparacao);

    // Example: 480 placed after this box, average 25, quantity 500 gives 505 ≥ 500. The box counts
    // as the end of the order and is sampled. In a new lot, pesoProduzidoLote is only the box's
    // own weight.
    const bool fimDaOrdem = pesoProduzidoLote + media >= quantidadeProduzir;
    if (destino("UTILIZA_COLETA_LOTE") == 1) {
        // A box chosen as a sample leaves ERROR_0020 in vERRO. A box not chosen while random
        // collection is off leaves ERROR_0018. Otherwise CaixaSorteada decides from the box's
        // position.
        bool amostra = (destino("COLETA_PRIMEIRA_CAIXA_LOTE") == 1 && seq == 1)
                       || (destino("COLETA_ULTIMA_CAIXA_LOTE") == 1 && ultimaCaixaDoLote) || fimDaOrdem;
        if (!amostra) {
            if (destino("COLETA_ALEATORIA_CAIXA_LOTE") != 1)
                c.vERRO = ERROR_0018;
            else
                amostra = CaixaSorteada(seq);
        }
        if (amostra) {
            c.amostra = true;
            u.ParamByName(QStringLiteral("amostra")).SetAsString(QStringLiteral("S"));
            u.ParamByName(QStringLiteral("amostra_automatica")).SetAsFloat(1);
            u.ParamByName(QStringLiteral("data_separacao_amostra")).SetAsDateTime(agora);
            u.ParamByName(QStringLiteral("user_separacao_amostra")).SetAsString(UsuarioBanco());
            c.vERRO = ERROR_0020;
        }
    }
    Anote(QStringLiteral("amostra"), c.amostra ? 1 : 0);
    // The pre-label is marked as the lot's last when the lot's samples are all taken, when the
    // order ends, or when the pre-label's own total plus this box passes the limit.
    const bool ultima = totalAmostrasLote <= qtdAmostras || fimDaOrdem || totalPropria + c.Peso_Gravar > limiteLote;
    u.ParamByName(QStringLiteral("ultima_etiqueta_lote")).SetAsInteger(ultima ? 1 : 0);
    u.ParamByName(QStringLiteral("id_pre_etiqueta")).SetAsFloat(idPreEtiqueta);
    // The update runs whatever vERRO holds after the sample step, so the pre-label always receives
    // its lot and position.
    u.ExecSQL();
}
