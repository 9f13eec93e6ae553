// The database's running totals of an order's stock entries (lote_entrada_total) and of its
// pre-labels placed in lots (pre_etiqueta_lote_total) against the sums they stand for, after every
// way the plant's rows come, change and go: entries registered with and without an order or an
// item, corrected, moved to another order, taken out of production, cancelled, deleted, several in
// one statement, and rolled back; pre-labels placed in lots, marked as their lot's last box, moved,
// taken out, corrected and rolled back.
#include "BancoDeTeste.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The sums over the rows, as the statements used to compute them on every box.
const QString SomaEntradas = QStringLiteral(
    "select id_tabela_pcp, sequencial_produto, coalesce(id_item_tabela_pcp, 0), count(*), sum(quantidade),\n"
    "       coalesce(sum(quantidade) filter (where producao = 1), 0), sum(peso)\n"
    "  from orvel_pcp.lote_entrada\n"
    " where id_tabela_pcp is not null\n"
    " group by 1, 2, 3\n"
    " order by 1, 2, 3");
// The kept totals; a total that came back to nothing may keep its row, but only as zeros.
const QString TotalEntradas = QStringLiteral(
    "select id_tabela_pcp, sequencial_produto, id_item_tabela_pcp, entradas, quantidade, quantidade_producao, peso\n"
    "  from orvel_pcp.lote_entrada_total\n"
    " where entradas <> 0 or quantidade <> 0 or quantidade_producao <> 0 or peso <> 0\n"
    " order by 1, 2, 3");
const QString SomaPreEtiquetas = QStringLiteral(
    "select * from (\n"
    "select p.id_tabela_pcp, p.sequencial_produto,\n"
    "       coalesce(sum(p.peso_liquido) filter (where exists (select 1 from orvel_pcp.lote_separacao s\n"
    "                                                          where s.id_lote_separacao = p.id_lote_separacao)), 0)\n"
    "           ::numeric(18,3) peso,\n"
    "       count(*) filter (where p.ultima_etiqueta_lote = 1) ultimas\n"
    "  from orvel_pcp.pre_etiqueta p\n"
    " where p.id_tabela_pcp is not null\n"
    " group by 1, 2) s\n"
    " where peso <> 0 or ultimas <> 0\n"
    " order by 1, 2");
const QString TotalPreEtiquetas = QStringLiteral(
    "select id_tabela_pcp, sequencial_produto, peso_liquido, ultimas_etiquetas\n"
    "  from orvel_pcp.pre_etiqueta_lote_total\n"
    " where peso_liquido <> 0 or ultimas_etiquetas <> 0\n"
    " order by 1, 2");

// An entry of order 102 (item 1021, product 2) unless the columns say otherwise.
QString Entrada(const QString& colunas, const QString& valores) {
    return QStringLiteral("insert into orvel_pcp.lote_entrada (numero_caixa, sequencial_produto, %1) values ('T', 2, %2);")
        .arg(colunas, valores);
}

// Two lots of the day for product 2 and three pre-labels of the demo's line 2 (20001-20003).
const QString Lotes = QStringLiteral(
    "insert into orvel_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto,\n"
    "       sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, situacao)\n"
    "values (9001, 1, date_trunc('day', localtimestamp), 2, 1, 250, 0, 2, 'A'),\n"
    "       (9002, 1, date_trunc('day', localtimestamp), 2, 2, 250, 0, 2, 'A');");
QString Coloca(int preEtiqueta, const QString& lote, const QString& ordem, const QString& peso, int ultima = 0) {
    return QStringLiteral("update orvel_pcp.pre_etiqueta set id_lote_separacao = %2, id_tabela_pcp = %3, peso_liquido = %4,\n"
                          "       ultima_etiqueta_lote = %5 where id_pre_etiqueta = %1;")
        .arg(preEtiqueta)
        .arg(lote, ordem, peso)
        .arg(ultima);
}

struct CasoTotais {
    const char* Nome;
    QStringList Passos; // each one a transaction of its own; the totals are checked after each
};

class TotaisOrdem : public ::testing::TestWithParam<CasoTotais> {};

