// The statements of a box's validation and lot separation against a fresh demo plant, bound the
// way the engine binds them (float, integer, text, date-time, cleared), and the stored units they
// call. A missing column, a bind of the wrong type or a misspelt bind fails here rather than on a
// station.
#include "BancoDeTeste.h"
#include "Excecoes.h"
#include "Query.h"
#include "SqlLoteSeparacao.h"
#include "SqlValidacaoCaixa.h"
#include "U_ORVEL.h"

#include <QDateTime>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <ostream>


namespace {

// One named parameter of a case. The C++ type of the literal decides how it is bound, because the
// loop hands the QVariant to SetAsVariant as it is. So 1051.0 binds a float and 1051 an integer,
// and each value must be written in the type the engine itself uses.
struct Bind {
    // Looked up through ParamByName after fromLatin1, so it must be spelt as the placeholder in
    // the statement. The ParamCount check catches a name that leaves a placeholder unbound.
    const char* nome;
    QVariant valor; // double, int, QString, QDate/QDateTime; invalid = cleared
};

// One case of the run: the statement, its binds and what it must give back. The run reads the
// statement's text to decide whether the case is a write or a read.
struct Comando {
    const char* nome;
    // Held by reference, not copied, so the array must be built only from strings that outlive it.
    const QString& sql;
    // Applied in this order. Their count must equal the statement's ParamCount, or the whole test
    // stops.
    std::vector<Bind> binds;
    // Only their presence is checked, through TemCampo, not their values.
    QStringList colunas;   // the columns the engine reads
    // Compared with RowsAffected for a write and with RecordCount for a read.
    int linhas;            // rows returned, or rows changed by an update or insert
    // Checked on the row the cursor stands on right after Open. Each entry is split at its first
    // '=', so the expected value may itself contain '='. A column named here need not appear in
    // colunas.
    QStringList primeira;  // "COLUNA=valor" of the first row
    // Left empty, the walk over all rows is skipped. OrdemProducaoDefault, for example, gives
    // "ORIGEM_OP" with {"P", "D"}: the first row's origin is P and the second's is D.
    QString coluna = {};   // a column whose values over all rows, in order, are ...
    QStringList valores = {};
};

// Turns a field value into the text the expectations are written in. A null or empty variant
// becomes "<null>". A double is printed with 15 significant digits in 'g' form, so 24.4 reads
// "24.4" and 250.0 reads "250". Any other type goes through toString, which is why a text column
// keeps its own padding, as in " 000000100".
QString Texto(const QVariant& v) {
    // The null test comes first, so a null value of any type, as well as an empty QVariant, gives
    // "<null>" and not the empty text of its type.
    if (v.isNull() || !v.isValid())
        return QStringLiteral("<null>");
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Each test runs on its own fresh demo plant, so every write below is seen only by the test that
// makes it.
class ComandosProducao : public TesteComBancoDemo {
protected:
    // The fixture's setup must run first, since the date query needs its Banco.
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        // to_char fixes the text as YYYY-MM-DD, so the ISO parse does not depend on the server's
        // date style. If order 105 has no row, the parse gives an invalid date.
        Dia = QDate::fromString(
            Banco->Valor("select to_char(data_programacao, 'YYYY-MM-DD') from orvel_pcp.tabela_pcp where id_tabela_pcp = 105"),
            Qt::ISODate);
        // A fatal failure here makes googletest skip the test body, so no case runs against an
        // invalid day.
        ASSERT_TRUE(Dia.isValid());
    }
    QDate Dia; // the production day the demo's orders are programmed for
};

// Every statement of the two sets, in the order a box of an export order on line 5 meets them.
TEST_F(ComandosProducao, CadaComandoRodaComOsBindsDoMotor) {
    // A registered box (pre-label 1006), raw material behind order 105 (three deboned heads of a
    // raw material of product 1001's group) and one box of 1001 produced in it.
    Banco->Executa("insert into orvel_pcp.producao_automatica (id_linha_producao, id_pre_etiqueta, id_lote_entrada) "
                   "values (5, 1006, 1)");
    // Puts product 1 into group 10, which the next line ties to raw material product 3.
    Banco->Executa("update orvel_ven.produto set id_grupo = 10 where sequencial_produto = 1");
    Banco->Executa("insert into orvel_pcp.grupo_materia_prima (id_grupo, sequencial_produto) values (10, 3)");
    // Ties production order 1 to order 105, so the weighings below count as raw material behind
    // 105.
    Banco->Executa("insert into orvel_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp) values (1, 105)");
    // generate_series(1, 3) gives three weighings of 300. This is the QUANTIDADE_CABECA_ENTRADA=3
    // that ValidarEtiqueta expects.
    Banco->Executa("insert into orvel_pec.pesagem_desossa (id_ordem_producao, sequencial_produto, peso) "
                   "select 1, 3, 300 from generate_series(1, 3)");
    // A single produced entry of 20 for item 1051. It gives QUANTIDADE_PC_SAIDA_PRODUTO=1 in
    // ValidarEtiqueta and QUANTIDADE_PRODUZIDA=20 in QuantidadeProduzida.
    Banco->Executa("insert into orvel_pcp.lote_entrada (sequencial_produto, peso, quantidade, producao, id_tabela_pcp, "
                   "id_item_tabela_pcp) values (1, 20, 1, 1, 105, 1051)");
    // Seeds key 9 with a value that the ClausulaOrdens case must remove.
    InsereClausulaIn(9, 999.0); // a former list, replaced by the box's candidates

    // The lot's time of day. Lots are matched by day, so any hour of Dia would do.
    const QDateTime seisHoras(Dia, QTime(6, 0));
    // The box's creation time. It falls on Dia, so the day-based PreEtiqueta lookups find the box.
    const QDateTime meioDia(Dia, QTime(12, 0));
    // The label the lot mask '"UE"AAJJJ-SSS' must give for sequence 1: two-digit year, three-digit
    // day of the year, then the sequence. On 2025-03-05 it would be "UE25064-001".
    const QString etiquetaLote =
        QStringLiteral("UE%1%2-001").arg(Dia.year() % 100, 2, 10, QLatin1Char('0')).arg(Dia.dayOfYear(), 3, 10, QLatin1Char('0'));
    // A default QVariant is invalid, and binding it clears the parameter.
    const QVariant nulo;

    // The cases share one database and run in order, so later reads see earlier writes.
    // MaiorSequenciaLote gives null before InsereLoteSeparacao and 1 after it, and "LoteSeparacao
    // com amostra" counts the sample set just before it. Moving a case changes what the ones after
    // it must expect.
    const Comando comandos[] = {
        {"CaixaRegistrada", SqlCaixaRegistrada, {{"id_pre_etiqueta", 1006.0}}, {"id_lote_entrada"}, 1, {"ID_LOTE_ENTRADA=1"}},
        {"CaixaRegistrada livre", SqlCaixaRegistrada, {{"id_pre_etiqueta", 1005.0}}, {}, 0, {}},
        {"PreEtiquetaCaixa", SqlPreEtiquetaCaixa, {{"id_pre_etiqueta", 1005.0}},
         {"registrada", "id_pre_etiqueta", "id_linha_producao", "codigo_empresa", "id_tabela_pcp", "amostra",
          "data_coleta_amostra", "sif"},
         1, {"REGISTRADA=0", "ID_LINHA_PRODUCAO=5", "CODIGO_EMPRESA=1", "ID_TABELA_PCP=0", "AMOSTRA=N", "SIF=1234"}},
        {"PreEtiquetaCaixa registrada", SqlPreEtiquetaCaixa, {{"id_pre_etiqueta", 1006.0}}, {}, 1,
         {"REGISTRADA=1", "ID_PRE_ETIQUETA=1006"}},
        // An unknown pre-label still gives its one row, empty.
        {"PreEtiquetaCaixa desconhecida", SqlPreEtiquetaCaixa, {{"id_pre_etiqueta", 99999999.0}}, {}, 1,
         {"REGISTRADA=0", "ID_PRE_ETIQUETA=<null>", "CODIGO_EMPRESA=<null>", "SIF=<null>"}},
        // The company's default order first, then the day's programme.
        {"OrdemProducaoDefault", SqlOrdemProducaoDefault,
         {{"codigo_empresa", 1.0}, {"codigo_produto", QStringLiteral("1001")}, {"data", Dia},
          {"id_linha_producao", 5.0}, {"id_processo", 0.0}},
         {"id_tabela_pcp", "generica", "origem_op"}, 2, {"ID_TABELA_PCP= 000000100", "GENERICA=1"},
         "ORIGEM_OP", {"P", "D"}},
        {"OrdemProducaoDefault outro dia", SqlOrdemProducaoDefault,
         {{"codigo_empresa", 1.0}, {"codigo_produto", QStringLiteral("1001")}, {"data", Dia.addDays(1)},
          {"id_linha_producao", 5.0}, {"id_processo", 1.0}},
         {}, 1, {"ORIGEM_OP=P"}},
        {"OrdemProducaoDefault todos os produtos", SqlOrdemProducaoDefault,
         {{"codigo_empresa", 1.0}, {"codigo_produto", QStringLiteral("0")}, {"data", Dia},
          {"id_linha_producao", 5.0}, {"id_processo", 0.0}},
         {}, 4, {}, "ID_TABELA_PCP", {" 000000100", " 000000100", " 000000105", " 000000105"}},
        {"PrioridadeOP de outro processo", SqlPrioridadeOP,
         {{"codigo_produto", QStringLiteral("1002")}, {"id_linha_producao", 5.0}, {"id_processo", 2.0}}, {}, 0, {}},
        {"PrioridadeOP", SqlPrioridadeOP,
         {{"codigo_produto", QStringLiteral("1002")}, {"id_linha_producao", 5.0}, {"id_processo", 0.0}},
         {"id_tabela_pcp", "generica"}, 2, {"GENERICA=0"}, "ID_TABELA_PCP", {" 000000105", " 000000100"}},
        {"ClausulaOrdens", SqlClausulaOrdens, {{"numeros", QStringLiteral("{100,105}")}}, {}, 2, {}},
        // Line 5 does not let the operator choose: only the best item, the other order without one.
        {"OrdemProducao", SqlOrdemProducao, {{"CODIGO_PRODUTO", QStringLiteral("1001")}},
         {"ID_TABELA_PCP", "ID_ITEM_TABELA_PCP", "codigo_almoxarifado"}, 2,
         {"ID_TABELA_PCP=105", "CODIGO_ALMOXARIFADO=1"}, "ID_ITEM_TABELA_PCP", {"1051", "<null>"}},
        {"PreEtiquetaOP", SqlPreEtiquetaOP,
         {{"codigo_produto", QStringLiteral("1002")}, {"id_tabela_pcp", 105.0}}, {"ID_ITEM_TABELA_PCP"}, 1,
         {"ID_ITEM_TABELA_PCP=1052"}},
        {"DetalhesProduto", SqlDetalhesProduto,
         {{"ORDEM_PRODUCAO", 105.0}, {"ID_ITEM_TABELA_PCP", 1051.0}, {"CODIGO_PRODUTO", QStringLiteral("1001")},
          {"ORIGEM", QStringLiteral("P")}},
         {"sequencial_produto", "CODIGO_PRODUTO", "id_item_tabela_pcp", "id_tabela_pcp", "ID_ORDEM_VENDA", "OPERACAO",
          "id_idioma", "id_parametro_lote", "operacao_lote", "numero_lote", "peso_bruto", "peso_liquido",
          "limite_maximo_peso", "limite_minimo_peso", "qtd_minima_pecas", "qtd_maxima_pecas", "dias_validade",
          "data_validade", "data_producao", "DATA_ABATE", "data_etiqueta", "sexo", "permite_peso_padrao",
          "tipo_peso_padrao", "variacao_peso_padrao_minimo", "variacao_peso_padrao_maximo", "tipo_classificacao",
          "tara_carretilha", "utiliza_gancheira", "tara_gancheira", "tipo_unidade_medida", "dias_congelamento"},
         1,
         {"ID_ITEM_TABELA_PCP=1051", "ID_ORDEM_VENDA=1", "OPERACAO=P", "PESO_BRUTO=20.6", "LIMITE_MINIMO_PESO=15",
          "LIMITE_MAXIMO_PESO=30", "QTD_MAXIMA_PECAS=20", "DIAS_VALIDADE=30", "TIPO_UNIDADE_MEDIDA=P",
          "QUANTIDADE_PRODUZIR=21000", "NUMERO_LOTE=1", "ID_IDIOMA=1"}},
        // A station of another origin does not see the product.
        {"DetalhesProduto outra origem", SqlDetalhesProduto,
         {{"ORDEM_PRODUCAO", 105.0}, {"ID_ITEM_TABELA_PCP", 1051.0}, {"CODIGO_PRODUTO", QStringLiteral("1001")},
          {"ORIGEM", QStringLiteral("E")}},
         {}, 0, {}},
        {"EstadoItem", SqlEstadoItem, {{"id_item_tabela_pcp", 1051}}, {"situacao", "id_processo"}, 1, {"SITUACAO=A", "ID_PROCESSO=1"}},
        {"ControlePecaMercadoInterno", SqlControlePecaMercadoInterno, {}, {"UTILIZA_CONTROLE_PECA"}, 1,
         {"UTILIZA_CONTROLE_PECA=0"}},
        {"ControlePecaOrdemVenda", SqlControlePecaOrdemVenda, {{"ID_ORDEM_VENDA", 2.0}}, {"UTILIZA_CONTROLE_PECA"}, 1,
         {"UTILIZA_CONTROLE_PECA=0"}},
        {"Tara", SqlTara,
         {{"p_qtd_pc", 10}, {"ID_ITEM_TABELA_PCP", 1051.0}, {"codigo_produto", QStringLiteral("1001")}},
         {"utiliza_embalagem_plastica", "peso_embalagem_plastica", "PESO_EMBALAGEM", "tara_embalagem",
          "tara_embalagem_prg", "TARA_TOTAL"},
         1, {"PESO_EMBALAGEM=0.5", "TARA_EMBALAGEM=0.1", "TARA_EMBALAGEM_PRG=0", "TARA_TOTAL=0.6"}},
        // Before the first box says how many pieces: the product's pieces per box.
        {"Tara sem pecas nem item", SqlTara,
         {{"p_qtd_pc", nulo}, {"ID_ITEM_TABELA_PCP", nulo}, {"codigo_produto", QStringLiteral("1002")}}, {}, 1,
         {"PESO_EMBALAGEM=0.52", "TARA_TOTAL=0.6"}},
        // Three heads entered, one piece of 1001 produced.
        {"ValidarEtiqueta", SqlValidarEtiqueta,
         {{"ID_ITEM_TABELA_PCP", 1051.0}, {"CODIGO_PRODUTO", QStringLiteral("1001")}}, {"QUANTIDADE_PC_RESTANTE"}, 1,
         {"QUANTIDADE_CABECA_ENTRADA=3", "QUANTIDADE_PC_SAIDA_PRODUTO=1", "QUANTIDADE_PC_SAIDA_GRUPO=0",
          "QUANTIDADE_PC_RESTANTE=2"}},
        {"QuantidadeProduzida", SqlQuantidadeProduzida,
         {{"id_item_tabela_pcp", 1051.0}, {"codigo_produto", QStringLiteral("1001")}},
         {"quantidade_produzir", "quantidade_produzida"}, 1, {"QUANTIDADE_PRODUZIR=20000", "QUANTIDADE_PRODUZIDA=20"}},
        {"ConcluiItem", SqlConcluiItem, {{"id_item_tabela_pcp", 1041.0}, {"sequencial_produto", 4.0}}, {}, 1, {}},
        {"LayoutOrdem", SqlLayoutOrdem,
         {{"layout_reprocesso", QStringLiteral("N")}, {"codigo_produto", QStringLiteral("1001")}, {"id_tabela_pcp", 105.0}},
         {"ID_LAYOUT_EXP", "ativo"}, 1, {"ID_LAYOUT_EXP=101", "ATIVO=1"}},
        {"LayoutOrdem sem produto", SqlLayoutOrdem,
         {{"layout_reprocesso", QStringLiteral("S")}, {"codigo_produto", nulo}, {"id_tabela_pcp", nulo}}, {}, 0, {}},
        {"Layout", SqlLayout, {{"CODIGO_PRODUTO", QStringLiteral("1001")}}, {"ID_LAYOUT_EXP", "Ativo"}, 1,
         {"ID_LAYOUT_EXP=101"}},

        // Lot separation of a box of 1002 (export destination) on line 5.
        {"DestinoOP", SqlDestinoOP, {{"id_tabela_pcp", 105.0}, {"sequencial_produto", 2.0}},
         {"UTILIZA_SEPARACAO_LOTE", "ID_DESTINO_ABATE", "QUANTIDADE_PRODUZIR", "CONTROLE_LOTE_POR_OP",
          "TEMPO_PARADA_LOTE", "QTDE_MAXIMA_KG_LOTE", "COLETA_PRIMEIRA_CAIXA_LOTE", "COLETA_ULTIMA_CAIXA_LOTE",
          "QTDE_CAIXA_COLETA_LOTE", "PESO_LIQUIDO_PRODUTO", "UTILIZA_COLETA_LOTE", "COLETA_ALEATORIA_CAIXA_LOTE"},
         1, {"UTILIZA_SEPARACAO_LOTE=1", "ID_DESTINO_ABATE=2", "QUANTIDADE_PRODUZIR=20000", "PESO_LIQUIDO_PRODUTO=25"}},
        {"DestinoOP mercado interno", SqlDestinoOP, {{"id_tabela_pcp", 105.0}, {"sequencial_produto", 1.0}}, {}, 1,
         {"UTILIZA_SEPARACAO_LOTE=0"}},
        {"MaiorSequenciaLote sem lote", SqlMaiorSequenciaLote, {{"data_lote", Dia}}, {"sequencia_lote"}, 1,
         {"SEQUENCIA_LOTE=<null>"}},
        {"InsereLoteSeparacao", SqlInsereLoteSeparacao,
         {{"situacao", QStringLiteral("A")}, {"id_lote_separacao", 7.0}, {"codigo_empresa", 1.0}, {"data_lote", seisHoras},
          {"sequencial_produto", 2.0}, {"sequencia_lote", 1.0}, {"peso_limite_lote", 250.0}, {"peso_produzido", 24.4},
          {"total_amostras", 2.0}, {"posicoes_amostra", QStringLiteral("3,6")}},
         {}, 1, {}},
        {"MaiorSequenciaLote", SqlMaiorSequenciaLote, {{"data_lote", Dia}}, {}, 1, {"SEQUENCIA_LOTE=1"}},
        {"LoteSeparacao mais novo", SqlLoteSeparacao,
         {{"SEQUENCIAL_PRODUTO", 2.0}, {"ID_LOTE_SEPARACAO", 0.0}, {"DATA_PRODUCAO", Dia}},
         {"ID_LOTE_SEPARACAO", "PESO_LIMITE_LOTE", "PESO_PRODUZIDO", "TOTAL_AMOSTRAS", "QTD_AMOSTRAS", "ULTIMA_SEQUENCIA",
          "DATA_ULTIMA_CAIXA", "MEDIA_PESO_LIQUIDO", "POSICOES_SORTEADAS"},
         1,
         {"ID_LOTE_SEPARACAO=7", "PESO_LIMITE_LOTE=250", "PESO_PRODUZIDO=24.4", "TOTAL_AMOSTRAS=2", "QTD_AMOSTRAS=0",
          "ULTIMA_SEQUENCIA=<null>", "MEDIA_PESO_LIQUIDO=<null>", "POSICOES_SORTEADAS=3,6"}},
        {"LoteSeparacao de outro produto", SqlLoteSeparacao,
         {{"SEQUENCIAL_PRODUTO", 1.0}, {"ID_LOTE_SEPARACAO", 0.0}, {"DATA_PRODUCAO", Dia}}, {}, 0, {}},
        {"LoteSeparacao pelo id", SqlLoteSeparacao,
         {{"SEQUENCIAL_PRODUTO", 2.0}, {"ID_LOTE_SEPARACAO", 7.0}, {"DATA_PRODUCAO", Dia}}, {}, 1, {"SITUACAO=A"}},
        {"AlteraPreEtiqueta", SqlAlteraPreEtiqueta,
         {{"peso_liquido", 24.4}, {"tara", 0.6}, {"pecas", 8}, {"id_lote_separacao", 7.0}, {"data_criacao", meioDia},
          {"sequencia_etiqueta", 1}, {"amostra", QStringLiteral("N")}, {"amostra_automatica", 0.0},
          {"user_separacao_amostra", nulo}, {"data_separacao_amostra", nulo}, {"ultima_etiqueta_lote", 0},
          {"id_tabela_pcp", 105.0}, {"id_pre_etiqueta", 1006.0}},
         {}, 1, {}},
        // The lot's samples are counted: pre-label 1006 was just placed in it as a sample.
        {"AlteraPreEtiqueta amostra", SqlAlteraPreEtiqueta,
         {{"peso_liquido", 24.4}, {"tara", 0.6}, {"pecas", 8}, {"id_lote_separacao", 7.0}, {"data_criacao", meioDia},
          {"sequencia_etiqueta", 1}, {"amostra", QStringLiteral("S")}, {"amostra_automatica", 1.0},
          {"user_separacao_amostra", nulo}, {"data_separacao_amostra", nulo}, {"ultima_etiqueta_lote", 0},
          {"id_tabela_pcp", 105.0}, {"id_pre_etiqueta", 1006.0}},
         {}, 1, {}},
        {"LoteSeparacao com amostra", SqlLoteSeparacao,
         {{"SEQUENCIAL_PRODUTO", 2.0}, {"ID_LOTE_SEPARACAO", 7.0}, {"DATA_PRODUCAO", Dia}}, {}, 1,
         {"QTD_AMOSTRAS=1", "ULTIMA_SEQUENCIA=1", "MEDIA_PESO_LIQUIDO=24.4"}},
        {"AlteraPreEtiqueta de volta", SqlAlteraPreEtiqueta,
         {{"peso_liquido", 24.4}, {"tara", 0.6}, {"pecas", 8}, {"id_lote_separacao", 7.0}, {"data_criacao", meioDia},
          {"sequencia_etiqueta", 1}, {"amostra", QStringLiteral("N")}, {"amostra_automatica", 0.0},
          {"user_separacao_amostra", nulo}, {"data_separacao_amostra", nulo}, {"ultima_etiqueta_lote", 0},
          {"id_tabela_pcp", 105.0}, {"id_pre_etiqueta", 1006.0}},
         {}, 1, {}},
        {"PreEtiqueta da ordem", SqlPreEtiqueta,
         {{"SEQUENCIAL_PRODUTO", 2.0}, {"ID_TABELA_PCP", 105.0}, {"DATA_PRODUCAO", Dia}},
         {"MEDIA_PESO_LIQUIDO", "TOTAL_PESO_LIQUIDO", "ULTIMA_SEQUENCIA", "DATA_CRIACAO", "AMOSTRA_AUTOMATICA",
          "DATA_SEPARACAO_AMOSTRA", "USER_SEPARACAO_AMOSTRA"},
         1,
         {"ID_PRE_ETIQUETA=1006", "MEDIA_PESO_LIQUIDO=24.4", "TOTAL_PESO_LIQUIDO=24.4", "ULTIMA_SEQUENCIA=1",
          "ETIQUETA_LOTE=" + etiquetaLote, "ETIQUETA=0000010020000001006", "DESCRICAO_AMOSTRA=<null>"}},
        {"PreEtiqueta da caixa", SqlPreEtiquetaPropria,
         {{"SEQUENCIAL_PRODUTO", 2.0}, {"ID_PRE_ETIQUETA", 1006.0}, {"DATA_PRODUCAO", Dia}}, {},
         1, {"AMOSTRA_AUTOMATICA=0", "USER_SEPARACAO_AMOSTRA=<null>"}},
        {"PreEtiqueta de outro dia", SqlPreEtiqueta,
         {{"SEQUENCIAL_PRODUTO", 2.0}, {"ID_TABELA_PCP", 105.0}, {"DATA_PRODUCAO", Dia.addDays(-1)}},
         {}, 0, {}},
        {"BuscaOPAtiva", SqlBuscaOPAtiva,
         {{"id_destino_abate", 2.0}, {"id_linha_producao", 5.0}, {"sequencial_produto", 2.0}, {"data_producao", Dia}},
         {"ID_TABELA_PCP", "RESTANTE", "peso_liquido"}, 1,
         {"ID_TABELA_PCP=105", "PESO_LIQUIDO=24.4", "RESTANTE=225.6", "SITUACAO_HISTORICO=A"}},
        {"AtualizaLoteSeparacao", SqlAtualizaLoteSeparacao,
         {{"PESO_PRODUZIDO", 48.8}, {"SITUACAO", QStringLiteral("F")}, {"ID_LOTE_SEPARACAO", 7.0}}, {}, 1, {}},
        {"FechaLoteSeparacao", SqlFechaLoteSeparacao, {{"ID_LOTE_SEPARACAO", 7.0}}, {}, 1, {}},
        {"FechaLoteSeparacao sem lote", SqlFechaLoteSeparacao, {{"ID_LOTE_SEPARACAO", 0.0}}, {}, 0, {}},
    };

    // An ASSERT inside this loop returns from the whole test, so a wrong parameter or row count
    // ends the remaining cases too. The EXPECTs let the loop go on.
    for (const Comando& c : comandos) {
        // Prefixes every failure with the case's name, since many cases share a statement.
        SCOPED_TRACE(c.nome);
        // A new query for each case, so no bound value or open cursor carries over.
        TQuery q;
        q.SQL << c.sql;
        // Exactly the binds the engine sets: a misspelt name would leave one unbound.
        ASSERT_EQ(q.ParamCount(), int(c.binds.size()));
        for (const Bind& b : c.binds)
            q.ParamByName(QString::fromLatin1(b.nome)).SetAsVariant(b.valor);
        // Built once, because it is static. It is anchored and case-sensitive: a statement counts
        // as a write only if its text starts with lowercase update or insert, or with a "with name
        // as (" whose body starts with delete, update or insert. Anything else is opened as a
        // read.
        static const QRegularExpression escrita(QStringLiteral("^(update|insert|with \\w+ as \\((delete|update|insert))"));
        const bool escreve = escrita.match(c.sql).hasMatch();
        // A database error in one case is reported and the loop moves on, so one broken statement
        // does not hide the others.
        try {
            if (escreve) {
                q.ExecSQL();
                // A write checks only its row count. The continue skips the column and value
                // checks, so colunas and primeira are not read for writes.
                EXPECT_EQ(q.RowsAffected(), c.linhas);
                continue;
            }
            q.Open();
        } catch (const EDatabaseError& e) {
            // Adds the text of the statement that failed, as the exception carries it, to the
            // failure message.
            ADD_FAILURE() << e.what() << "\n" << e.Comando.toStdString();
            continue;
        }
        // A missing column fails here even when the row count is also wrong.
        for (const QString& coluna : c.colunas)
            EXPECT_TRUE(q.TemCampo(coluna)) << coluna.toStdString();
        // Fatal, because reading fields of a result with the wrong number of rows would make the
        // value checks below meaningless.
        ASSERT_EQ(q.RecordCount(), c.linhas);
        for (const QString& par : c.primeira) {
            // The part before the first '=' names the column.
            const QString coluna = par.section(QLatin1Char('='), 0, 0);
            // section(…, 1) keeps everything after the first '=', so an expected value like
            // "ETIQUETA_LOTE=" plus etiquetaLote survives whole.
            EXPECT_EQ(Texto(q.FieldByName(coluna).AsVariant()), par.section(QLatin1Char('='), 1)) << coluna.toStdString();
        }
        if (!c.coluna.isEmpty()) {
            QStringList valores;
            // Restarts from the first row, so this walk comes after the checks on the row Open
            // left the cursor on.
            for (q.First(); !q.Eof(); q.Next())
                valores << Texto(q.FieldByName(c.coluna).AsVariant());
            // Compares as ordered lists, so the statement's row order is part of what is tested.
            EXPECT_EQ(valores, c.valores);
        }
    }
}

// The box's candidate orders replace key 9's former list and nothing else: other keys stay, and an
// empty list leaves the key empty (no order can then be found through it).
TEST_F(ComandosProducao, ClausulaOrdensSubstituiSoAChave9) {
    // Key 9 starts with two numbers and key 8 with one. This shows that the replacement touches
    // only key 9.
    InsereClausulaIn(9, 1.0);
    InsereClausulaIn(9, 2.0);
    InsereClausulaIn(8, 7.0);
    // Sends the numbers as one text bind written as an array literal, as in the first test's
    // ClausulaOrdens case.
    const auto preenche = [](const QString& numeros) {
        TQuery q;
        q.SQL << SqlClausulaOrdens;
        q.ParamByName(QStringLiteral("numeros")).SetAsString(numeros);
        q.ExecSQL();
    };
    // Reads a key back sorted by number and joined with commas. A key with no rows makes
    // string_agg yield null.
    const auto lista = [](int chave) {
        TQuery q;
        q.SQL << QStringLiteral("select string_agg(numero::text, ',' order by numero) from orvel.clausula_in where chave = %1").arg(chave);
        q.Open();
        return q.Fields(0).AsString();
    };
    // A list given out of order, with a non-integer in it.
    preenche(QStringLiteral("{105,100,100.5}"));
    // 1 and 2 are gone. The list comes back sorted by value, and 100.5 keeps its fraction.
    EXPECT_EQ(lista(9), QStringLiteral("100,100.5,105"));
    EXPECT_EQ(lista(8), QStringLiteral("7"));
    // An empty array literal must clear key 9 and leave key 8.
    preenche(QStringLiteral("{}"));
    // Expects an empty string for a key with no rows left.
    EXPECT_EQ(lista(9), QString());
    EXPECT_EQ(lista(8), QStringLiteral("7"));
}

// Two stations numbering the day's lots at once: the second lot with the same number of the same
// production day is refused, whatever time of the day each one carries.
TEST_F(ComandosProducao, DoisLotesNaoRepetemASequenciaDoDia) {
    // Binds each parameter with the engine's typed setter rather than through a variant. Every lot
    // gets sequence 1.
    const auto insere = [&](double id, const QDateTime& data) {
        TQuery q;
        q.SQL << SqlInsereLoteSeparacao;
        q.ParamByName("situacao").SetAsString("A");
        q.ParamByName("id_lote_separacao").SetAsFloat(id);
        q.ParamByName("codigo_empresa").SetAsFloat(1);
        // DateTimeFromQt converts the Qt timestamp into the value SetAsDateTime takes.
        q.ParamByName("data_lote").SetAsDateTime(DateTimeFromQt(data));
        // Lot 2 carries product 3 rather than 2, so its refusal comes from the day and the
        // sequence alone, not from the product.
        q.ParamByName("sequencial_produto").SetAsFloat(id == 1 ? 2 : 3);
        q.ParamByName("sequencia_lote").SetAsFloat(1);
        q.ParamByName("peso_limite_lote").SetAsFloat(250);
        q.ParamByName("peso_produzido").SetAsFloat(25);
        q.ParamByName("total_amostras").SetAsFloat(2);
        q.ExecSQL();
    };
    // The first lot of Dia with sequence 1 goes in.
    insere(1, QDateTime(Dia, QTime(6, 0)));
    // Same day and sequence at 18:30 must raise an EDatabaseError.
    EXPECT_THROW(insere(2, QDateTime(Dia, QTime(18, 30))), EDatabaseError);
    // The same sequence on the next day is accepted.
    EXPECT_NO_THROW(insere(3, QDateTime(Dia.addDays(1), QTime(6, 0))));
    // Only lots 1 and 3 remain, and data_lote reads back as a bare ISO date.
    EXPECT_EQ(Banco->Linhas("select id_lote_separacao, data_lote from orvel_pcp.lote_separacao order by 1"),
              (QStringList{"1|" + Dia.toString(Qt::ISODate), "3|" + Dia.addDays(1).toString(Qt::ISODate)}));
}

// The stored units as the statements use them, on the demo plant.
TEST_F(ComandosProducao, UnidadesArmazenadas) {
    // Shifts relative to the server's clock: one running now, one that starts in two hours.
    Banco->Executa("insert into orvel_pcp.turno (id_turno, descricao, hora_inicio, hora_fim) values "
                   "(1, 'agora', localtime(0) - interval '1 hour', localtime(0) + interval '1 hour'), "
                   "(2, 'depois', localtime(0) + interval '2 hours', localtime(0) + interval '3 hours')");
    Banco->Executa("update orvel_pcp.linha_producao set filtra_op_turno = 1 where id_linha_producao in (1, 2, 4)");
    // Order 101 goes on the running shift, and 102 and 103 on the one starting in two hours.
    Banco->Executa("update orvel_pcp.tabela_pcp set id_turno = 1 where id_tabela_pcp = 101");
    Banco->Executa("update orvel_pcp.tabela_pcp set id_turno = 2 where id_tabela_pcp in (102, 103)");
    // Production control: 102 stopped, 103 finished, 104 ended, 106 never started.
    Banco->Executa("insert into orvel_pcp.historico_horas_tabela_pcp (id_tabela_pcp, data_inicio, situacao) values "
                   "(102, localtimestamp(0), 'P'), (103, localtimestamp(0), 'F')");
    // Order 104 gets an end date, which makes it Encerrada below.
    Banco->Executa("update orvel_pcp.tabela_pcp set data_encerramento = localtimestamp(0) where id_tabela_pcp = 104");
    // Order 106 has no history row, so it reads as Não iniciada with a null history state.
    Banco->Executa("insert into orvel_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, id_linha_producao) "
                   "values (106, 1, 'Sem início', 5)");

    // Each expression is evaluated alone as "select" plus the expression, and its text is
    // compared. A null result is expected as "<null>".
    const struct {
        const char* expressao;
        const char* esperado;
    } casos[] = {
        // Lot labels: the mask's runs, quotes, padding that never cuts, the default mask.
        {"pkg_lote_separacao.etiqueta_lote('2025-03-05', '1001', 7, 'DDMMAA-SSS')", "050325-007"},
        {"pkg_lote_separacao.etiqueta_lote('2025-03-05', '1001', 7, null)", "050325-007"},
        {"pkg_lote_separacao.etiqueta_lote('2025-03-05', '1001', 7, '')", "050325-007"},
        {"pkg_lote_separacao.etiqueta_lote('2025-03-05', '1001', 1234, 'SSS')", "1234"},
        {"pkg_lote_separacao.etiqueta_lote('2025-03-05', '1001', 7, '\"UE\"AAJJJ-SSS')", "UE25064-007"},
        {"pkg_lote_separacao.etiqueta_lote('2025-03-05', '1001', 7, 'PPPPPP/AAAA.MM.DD-S')", "001001/2025.03.05-7"},
        {"pkg_lote_separacao.etiqueta_lote('2025-12-31', 'X9', 12, 'ddmmyyyy \"Lote\" sss')", "31122025 Lote 012"},
        {"pkg_lote_separacao.etiqueta_lote('2025-03-05', 1001::numeric, 7, 'P-SS')", "1001-07"},
        {"pkg_lote_separacao.etiqueta_lote(date '2025-03-05', 1001, 7, 'P-SS')", "1001-07"},
        {"pkg_lote_separacao.etiqueta_lote('2025-03-05', '1001', null, 'SSS')", "<null>"},
        {"pkg_lote_separacao.etiqueta_lote(null, '1001', 1, 'SSS')", "<null>"},
        // Packing weight of the demo products: box 0.500 kg, 0.010 kg per piece (1001).
        {"orvel_ven.peso_bruto_produto(1, 0, 10, 1, 0)", "0.600"},
        {"orvel_ven.peso_bruto_produto(1, 20, 10, 1, 0)", "20.600"},
        {"orvel_ven.peso_bruto_produto(1, 0, 10, 1, 0.8)", "0.900"},
        {"orvel_ven.peso_bruto_produto(1, 0, null, 1, null)", "0.600"},
        {"orvel_ven.peso_bruto_produto(1, 0, 4, 2, 0)", "1.040"},
        {"orvel_ven.peso_bruto_produto(4, 0, 12, 1, 0)", "0.120"},
        {"orvel_ven.peso_bruto_produto(999, 0, 1, 1, 0)", "<null>"},
        {"orvel_ven.peso_bruto_produto(1::float8, 0::float8, 10::float8, 1::float8, 0::float8)", "0.600"},
        // Production control state of an order.
        {"pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(101)", "Iniciada"},
        {"pkg_historico_horas_tabela_pcp.situacao_historico(101)", "A"},
        {"pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(100)", "Iniciada"},
        {"pkg_historico_horas_tabela_pcp.situacao_historico(100)", "S"},
        {"pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(102)", "Iniciada"},
        {"pkg_historico_horas_tabela_pcp.situacao_historico(102)", "P"},
        {"pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(103)", "Finalizada"},
        {"pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(104)", "Encerrada"},
        {"pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(106)", "Não iniciada"},
        {"pkg_historico_horas_tabela_pcp.situacao_historico(106)", "<null>"},
        {"pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(9999)", "<null>"},
        {"pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(101::double precision)", "Iniciada"},
        // Orders of the current shift.
        {"pkg_linha_producao.visualizaopturno(101, 1, 'I')", "1"},
        {"pkg_linha_producao.visualizaopturno(102, 2, 'I')", "0"},
        {"pkg_linha_producao.visualizaopturno(102, 2, 'X')", "1"},
        {"pkg_linha_producao.visualizaopturno(103, 3, 'I')", "1"},
        {"pkg_linha_producao.visualizaopturno(104, 4, 'I')", "1"},
        {"pkg_linha_producao.visualizaopturno(9999, 1, 'I')", "<null>"},
    };
    // Worked examples from the table: with mask 'SSS', sequence 1234 gives "1234" because padding
    // never cuts. For product 1 with 10 pieces, the weight is 0.500 + 10 × 0.010 = 0.600, and a
    // second argument of 20 gives 20.600. The last cases pass numeric, date and double arguments
    // to check that each type resolves to the same unit.
    for (const auto& c : casos)
        EXPECT_EQ(Banco->Valor(QStringLiteral("select ") + QString::fromUtf8(c.expressao)), QString::fromUtf8(c.esperado))
            << c.expressao;

    // An order outside its shift is not offered to the line's stations.
    TQuery q;
    q.SQL << SqlPrioridadeOP;
    q.ParamByName("codigo_produto").SetAsString("1002");
    q.ParamByName("id_linha_producao").SetAsFloat(2);
    q.ParamByName("id_processo").SetAsFloat(0);
    q.Open();
    // No order may be offered here.
    EXPECT_TRUE(q.IsEmpty());
}

} // namespace

