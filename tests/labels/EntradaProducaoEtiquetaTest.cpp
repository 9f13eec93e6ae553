// The production entry records of a label, operation by operation on the test's own connection:
// the stock entry's columns and null rules, the automatic-production row and its equipment string,
// reprocessing and its undoing, the pieces per slaughter lot, every cancellation reason kept by the
// database, a cancellation with nothing to do sending nothing, and the slaughter record's marks.

#include "EntradaProducaoEtiqueta.h"
#include "BancoDeTeste.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "Query.h"

#include <QMutex>
#include <gtest/gtest.h>

namespace {

// One call of the entry's Mensagem callback, kept whole: the text, then the int and the bool
// passed after it. The failure test expects 12 and true for a reported failure.
struct MensagemRegistrada {
    QString texto;
    int fonte;
    bool som;
};

// Each test gets its own fixture, so Mensagens starts empty. Banco, from TesteComBancoDemo, reads
// and writes the same demo database that the entry under test uses.
class EntradaProducaoTest : public TesteComBancoDemo {
  protected:
    // A label of product 1001 on line 1 that records its entry; every number distinct, so a
    // column that takes another's value shows.
    static TEtiqueta Etiqueta(const QString& caixa) {
        TEtiqueta e;
        e.geraLoteEntrada = true;
        e.producao = 1;
        e.numeroCaixa = caixa;
        // The time of day matters. lote_entrada keeps only the day (2026-12-16 00:00:00), while
        // producao_automatica keeps the full 10:30:00, so one value shows both rules.
        e.dataProducao = StrToDateTime(QStringLiteral("16/12/2026 10:30"));
        e.dataValidade = StrToDateTime(QStringLiteral("15/01/2027 23:59"));
        e.dataImpressa = StrToDateTime(QStringLiteral("17/12/2026 08:00"));
        e.sequencialProduto = 1;
        // 12.5 is stored as peso "12.500" and appears as "12500g" in the equipment string, because
        // the string counts grams.
        e.pesoLiquido = 12.5;
        e.tipoMovimento = 10;
        e.especieMovimento = QStringLiteral("EPR");
        e.idParametroLote = 3;
        e.qtdPC = 3;
        e.tipoEmbalagem = 1;
        e.tara = 0.75;
        e.taraEmbalagem = 0.05;
        e.taraCaixa = 0.7;
        e.idLinhaProducao = 1;
        e.codigoSif = QStringLiteral("1234");
        e.nomeTerminal = QStringLiteral("ESTACAO-9");
        e.agruparProcesso = QStringLiteral("B");
        e.qtdeVara = 2;
        e.taraTotalVara = 1.25;
        e.pesoRecipiente = 0.35;
        e.codigoEmpresa = 1;
        return e;
    }

    // Mensagem appends every report to Mensagens in order. Sincroniza runs each step at once on
    // the calling thread, so steps meant for another thread finish before the call returns. The
    // entry takes the label by reference and writes back into it: the tests read
    // idLoteEntradaGerado and listaLoteAbate from e afterwards. The label must therefore live as
    // long as the returned object.
    std::unique_ptr<TEntradaProducaoEtiqueta> Entrada(TEtiqueta& e) {
        TEntradaProducaoEtiqueta::TAmbiente ambiente;
        ambiente.Mensagem = [this](const QString& t, int f, bool s) { Mensagens.append({t, f, s}); };
        ambiente.Sincroniza = [](const std::function<void()>& passo) { passo(); };
        return std::make_unique<TEntradaProducaoEtiqueta>(e, QStringLiteral("Data_Base"), ambiente);
    }

    // The generated key is turned into digits only, so it can be appended to where clauses and
    // expected rows as a plain integer.
    QString Id(const TEtiqueta& e) const { return QString::number(e.idLoteEntradaGerado.toLongLong()); }

    QList<MensagemRegistrada> Mensagens;
};

} // namespace