TEST_P(TotaisOrdem, OsTotaisSaoAsSomasDepoisDeCadaPasso) {
    if (!BancoDeTeste::Disponivel())
        GTEST_SKIP() << "ORVEL_TEST_PG not set";
    BancoDeTeste banco(true);
    const QStringList entradasAntes = banco.Linhas(SomaEntradas);
    const QStringList preEtiquetasAntes = banco.Linhas(SomaPreEtiquetas);
    ASSERT_EQ(banco.Linhas(TotalEntradas), entradasAntes);
    ASSERT_EQ(banco.Linhas(TotalPreEtiquetas), preEtiquetasAntes);
    bool mudou = false;
    for (const QString& passo : GetParam().Passos) {
        SCOPED_TRACE(passo.toStdString());
        banco.Executa(passo);
        const QStringList entradas = banco.Linhas(SomaEntradas);
        const QStringList preEtiquetas = banco.Linhas(SomaPreEtiquetas);
        EXPECT_EQ(banco.Linhas(TotalEntradas), entradas);
        EXPECT_EQ(banco.Linhas(TotalPreEtiquetas), preEtiquetas);
        mudou = mudou || entradas != entradasAntes || preEtiquetas != preEtiquetasAntes;
    }
    // A case whose steps never move a sum would compare nothing worth comparing.
    EXPECT_TRUE(mudou);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, TotaisOrdem,
    ::testing::Values(
        CasoTotais{"EntradasDeProducaoComESemItem",
                   {Entrada("id_tabela_pcp, id_item_tabela_pcp, quantidade, peso, producao", "102, 1021, 8, 25.6, 1"),
                    Entrada("id_tabela_pcp, id_item_tabela_pcp, quantidade, peso, producao", "102, 1021, 7, 24.1, 1"),
                    Entrada("id_tabela_pcp, quantidade, peso, producao", "102, 5, 10, 1"),
                    Entrada("id_tabela_pcp, id_item_tabela_pcp, quantidade, peso, producao", "102, 1021, 3, 9, 0"),
                    Entrada("quantidade, peso, producao", "4, 12, 1")}},
        CasoTotais{"CorrecoesEMudancaDeOrdem",
                   {Entrada("id_tabela_pcp, id_item_tabela_pcp, quantidade, peso, producao", "102, 1021, 8, 25.6, 1"),
                    "update orvel_pcp.lote_entrada set quantidade = 6, peso = 20.5 where numero_caixa = 'T'",
                    "update orvel_pcp.lote_entrada set producao = 0 where numero_caixa = 'T'",
                    "update orvel_pcp.lote_entrada set producao = 1, id_item_tabela_pcp = null where numero_caixa = 'T'",
                    "update orvel_pcp.lote_entrada set id_tabela_pcp = 105, id_item_tabela_pcp = 1052 where numero_caixa = 'T'",
                    "update orvel_pcp.lote_entrada set sequencial_produto = 1, id_item_tabela_pcp = 1051 where numero_caixa = 'T'",
                    "update orvel_pcp.lote_entrada set id_tabela_pcp = null where numero_caixa = 'T'",
                    "update orvel_pcp.lote_entrada set id_tabela_pcp = 102, id_item_tabela_pcp = 1021, sequencial_produto = 2"
                    " where numero_caixa = 'T'"}},
        CasoTotais{"CancelamentoEstornoEExclusao",
                   {Entrada("id_tabela_pcp, id_item_tabela_pcp, quantidade, peso, producao", "102, 1021, 8, 25.6, 1")
                        + Entrada("id_tabela_pcp, id_item_tabela_pcp, quantidade, peso, producao", "102, 1021, 6, 19.2, 1"),
                    "update orvel_pcp.lote_entrada set cancelado = 1, estorno = 1 where quantidade = 8 and numero_caixa = 'T'",
                    "delete from orvel_pcp.lote_entrada where quantidade = 8 and numero_caixa = 'T'",
                    "delete from orvel_pcp.lote_entrada where numero_caixa = 'T'",
                    Entrada("id_tabela_pcp, id_item_tabela_pcp, quantidade, peso, producao", "102, 1021, 2, 5, 1")}},
        CasoTotais{"VariasLinhasNumComandoEDesfeitas",
                   {"insert into orvel_pcp.lote_entrada (numero_caixa, sequencial_produto, id_tabela_pcp, id_item_tabela_pcp,"
                    " quantidade, peso, producao) select 'T', 2, 102, 1021, g % 9, g * 0.5, g % 2 from generate_series(1, 40) g",
                    "begin; update orvel_pcp.lote_entrada set quantidade = quantidade + 1 where numero_caixa = 'T'; rollback",
                    "update orvel_pcp.lote_entrada set quantidade = quantidade + 1 where numero_caixa = 'T' and producao = 1",
                    "delete from orvel_pcp.lote_entrada where numero_caixa = 'T' and quantidade > 4"}},
        CasoTotais{"PreEtiquetasColocadasEmLotes",
                   {Lotes + Coloca(20001, "9001", "102", "25.000"),
                    Coloca(20002, "9001", "102", "24.500", 1),
                    Coloca(20003, "9002", "102", "26.100"),
                    "update orvel_pcp.pre_etiqueta set peso_liquido = 23.000 where id_pre_etiqueta = 20003",
                    "update orvel_pcp.pre_etiqueta set ultima_etiqueta_lote = 0 where id_pre_etiqueta = 20002",
                    Coloca(20001, "9002", "105", "25.000"),
                    Coloca(20003, "null", "102", "23.000", 1),
                    "delete from orvel_pcp.pre_etiqueta where id_pre_etiqueta = 20003"}},
        CasoTotais{"PreEtiquetasTiradasDoLoteEDesfeitas",
                   {Lotes + Coloca(20001, "9001", "102", "25.000") + Coloca(20002, "9002", "102", "24.500", 1),
                    "begin; update orvel_pcp.pre_etiqueta set peso_liquido = 1, ultima_etiqueta_lote = 0"
                    " where id_pre_etiqueta in (20001, 20002); rollback",
                    Coloca(20001, "null", "null", "25.000") + Coloca(20002, "null", "102", "24.500"),
                    "delete from orvel_pcp.lote_separacao where id_lote_separacao in (9001, 9002)"}}),
    [](const ::testing::TestParamInfo<CasoTotais>& i) { return std::string(i.param.Nome); });

} // namespace