namespace {

// The order's newest box in the lots of a day, found by walking the product's newest lots, against
// a plain reference that groups every box of the day's lots by lot: the same box and lot totals on
// a random day's worth of lots and boxes of two orders of one product. A box belongs to the day of
// its lot, whatever the day it was made (a night shift's boxes are made after midnight).
TEST_F(ComandosProducao, CaixaMaisNovaDaOrdemIgualAoAgrupamentoDeTodasAsCaixasDoDia) {
    // The day in ISO text, spliced into the SQL below.
    const QString dia = Dia.toString(Qt::ISODate);
    // Seeds the server's random() for the session, so the lot and box draws below can come out the
    // same from run to run. In the box update that follows, each of pre-labels 55001 to 55600 that
    // already exists gets a random lot of 101 to 160, order 102 or 105, and a weight of 20 plus id
    // mod 7 (55001 gets 22). Its creation time is shifted −1, 0 or +1 day from the lot's day at a
    // random hour. Its sequencia_etiqueta counts the boxes of its lot up to its own id, across
    // both orders.
    Banco->Executa("select setseed(0.42)");
    // Sixty lots, 101 to 160, of product 2, with sequence 10 + n and dates spread from Dia−2 to
    // Dia+2 by n % 5 − 2. For example, n = 1 gives lot 101, dated Dia−1, with sequence 11.
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, "
        "sequencia_lote, peso_limite_lote) "
        "select 100 + n, 1, date '%1' + (n % 5 - 2), 2, 10 + n, 250 from generate_series(1, 60) n").arg(dia));
    // Boxes of orders 102 and 105 in random lots, made on the lot's day, the day before or after.
    Banco->Executa(QStringLiteral(
        "with caixa as (select 55000 + n id, 100 + 1 + floor(random() * 60)::int lote, "
        "                      (array[102, 105])[1 + floor(random() * 2)::int] ordem, "
        "                      floor(random() * 3)::int - 1 desvio, random() hora "
        "                 from generate_series(1, 600) n) "
        "update orvel_pcp.pre_etiqueta p "
        "   set id_lote_separacao = c.lote, id_tabela_pcp = c.ordem, peso_liquido = 20 + (c.id % 7), "
        "       data_criacao = l.data_lote + c.desvio + c.hora * interval '1 day', "
        "       sequencia_etiqueta = (select count(*) from caixa x where x.lote = c.lote and x.id <= c.id) "
        "  from caixa c join orvel_pcp.lote_separacao l on l.id_lote_separacao = c.lote "
        " where p.id_pre_etiqueta = c.id"));
    // The reference first takes, for the order and the lot date, each lot's highest sequence among
    // the order's boxes. The box is the one at that sequence in the lot with the highest
    // sequencia_lote. It then sums the weights and takes the top sequence over the order's boxes
    // of that lot, as "id|total|sequence". %1 is the order and %2 the day.
    const QString referencia = QStringLiteral(
        "with lotes as (select t.id_lote_separacao, max(t.sequencia_etiqueta) u from orvel_pcp.pre_etiqueta t "
        "                 join orvel_pcp.lote_separacao s on s.id_lote_separacao = t.id_lote_separacao "
        "                where t.sequencial_produto = 2 and t.id_tabela_pcp = %1 and s.data_lote = '%2' group by 1), "
        "caixa as (select t.id_pre_etiqueta, t.id_lote_separacao from lotes l "
        "            join orvel_pcp.lote_separacao s on s.id_lote_separacao = l.id_lote_separacao "
        "            join orvel_pcp.pre_etiqueta t on t.id_lote_separacao = l.id_lote_separacao and t.sequencia_etiqueta = l.u "
        "           where t.sequencial_produto = 2 and t.id_tabela_pcp = %1 "
        "           order by s.sequencia_lote desc, t.sequencia_etiqueta desc limit 1) "
        "select c.id_pre_etiqueta || '|' || sum(t.peso_liquido) || '|' || max(t.sequencia_etiqueta) from caixa c "
        "  join orvel_pcp.pre_etiqueta t on t.id_lote_separacao = c.id_lote_separacao "
        " where t.sequencial_produto = 2 and t.id_tabela_pcp = %1 "
        " group by c.id_pre_etiqueta");
    // Counts the day and order pairs where the reference found a box.
    int comCaixa = 0;
    // Five days around Dia times two orders gives ten comparisons.
    for (int desvio = -2; desvio <= 2; ++desvio) {
        for (double ordem : {102.0, 105.0}) {
            const QDate d = Dia.addDays(desvio);
            TQuery q;
            q.SQL << SqlPreEtiqueta;
            q.ParamByName("SEQUENCIAL_PRODUTO").SetAsFloat(2);
            q.ParamByName("ID_TABELA_PCP").SetAsFloat(ordem);
            // Bound at midnight of the day, as a day and not a moment.
            q.ParamByName("DATA_PRODUCAO").SetAsDateTime(DateTimeFromQt(QDateTime(d, QTime(0, 0))));
            q.Open();
            const QString obtido = q.IsEmpty() ? QStringLiteral("<none>")
                                               : q.FieldByName("ID_PRE_ETIQUETA").AsString() + '|' +
                                                     q.FieldByName("TOTAL_PESO_LIQUIDO").AsString() + '|' +
                                                     q.FieldByName("ULTIMA_SEQUENCIA").AsString();
            // arg(double) prints 102.0 as "102", so the order reads as a whole number in the SQL.
            const QString esperado = Banco->Valor(referencia.arg(ordem).arg(d.toString(Qt::ISODate)));
            EXPECT_EQ(obtido.section('|', 0, 0), esperado.section('|', 0, 0)) << "day " << desvio << " order " << ordem;
            // Totals are compared as numbers, so different decimal formatting of the same sum does
            // not fail.
            EXPECT_DOUBLE_EQ(obtido.section('|', 1, 1).toDouble(), esperado.section('|', 1, 1).toDouble());
            EXPECT_EQ(obtido.section('|', 2, 2), esperado.section('|', 2, 2));
            comCaixa += esperado != QLatin1String("<none>");
        }
    }
    // Keeps the comparison from passing with every case empty on both sides.
    EXPECT_GE(comCaixa, 8); // the days around the lots' days have boxes of both orders
}