// Every column comes from its own field; dates are days; 0 keys of a standard weight, a process
// and a container are nulls.
TEST_F(EntradaProducaoTest, LoteEntradaGravaCadaCampoNaSuaColuna) {
    TEtiqueta e = Etiqueta(QStringLiteral("CX-E1"));
    // Each value set here is absent from Etiqueta, and 7001-7007 are unique, so a value written
    // into a neighbouring column makes the row differ.
    e.reimpressao = 1;
    e.idTabelaPcp = 7001;
    e.idIdioma = 2;
    e.idItemTabelaPcp = 7002;
    e.dataAbate = StrToDateTime(QStringLiteral("05/01/2026 14:00"));
    e.dataCongelamento = QDate(2026, 12, 18);
    e.sexo = QStringLiteral("M");
    e.idLocalProducao = 7003;
    e.idOrdemVenda = 7004;
    e.sequencialPedido = 7005;
    e.idPallet = 7006;
    e.utilizaProcessoProducao = true;
    e.idLoteAnteriorRep = 7007;
    // Writing the entry fills e.idLoteEntradaGerado. The row is then read back by that key, and
    // the assert stops the test before an empty key builds a broken query.
    Entrada(e)->GravaLoteEntrada();
    ASSERT_FALSE(e.idLoteEntradaGerado.isNull());
    // Fields never set read as the defaults: reprocessamento, cancelado and segunda_via are 0, and
    // peso_padrao_real, id_processo and id_recipiente_industrial are null. idLoteAnteriorRep 7007
    // lands in id_lote_anterior.
    EXPECT_EQ(
        Banco->Linhas(
            QStringLiteral(
                "select numero_caixa, data_producao, sequencial_produto, peso, tipo_movimento, "
                "especie_movimento,"
                "       id_parametro_lote, data_validade, quantidade, tipo_embalagem, tara_total, "
                "reimpressao, producao,"
                "       reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma, "
                "id_item_tabela_pcp,"
                "       data_impressa, data_abate, id_lote_anterior, data_congelamento, sexo, codigo_sif,"
                "       id_local_producao, id_linha_producao, id_ordem_venda, sequencial_pedido, id_pallet,"
                "       nome_terminal, peso_padrao_real, id_processo, agruparprocesso, "
                "utiliza_processo_producao,"
                "       qtde_vara, id_recipiente_industrial, tara_total_vara, peso_recipiente, "
                "id_recepcao_origem,"
                "       id_rastreio_origem, cancelado, segunda_via"
                "  from orvel_pcp.lote_entrada where id_lote_entrada = ") +
            Id(e)),
        QStringList{QStringLiteral(
            "CX-E1|2026-12-16 00:00:00|1|12.500|10|EPR|3|2027-01-15 00:00:00|3|1|0.750|1|1|0|0.050|0.700|"
            "7001|2|7002|2026-12-17 00:00:00|2026-01-05 00:00:00|7007|2026-12-18 00:00:00|M|1234|7003|1|"
            "7004|7005|7006|ESTACAO-9|<null>|<null>|B|1|2|<null>|1.250|0.350|<null>|<null>|0|0")});
    // A write that succeeds reports nothing to the operator.
    EXPECT_TRUE(Mensagens.isEmpty());
}

// The keys where 0 means none, and the receipt keys where an unassigned or null value also does.
TEST_F(EntradaProducaoTest, ZeroNuloOuNaoAtribuidoGravaNulo) {
    // There are two distinct empty forms: an invalid QVariant, and a QVariant holding nullptr.
    // Both must become SQL null for the receipt keys, sexo and data_abate.
    const QVariant naoAtribuido, nulo = QVariant::fromValue(nullptr);
    // Each case names the column to read, changes one field of a fresh label, and gives the text
    // Banco is expected to return for that column.
    const struct {
        const char* coluna;
        std::function<void(TEtiqueta&)> define;
        QString esperado;
    } casos[] = {
        {"peso_padrao_real", [](TEtiqueta& e) { e.pesoPadraoReal = 0; }, QStringLiteral("<null>")},
        {"peso_padrao_real", [](TEtiqueta& e) { e.pesoPadraoReal = 12.25; }, QStringLiteral("12.250")},
        {"id_processo", [](TEtiqueta& e) { e.idProcesso = 0; }, QStringLiteral("<null>")},
        {"id_processo", [](TEtiqueta& e) { e.idProcesso = 2; }, QStringLiteral("2")},
        {"id_recipiente_industrial", [](TEtiqueta& e) { e.idRecipienteIndustrial = 0; },
         QStringLiteral("<null>")},
        {"id_recipiente_industrial", [](TEtiqueta& e) { e.idRecipienteIndustrial = 9; }, QStringLiteral("9")},
        {"id_recepcao_origem", [&](TEtiqueta& e) { e.idRecepcaoOrigem = naoAtribuido; },
         QStringLiteral("<null>")},
        {"id_recepcao_origem", [&](TEtiqueta& e) { e.idRecepcaoOrigem = nulo; }, QStringLiteral("<null>")},
        {"id_recepcao_origem", [](TEtiqueta& e) { e.idRecepcaoOrigem = 0; }, QStringLiteral("<null>")},
        {"id_recepcao_origem", [](TEtiqueta& e) { e.idRecepcaoOrigem = 41; }, QStringLiteral("41")},
        {"id_rastreio_origem", [&](TEtiqueta& e) { e.idRastreioOrigem = naoAtribuido; },
         QStringLiteral("<null>")},
        {"id_rastreio_origem", [](TEtiqueta& e) { e.idRastreioOrigem = 0.0; }, QStringLiteral("<null>")},
        {"id_rastreio_origem", [](TEtiqueta& e) { e.idRastreioOrigem = 42; }, QStringLiteral("42")},
        {"utiliza_processo_producao", [](TEtiqueta& e) { e.utilizaProcessoProducao = false; },
         QStringLiteral("0")},
        {"sexo", [&](TEtiqueta& e) { e.sexo = nulo; }, QStringLiteral("<null>")},
        {"data_abate", [&](TEtiqueta& e) { e.dataAbate = naoAtribuido; }, QStringLiteral("<null>")},
    };
    // Every case writes a new row with its own key, so cases cannot see each other's rows. The
    // failure output names the column.
    for (const auto& c : casos) {
        TEtiqueta e = Etiqueta(QStringLiteral("CX-N"));
        c.define(e);
        Entrada(e)->GravaLoteEntrada();
        EXPECT_EQ(
            Banco->Valor(QStringLiteral("select %1 from orvel_pcp.lote_entrada where id_lote_entrada = %2")
                             .arg(QLatin1String(c.coluna), Id(e))),
            c.esperado)
            << c.coluna;
    }
}

// StringEquipamento is static and needs only the label, with no database. It builds
// reading%pieces%grams followed by "g". Pieces take at least two digits: 3 gives "03", and 120
// stays "120". The weight in kg is multiplied by 1000: 0.672 gives "672g". A fraction of a gram is
// kept with a comma, so 12.3456 gives "12345,6g". An empty reading leaves the string starting with
// the first %.
TEST_F(EntradaProducaoTest, StringDoEquipamento) {
    const struct {
        QString leitura;
        double pecas;
        long double peso;
        QString esperado;
    } casos[] = {
        {QStringLiteral("R"), 3, 12.5L, QStringLiteral("R%03%12500g")},
        {QStringLiteral("0000012345"), 12, 0.672L, QStringLiteral("0000012345%12%672g")},
        {QStringLiteral("X"), 0, 12.3456L, QStringLiteral("X%00%12345,6g")},
        {QString(), 120, 0, QStringLiteral("%120%0g")},
    };
    for (const auto& c : casos) {
        TEtiqueta e;
        e.PreEtiquetasLeitura = c.leitura;
        e.PreEtiquetaQtdePecas = c.pecas;
        e.pesoLiquido = c.peso;
        EXPECT_EQ(TEntradaProducaoEtiqueta::StringEquipamento(e), c.esperado);
    }
}

// Setting geraProducaoAutomatica makes GravaLoteEntrada also write one producao_automatica row
// tied to the new entry.
TEST_F(EntradaProducaoTest, ProducaoAutomaticaDaEntrada) {
    TEtiqueta e = Etiqueta(QStringLiteral("CX-PA"));
    e.geraProducaoAutomatica = true;
    e.PreEtiquetasLeitura = QStringLiteral("R");
    e.PreEtiquetaQtdePecas = 3;
    e.PreEtiquetaID = 1001;
    e.idTabelaPcp = 7001;
    Entrada(e)->GravaLoteEntrada();
    EXPECT_EQ(
        Banco->Linhas(QStringLiteral(
            "select id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao, string_plc, "
            "mensagem_erro,"
            "       id_tabela_pcp, origem_automatica, usuario_criacao = session_user,"
            "       data_criacao between localtimestamp(0) - interval '1 minute' and localtimestamp(0)"
            "  from orvel_pcp.producao_automatica")),
        QStringList{QStringLiteral("1|1001|%1|2026-12-16 10:30:00|R%03%12500g|Gerado Lote Entrada (Saída de "
                                   "Produção)|7001|0|t|t")
                        .arg(Id(e))});
    // The record keeps the reading for the job's next label.
    EXPECT_EQ(e.PreEtiquetasLeitura, QStringLiteral("R"));
}