// The running totals of an order item follow its production entries as they come, change and go.
TEST_F(ComandosProducao, QuantidadeProduzidaAcompanhaAsEntradas) {
    // Reads the running total of item 1051 for product 1001 afresh on each call.
    const auto produzida = [&] {
        TQuery q;
        q.SQL << SqlQuantidadeProduzida;
        q.ParamByName("id_item_tabela_pcp").SetAsFloat(1051);
        q.ParamByName("codigo_produto").SetAsString("1001");
        q.Open();
        return q.FieldByName("quantidade_produzida").AsFloat();
    };
    // Zero before any entry. This test's plant has none of the first test's inserts.
    EXPECT_EQ(produzida(), 0);
    // Entries 1 and 2 are produced for 1051, entry 3 is not produced, and entry 4 belongs to item
    // 1011.
    Banco->Executa("insert into orvel_pcp.lote_entrada (id_lote_entrada, sequencial_produto, peso, producao, "
                   "id_item_tabela_pcp) values (1, 1, 20.5, 1, 1051), (2, 1, 19.25, 1, 1051), (3, 1, 30, 0, 1051), "
                   "(4, 1, 30, 1, 1011)");
    // 20.5 + 19.25 = 39.75. Entry 3 is left out because producao is 0, and entry 4 belongs to
    // another item.
    EXPECT_DOUBLE_EQ(produzida(), 39.75);
    // After these three changes, 1051 holds entry 1 at 21 and entry 3, now produced, at 30: 21 +
    // 30 = 51. Entry 2 has moved to 1011.
    Banco->Executa("update orvel_pcp.lote_entrada set peso = 21 where id_lote_entrada = 1");
    Banco->Executa("update orvel_pcp.lote_entrada set producao = 1 where id_lote_entrada = 3");
    Banco->Executa("update orvel_pcp.lote_entrada set id_item_tabela_pcp = 1011 where id_lote_entrada = 2");
    EXPECT_DOUBLE_EQ(produzida(), 51);
    // Deleting entry 3 leaves only the 21 of entry 1.
    Banco->Executa("delete from orvel_pcp.lote_entrada where id_lote_entrada = 3");
    EXPECT_DOUBLE_EQ(produzida(), 21);
    // An item counted in boxes: the number of entries.
    Banco->Executa("update orvel_pcp.item_tabela_pcp set tipo_unidade_medida = 'U' where id_item_tabela_pcp = 1051");
    EXPECT_EQ(produzida(), 1);
    // The test writes only lote_entrada, yet expects these per-item rows. Item 1011 holds entries
    // 4 and 2, giving 2 boxes and 30 + 19.25 = 49.250. Item 1051 holds 1 box of 21.000.
    EXPECT_EQ(Banco->Linhas("select id_item_tabela_pcp, caixas, peso from orvel_pcp.item_tabela_pcp_produzido order by 1"),
              (QStringList{"1011|2|49.250", "1051|1|21.000"}));
}

} // namespace