// The reprocessed box leaves the stock through the lot account; cancelling the new label gives
// it back and removes that movement only.
TEST_F(EntradaProducaoTest, ReprocessamentoEDesfazimento) {
    // Box 800 is the earlier box to be reprocessed. Its two 'E' account rows, one a day old, must
    // survive the undo untouched.
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto, "
        "data_producao, peso,"
        "  tipo_movimento, especie_movimento) values (800, 'CX-ANT', 1, '2026-12-01 07:00', 20.25, '10', "
        "'EPR');"
        "insert into orvel_pcp.conta_corrente_lote (id_lote_entrada, sequencial_produto, entrada_saida, "
        "data_criacao)"
        "  values (800, 1, 'E', localtimestamp(0) - interval '1 day'), (800, 1, 'E', localtimestamp(0))"));
    // The account keys are saved before the write. After the cancellation the list must be
    // identical, which proves the only row removed was the one the reprocessing added.
    const QStringList antes = Banco->Linhas(
        QStringLiteral("select id_conta_corrente_lote from orvel_pcp.conta_corrente_lote order by 1"));
    TEtiqueta e = Etiqueta(QStringLiteral("CX-REP"));
    // reprocessamento 1 with idLoteAnteriorRep 800 marks box 800 as the one going back into
    // production.
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 800;
    auto entrada = Entrada(e);
    // The write flags box 800 with reprocessamento 1 and cancelado 1. It also adds an 'S' row that
    // copies box 800's own data, including weight 20.25 rather than the new 12.5, with
    // id_documento 800 and estorno 0.
    entrada->GravaLoteEntrada();
    EXPECT_EQ(Banco->Valor(QStringLiteral("select reprocessamento || '|' || cancelado from "
                                          "orvel_pcp.lote_entrada where id_lote_entrada = 800")),
              QStringLiteral("1|1"));
    // The product's material keeps warehouse 1 (the entry has none of its own).
    EXPECT_EQ(
        Banco->Linhas(QStringLiteral(
            "select id_lote_entrada, id_nota_fiscal, id_item_nota_fiscal, id_ordem_venda, sequencial_pedido,"
            "       id_carga, sequencial_produto, codigo_almoxarifado, numero_caixa, data_movimento, peso,"
            "       id_documento, tipo_movimento, especie_movimento, observacao, entrada_saida, estorno"
            "  from orvel_pcp.conta_corrente_lote where entrada_saida = 'S'")),
        QStringList{
            QStringLiteral("800|<null>|<null>|<null>|<null>|<null>|1|1|CX-ANT|2026-12-01 07:00:00|20.250|"
                           "800|10|EPR|<null>|S|0")});

    // Cancelling the new label restores box 800 to 0|0, removes the 'S' row and deletes the new
    // entry, all in one call.
    entrada->CancelaEtiqueta(MotivoCancelamento::FalhaImpressao);
    EXPECT_EQ(Banco->Valor(QStringLiteral("select reprocessamento || '|' || cancelado from "
                                          "orvel_pcp.lote_entrada where id_lote_entrada = 800")),
              QStringLiteral("0|0"));
    EXPECT_EQ(Banco->Linhas(QStringLiteral(
                  "select id_conta_corrente_lote from orvel_pcp.conta_corrente_lote order by 1")),
              antes);
    EXPECT_EQ(
        Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada where id_lote_entrada = ") +
                     Id(e)),
        QStringLiteral("0"));
}

TEST_F(EntradaProducaoTest, ItensDoMesmoLoteDeAbateSomamNumaLinha) {
    TEtiqueta e = Etiqueta(QStringLiteral("CX-LA"));
    // Items are name -> {slaughter lot, pieces}. Items a and c share lot 1 (3 + 4 = 7 pieces), and
    // b is lot 2 with 2 pieces.
    e.atualizaLoteAbate = 1;
    e.listaLoteAbate = {
        {QStringLiteral("a"), {1, 3}}, {QStringLiteral("b"), {2, 2}}, {QStringLiteral("c"), {1, 4}}};
    auto entrada = Entrada(e);
    entrada->GravaLoteEntrada();
    // The nextval here takes one value itself. last_value then equals antes, so antes + 3 below
    // counts only the keys the entry took.
    const double antes =
        Banco->Valor(QStringLiteral("select nextval('orvel_pcp.sq_lote_entrada_lote_abate')")).toDouble();

    // A label that is not valid records nothing and keeps its list.
    entrada->GravaLoteEntradaLoteAbate(false);
    EXPECT_EQ(e.listaLoteAbate.size(), 3);
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada_lote_abate")),
              QStringLiteral("0"));

    // With a valid label the items are merged by lot into one row each, with quantities to three
    // decimals. The list is then emptied, so a second call would write nothing.
    entrada->GravaLoteEntradaLoteAbate(true);
    EXPECT_EQ(
        Banco->Linhas(QStringLiteral("select id_lote_entrada, id_lote_abate, quantidade_peca"
                                     "  from orvel_pcp.lote_entrada_lote_abate order by id_lote_abate")),
        (QStringList{Id(e) + QStringLiteral("|1|7.000"), Id(e) + QStringLiteral("|2|2.000")}));
    EXPECT_TRUE(e.listaLoteAbate.isEmpty());
    // A key was taken for every item, the one that added up included.
    EXPECT_EQ(Banco->Valor(QStringLiteral("select last_value from orvel_pcp.sq_lote_entrada_lote_abate"))
                  .toDouble(),
              antes + 3);
}

// The reason of each cancellation code reaches the table of removed entries with the entry.
TEST_F(EntradaProducaoTest, CadaMotivoDeCancelamentoFicaRegistrado) {
    // Each reason is a MotivoCancelamento prefix plus the message the operator would read.
    // FalhaImpressao is used on its own.
    const QString motivos[] = {
        MotivoCancelamento::Prateleira + QStringLiteral("Nenhuma posição livre"),
        MotivoCancelamento::LayoutSemLinha +
            QStringLiteral("Etiqueta não impressa, faça a pesagem novamente."),
        MotivoCancelamento::ErroLayout + QStringLiteral("Erro ao Imprimir Etiqueta."),
        MotivoCancelamento::FalhaImpressao,
        MotivoCancelamento::LoteEntrada + QStringLiteral("Problemas ao gerar Etiqueta Testeira! \rfalhou"),
        MotivoCancelamento::LoteAbate + QStringLiteral("Problemas ao gerar Etiqueta Testeira! \rfalhou"),
    };
    for (const QString& motivo : motivos) {
        // The box number carries the reason's first two characters. The expected row uses those
        // same characters as codigo_motivo, while motivo keeps the whole text.
        TEtiqueta e = Etiqueta(QStringLiteral("CX-") + motivo.left(2));
        // A shelf position is taken first, so each cancellation must also free it, as the count
        // below checks.
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        auto entrada = Entrada(e);
        entrada->GravaLoteEntrada();
        ASSERT_TRUE(entrada->OcupaPrateleira());
        // The removed row is kept in lote_entrada_cancelada with its data under registro, such as
        // peso 12.500, and the cancelling user.
        entrada->CancelaEtiqueta(motivo);
        EXPECT_EQ(
            Banco->Linhas(QStringLiteral("select numero_caixa, motivo, codigo_motivo, registro->>'peso',"
                                         "       usuario_cancelamento = session_user"
                                         "  from orvel_pcp.lote_entrada_cancelada where id_lote_entrada = ") +
                          Id(e)),
            QStringList{QStringLiteral("CX-%1|%2|%1|12.500|t").arg(motivo.left(2), motivo)});
        EXPECT_EQ(
            Banco->Valor(
                QStringLiteral("select count(*) from orvel_pcp.item_prateleira where id_lote_entrada = ") +
                Id(e)),
            QStringLiteral("0"));
    }
    // A delete that is no cancellation leaves no reason, and the variables are back to 0 after each.
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.lote_entrada (id_lote_entrada, sequencial_produto) values (801, 1)"));
    // The delete runs through a plain TQuery, outside the entry class. This checks that only
    // cancellations record a reason, and that the variable read next reads 0.
    TQuery q;
    q.SQL << QStringLiteral("delete from orvel_pcp.lote_entrada where id_lote_entrada = 801");
    q.ExecSQL();
    q.SQL.clear();
    q.SQL << QStringLiteral("select pkg_lote_entrada.v_cancelando_impressao() v");
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("v")).AsInteger(), 0);
    // Six rows, one for each reason in the list; the delete of box 801 added none.
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada_cancelada")),
              QStringLiteral("6"));
}

// What a cancellation sends for each switch: nothing at all (no commit) when none is set.
TEST_F(EntradaProducaoTest, CancelamentoSemNadaAFazerNaoEnviaNemConfirma) {
    // A case with none of shelf, entry or reprocessamento 1 sends nothing. reprocessamento 2
    // counts as none. The shelf is freed by an update, and the entry and reprocessing undo each
    // send a select.
    const struct {
        bool prateleira, loteEntrada;
        int reprocessamento;
        QStringList comandos; // first word of each statement
    } casos[] = {
        {false, false, 0, {}},
        {false, false, 2, {}},
        {true, false, 0, {"begin", "update", "commit"}},
        {false, true, 0, {"begin", "select", "commit"}},
        {false, false, 1, {"begin", "select", "commit"}},
        {true, true, 1, {"begin", "update", "select", "select", "commit"}},
    };
    for (const auto& c : casos) {
        TEtiqueta e;
        e.atualizaPrateleira = c.prateleira;
        e.geraLoteEntrada = c.loteEntrada;
        e.reprocessamento = c.reprocessamento;
        // No entry row has this key, so the statements find nothing. The case checks which
        // statements are sent, not what they change.
        e.idLoteEntradaGerado = 999999;
        auto entrada = Entrada(e);
        QStringList comandos;
        // The monitor callback may be called from other threads, so appends to the list are
        // locked.
        QMutex mutex;
        // Only the lowercase first word of each statement is kept, which is enough to tell begin,
        // update, select and commit apart.
        DefineMonitorComandos([&](const QString&, const QString& comando) {
            QMutexLocker l(&mutex);
            comandos << comando.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
        });
        entrada->CancelaEtiqueta(MotivoCancelamento::FalhaImpressao);
        // The monitor is removed before the case ends, so no later statement calls back into this
        // case's local list after it is gone.
        DefineMonitorComandos(nullptr);
        EXPECT_EQ(comandos, c.comandos) << c.prateleira << c.loteEntrada << c.reprocessamento;
    }
}

// A failure after the entry was written removes it with its reason ("05-", "06-"), shows why and
// ends the job.
TEST_F(EntradaProducaoTest, FalhaAoGravarCancelaComOMotivo) {
    const struct {
        const char* nome;
        std::function<void(TEntradaProducaoEtiqueta&, TEtiqueta&)> executa;
        QString codigo;
        QString erro;
    } casos[] = {
        {"producao automatica",
         [](TEntradaProducaoEtiqueta& x, TEtiqueta& e) {
             e.geraProducaoAutomatica = true;
             // 1e30 does not fit a bigint, so the automatic-production insert fails after the
             // entry row is written, with "bigint out of range".
             e.PreEtiquetaID = 1e30; // no pre-label key
             x.GravaLoteEntrada();
         },
         QStringLiteral("05"), QStringLiteral("bigint out of range")},
        {"lote de abate inexistente",
         [](TEntradaProducaoEtiqueta& x, TEtiqueta& e) {
             x.GravaLoteEntrada();
             // Lot 1 exists and lot 999 does not. The second item breaks the foreign key after the
             // first was sent, and the count below shows the first is gone too.
             e.listaLoteAbate = {{QStringLiteral("a"), {1, 3}}, {QStringLiteral("b"), {999, 2}}};
             x.GravaLoteEntradaLoteAbate(true);
         },
         QStringLiteral("06"), QStringLiteral("fk_lote_entrada_lote_abate_lote")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Mensagens.clear();
        TEtiqueta e = Etiqueta(QStringLiteral("CX-F") + c.codigo);
        auto entrada = Entrada(e);
        // The failure surfaces as EAbort, which ends the job, after the entry has already been
        // removed.
        EXPECT_THROW(c.executa(*entrada, e), EAbort);
        ASSERT_EQ(Mensagens.size(), 1);
        EXPECT_TRUE(
            Mensagens[0].texto.startsWith(QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r")));
        EXPECT_TRUE(Mensagens[0].texto.contains(c.erro)) << Mensagens[0].texto.toStdString();
        EXPECT_EQ(Mensagens[0].fonte, 12);
        EXPECT_TRUE(Mensagens[0].som);
        // The item list is emptied even when writing it failed.
        EXPECT_TRUE(e.listaLoteAbate.isEmpty());
        EXPECT_EQ(Banco->Valor(QStringLiteral(
                                   "select count(*) from orvel_pcp.lote_entrada where numero_caixa = 'CX-F") +
                               c.codigo + QLatin1Char('\'')),
                  QStringLiteral("0"));
        // motivo stores the code, a hyphen, then the exact text shown to the operator;
        // codigo_motivo stores the code alone.
        EXPECT_EQ(
            Banco->Linhas(QStringLiteral("select codigo_motivo, motivo from orvel_pcp.lote_entrada_cancelada"
                                         " where numero_caixa = 'CX-F") +
                          c.codigo + QLatin1Char('\'')),
            QStringList{c.codigo + QLatin1Char('|') + c.codigo + QLatin1Char('-') + Mensagens[0].texto});
        // Nothing of the box is left: no pieces, no log row.
        EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada_lote_abate")),
                  QStringLiteral("0"));
    }
}

// The slaughter record of a carcass: badge (first four characters), day and company.
TEST_F(EntradaProducaoTest, MarcaImpressaoDoRegistroDeAbate) {
    const struct {
        const char* nome;
        bool segundaVia;
        QString cracha;
        QString data;
        int empresa;
        QStringList esperado; // id|imprimiu|segunda_via|marked by this user
    } casos[] = {
        {"primeira impressão",
         false,
         QStringLiteral("0001-ZZ"),
         QStringLiteral("05/01/2026"),
         1,
         {"1|1|0|f", "2|<null>|0|f", "3|1|0|f"}},
        {"segunda via de um registro impresso",
         true,
         QStringLiteral("0003"),
         QStringLiteral("05/01/2026"),
         1,
         {"1|<null>|0|f", "2|<null>|0|f", "3|1|1|t"}},
        {"segunda via de um registro nunca impresso",
         true,
         QStringLiteral("0002XYZ"),
         QStringLiteral("05/01/2026"),
         1,
         {"1|<null>|0|f", "2|1|0|f", "3|1|0|f"}},
        {"outro dia",
         false,
         QStringLiteral("0001"),
         QStringLiteral("06/01/2026"),
         1,
         {"1|<null>|0|f", "2|<null>|0|f", "3|1|0|f"}},
        {"outra empresa",
         true,
         QStringLiteral("0003"),
         QStringLiteral("05/01/2026"),
         2,
         {"1|<null>|0|f", "2|<null>|0|f", "3|1|0|f"}},
    };
    for (const auto& c : casos) {
        // Each case starts from the same state: only record 3 marked printed, no second copy, and
        // no second-copy user.
        Banco->Executa(
            QStringLiteral("update orvel_pec.registro_abate set imprimiu = case when id_registro_abate = 3"
                           " then 1 end, segunda_via = 0, usuario_segunda_via = null"));
        // A fresh label carries only the badge, day, company and second-copy switch, so the marks
        // depend on those fields alone.
        TEtiqueta e;
        e.seta2ViaImpressa = c.segundaVia;
        e.cracha = c.cracha;
        e.dataAbate = StrToDate(c.data);
        e.codigoEmpresa = c.empresa;
        // Only the badge's first four characters are matched ("0001-ZZ" finds record 1). A second
        // copy of a printed record sets segunda_via with the user. A second copy of a
        // never-printed record is marked as a first print instead. A different day or company
        // changes nothing.
        Entrada(e)->MarcaImpressaoRegistroAbate();
        EXPECT_EQ(Banco->Linhas(QStringLiteral("select id_registro_abate, imprimiu, segunda_via, "
                                               "coalesce(usuario_segunda_via = session_user, false)"
                                               "  from orvel_pec.registro_abate order by 1")),
                  c.esperado)
            << c.nome;
    }
}
