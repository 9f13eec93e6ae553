// Lot separation and sampling on the demo plant: product 1002 on line 5 belongs to order 105, item
// 1052, whose sales order goes to the export destination 2, which separates lots. Its boxes weigh
// 25.600 kg gross, 25 kg net.
#include "CaixaDeTeste.h"

#include "CodigosErro.h"
#include "Excecoes.h"
#include "Query.h"
#include "TDateTime.h"

#include <QDateTime>
#include <QTime>


namespace {

class Lotes : public CaixasDaPlanta {
protected:
    void SetUp() override {
        CaixasDaPlanta::SetUp();
        // Placing, without samples, unless a test asks for them.
        Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 0 where id_destino_abate = 2"));
    }
    static QString Caixa(int preEtiqueta, int gramas = 25600) { return Leitura(1002, preEtiqueta, 8, gramas); }
    // lot sequence | position | net weight | sample, of a pre-label
    QString PreEtiqueta(int id) const {
        return Valor(QStringLiteral("select concat_ws('|', s.sequencia_lote, p.sequencia_etiqueta, p.peso_liquido, p.amostra)"
                                    "  from orvel_pcp.pre_etiqueta p"
                                    "  left join orvel_pcp.lote_separacao s on s.id_lote_separacao = p.id_lote_separacao"
                                    " where p.id_pre_etiqueta = %1")
                         .arg(id));
    }
    // sequence | kg so far | limit | samples required | state, of the product's lots of the day
    QStringList LotesDoDia() const {
        return Banco->Linhas(QStringLiteral(
            "select concat_ws('|', sequencia_lote, peso_produzido, peso_limite_lote, total_amostras, situacao)"
            "  from orvel_pcp.lote_separacao where data_lote = current_date and sequencial_produto = 2"
            " order by sequencia_lote"));
    }
    // Validation as the station runs it, then the lot step as if the server's clock read `relogio`
    // and the box belonged to the production day `dia`.
    TCaixaProducao ColocaAs(const QString& leitura, const QDateTime& relogio, const QDate& dia) {
        TCaixaProducao c = Valida(leitura);
        if (c.vERRO.isEmpty()) {
            c.data_producao = DateFromQt(dia);
            c.agoraTransacao = DateTimeFromQt(relogio);
            TTransacao t;
            Lote->Executa(c);
            t.Commit();
        }
        return c;
    }
    // Lot `sequencia` of product 1002 for today, with `caixas` boxes of order 105 (pre-labels from
    // 55101) made `minutos` ago.
    void LoteExistente(int sequencia, double limite, const QList<double>& caixas, int minutos = 0) {
        double total = 0;
        for (double c : caixas)
            total += c;
        Banco->Executa(QStringLiteral(
                           "insert into orvel_pcp.lote_separacao (codigo_empresa, data_lote, sequencial_produto,"
                           " sequencia_lote, peso_limite_lote, peso_produzido, total_amostras)"
                           " values (1, current_date, 2, %1, %2, %3, 2)")
                           .arg(sequencia)
                           .arg(limite)
                           .arg(total));
        for (int i = 0; i < caixas.size(); ++i)
            Banco->Executa(QStringLiteral("update orvel_pcp.pre_etiqueta set id_lote_separacao = (select id_lote_separacao"
                                          " from orvel_pcp.lote_separacao where data_lote = current_date and sequencia_lote = %1),"
                                          " sequencia_etiqueta = %2, peso_liquido = %3, id_tabela_pcp = 105,"
                                          " data_criacao = localtimestamp(0) - interval '%4 minutes'"
                                          " where id_pre_etiqueta = %5")
                               .arg(sequencia)
                               .arg(i + 1)
                               .arg(caixas[i])
                               .arg(minutos)
                               .arg(55101 + i));
    }
};

TEST_F(Lotes, PrimeiraCaixaDoDiaAbreOLoteSeguinteAoMaiorDoDiaNaPosicao1) {
    // The day's sequence runs over all products: product 1001 already has lot 4 today.
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.lote_separacao (codigo_empresa, data_lote, sequencial_produto, sequencia_lote,"
        " peso_limite_lote, peso_produzido) values (1, current_date, 1, 4, 250, 20),"
        " (1, current_date - 1, 2, 9, 250, 20)"));
    const TCaixaProducao c = Coloca(Caixa(55001));
    ASSERT_EQ(c.vERRO, QString());
    EXPECT_EQ(c.sequenciaEtiqueta, 1);
    EXPECT_EQ(PreEtiqueta(55001), QStringLiteral("5|1|25.000|N"));
    EXPECT_EQ(Valor(QStringLiteral("select concat_ws('|', tara, pecas, id_tabela_pcp, data_criacao::date = current_date)"
                                   " from orvel_pcp.pre_etiqueta where id_pre_etiqueta = 55001")),
              QStringLiteral("0.600|8|105|t"));
    EXPECT_EQ(LotesDoDia(), QStringList{QStringLiteral("5|25.000|250.000|2|A")}); // 0 first + 0 last + 2 random
    // The next box joins it.
    ASSERT_EQ(Coloca(Caixa(55002)).vERRO, QString());
    EXPECT_EQ(PreEtiqueta(55002), QStringLiteral("5|2|25.000|N"));
    EXPECT_EQ(LotesDoDia(), QStringList{QStringLiteral("5|50.000|250.000|2|A")});
}

TEST_F(Lotes, CaixaQueLevaOLotePertoDoLimiteEntraEFechaOLote) {
    // Limit 100 kg, 95 kg in 24 boxes (average 3.96 kg): a 3 kg box makes 98 kg, and 98 + 3.96 > 100.
    Banco->Executa(QStringLiteral("update orvel_pcp.item_tabela_pcp set limite_minimo_peso = 1 where id_item_tabela_pcp = 1052"));
    QList<double> caixas(23, 4.0);
    caixas << 3.0;
    LoteExistente(1, 100, caixas);
    ASSERT_EQ(Coloca(Caixa(55001, 3600)).vERRO, QString());
    EXPECT_EQ(PreEtiqueta(55001), QStringLiteral("1|25|3.000|N"));
    EXPECT_EQ(LotesDoDia(), QStringList{QStringLiteral("1|98.000|100.000|2|F")});
    // A closed lot takes no more boxes, even one that would fit in it.
    ASSERT_EQ(Coloca(Caixa(55003, 1600)).vERRO, QString());
    EXPECT_EQ(PreEtiqueta(55003), QStringLiteral("2|1|1.000|N"));
    // A box that would reach the limit opens the next lot instead.
    ASSERT_EQ(Coloca(Caixa(55002, 5000)).vERRO, QString());
    EXPECT_EQ(PreEtiqueta(55002), QStringLiteral("2|2|4.400|N"));
}

TEST_F(Lotes, LoteParadoAlemDoTempoFechaEACaixaAbreOProximo) {
    if (QTime::currentTime() < QTime(0, 10))
        GTEST_SKIP() << "the lot's boxes must have been made today, minutes ago";
    // A lot left for 5 minutes, with a destination that keeps a lot open for at most 1 minute.
    Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set tempo_parada_lote = 1.0 / 1440 where id_destino_abate = 2"));
    LoteExistente(1, 250, {25, 25}, 5);
    ASSERT_EQ(Coloca(Caixa(55001)).vERRO, QString());
    EXPECT_EQ(PreEtiqueta(55001), QStringLiteral("2|1|25.000|N"));
    EXPECT_EQ(LotesDoDia(), (QStringList{QStringLiteral("1|50.000|250.000|2|F"), QStringLiteral("2|25.000|250.000|2|A")}));
    // Within the minute the next box joins the new lot.
    ASSERT_EQ(Coloca(Caixa(55002)).vERRO, QString());
    EXPECT_EQ(PreEtiqueta(55002), QStringLiteral("2|2|25.000|N"));
}

TEST_F(Lotes, PrimeiraCaixaDoLoteEhAmostraErro0020EAsOutrasSemSorteioErro0018) {
    Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1,"
                                  " coleta_aleatoria_caixa_lote = 0 where id_destino_abate = 2"));
    const TCaixaProducao c = Coloca(Caixa(55001));
    EXPECT_EQ(c.vERRO, ERROR_0020);
    // The sample's pre-label is updated although the box is refused.
    EXPECT_EQ(PreEtiqueta(55001), QStringLiteral("1|1|25.000|S"));
    EXPECT_EQ(Valor(QStringLiteral("select concat_ws('|', amostra_automatica, user_separacao_amostra = session_user,"
                                   " data_separacao_amostra is not null) from orvel_pcp.pre_etiqueta"
                                   " where id_pre_etiqueta = 55001")),
              QStringLiteral("1|t|t"));
    // Collection without random drawing: a box that is neither first, last nor the order's end is refused.
    EXPECT_EQ(Coloca(Caixa(55002)).vERRO, ERROR_0018);
    EXPECT_EQ(PreEtiqueta(55002), QStringLiteral("1|2|25.000|N"));
}

TEST_F(Lotes, PosicoesSorteadasDoLoteSaoAmostras) {
    Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 1, coleta_aleatoria_caixa_lote = 1,"
                                  " qtde_caixa_coleta_lote = 2 where id_destino_abate = 2"));
    QStringList resultados;
    for (int i = 0; i < 9; ++i) // the lot of 250 kg holds 9 boxes of 25 kg
        resultados << Coloca(Caixa(55001 + i)).vERRO;
    ASSERT_EQ(Lote->PosicoesSorteadas().size(), 2);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(resultados[i], Lote->CaixaSorteada(i + 1) ? ERROR_0020 : QString());
    }
}

TEST_F(Lotes, ControlePorOrdem) {
    Banco->Executa(QStringLiteral(
        "update orvel_pec.destino_abate set controle_lote_por_op = 1 where id_destino_abate = 2;"
        // Two more orders of the day for the export destination on line 5, behind 105, each with a
        // box already in a lot: 106 has 225 kg left of its 250 kg, 107 has 200 kg left.
        "insert into orvel_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, id_linha_producao, data_programacao,"
        " prioridade, situacao, operacao, origem) values"
        " (106, 1, 'Exportação 2', 5, current_date, 2, 'A', 'P', 'P'),"
        " (107, 1, 'Exportação 3', 5, current_date, 3, 'A', 'P', 'P');"
        "insert into orvel_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_ordem_venda,"
        " situacao, prioridade_producao, tipo_unidade_medida, quantidade_produzir, qtd_minima_pecas, qtd_maxima_pecas)"
        " values (1061, 106, 2, 2, 'A', 1, 'P', 250, 1, 20), (1071, 107, 2, 2, 'A', 1, 'P', 250, 1, 20);"
        "insert into orvel_pcp.lote_separacao (codigo_empresa, data_lote, sequencial_produto, sequencia_lote,"
        " peso_limite_lote, peso_produzido) values (1, current_date, 2, 1, 250, 75);"
        "update orvel_pcp.pre_etiqueta set id_lote_separacao = (select max(id_lote_separacao) from orvel_pcp.lote_separacao),"
        " sequencia_etiqueta = id_pre_etiqueta - 55100,"
        " peso_liquido = case when id_pre_etiqueta = 55101 then 25 else 50 end,"
        " id_tabela_pcp = case when id_pre_etiqueta = 55101 then 106 else 107 end, data_criacao = localtimestamp(0)"
        " where id_pre_etiqueta in (55101, 55102)"));
    const QString antes = PreEtiqueta(55001);
    const TCaixaProducao c = Coloca(Caixa(55001));
    // The first other order with weight left, in the orders' priority, is named; the scan stops there.
    EXPECT_EQ(c.vERRO, MontaErro0022(QStringLiteral("106"), 225));
    EXPECT_EQ(c.vERRO, QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 106 ), falta pesar 225,00 Kg, é "
                                      "necessário concluir a mesma!"));
    EXPECT_EQ(PreEtiqueta(55001), antes); // nothing placed

    // Order 105 itself: its 250 kg of lot would be overrun by a 25 kg box after 230 kg.
    Banco->Executa(QStringLiteral("update orvel_pcp.pre_etiqueta set id_tabela_pcp = 105, peso_liquido = 230"
                                  " where id_pre_etiqueta = 55102"));
    EXPECT_EQ(Coloca(Caixa(55002)).vERRO, ERROR_0021);
}

// The night shift: until the company's day starts (05:00 here) boxes belong to the day before, and
// go on filling that day's lot after midnight; the first box of the new day opens that day's lot.
TEST_F(Lotes, TurnoDaNoiteContinuaOLoteDoDiaDeProducao) {
    Banco->Executa(QStringLiteral(
        "update orvel_pec.destino_abate set tempo_parada_lote = 1 where id_destino_abate = 2;"
        "update orvel_pcp.parametros set hora_inicio_dia = timestamp '2000-01-01 05:00' where codigo_empresa = 1"));
    const QDate dia(2026, 3, 10);
    const struct {
        QDateTime relogio;
        QDate producao;
        QString preEtiqueta; // lot of the day | lot | position | net weight | sample
    } casos[] = {
        {QDateTime(dia, QTime(22, 0)), dia, QStringLiteral("2026-03-10|1|1|25.000|N")},
        {QDateTime(dia, QTime(23, 0)), dia, QStringLiteral("2026-03-10|1|2|25.000|N")},
        {QDateTime(dia.addDays(1), QTime(0, 30)), dia, QStringLiteral("2026-03-10|1|3|25.000|N")},
        {QDateTime(dia.addDays(1), QTime(1, 15)), dia, QStringLiteral("2026-03-10|1|4|25.000|N")},
        {QDateTime(dia.addDays(1), QTime(4, 59)), dia, QStringLiteral("2026-03-10|1|5|25.000|N")},
        {QDateTime(dia.addDays(1), QTime(5, 10)), dia.addDays(1), QStringLiteral("2026-03-11|1|1|25.000|N")},
    };
    int n = 0;
    for (const auto& caso : casos) {
        const int id = 55001 + n++;
        SCOPED_TRACE(caso.relogio.toString(Qt::ISODate).toStdString());
        ASSERT_EQ(ColocaAs(Caixa(id), caso.relogio, caso.producao).vERRO, QString());
        EXPECT_EQ(Valor(QStringLiteral("select s.data_lote || '|' || %1 from orvel_pcp.pre_etiqueta p"
                                       "  join orvel_pcp.lote_separacao s on s.id_lote_separacao = p.id_lote_separacao"
                                       " where p.id_pre_etiqueta = %2")
                            .arg(QStringLiteral("concat_ws('|', s.sequencia_lote, p.sequencia_etiqueta, p.peso_liquido, p.amostra)"))
                            .arg(id)),
                  caso.preEtiqueta);
    }
    EXPECT_EQ(Banco->Linhas(QStringLiteral("select data_lote || '|' || peso_produzido from orvel_pcp.lote_separacao"
                                           " where sequencial_produto = 2 order by data_lote")),
              (QStringList{QStringLiteral("2026-03-10|125.000"), QStringLiteral("2026-03-11|25.000")}));
    EXPECT_EQ(LotesInconsistentes(), QStringList());
}

// The lot's first box is never taken as the last box of the lot before it.
TEST_F(Lotes, PrimeiraCaixaDeUmLoteNovoNaoEhAUltimaDoAnterior) {
    // Only the last box of each lot is collected (random collection on, nothing drawn).
    Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 0,"
                                  " coleta_ultima_caixa_lote = 1, coleta_aleatoria_caixa_lote = 1,"
                                  " qtde_caixa_coleta_lote = 0 where id_destino_abate = 2"));
    // Boxes of 24.5 kg net: the tenth makes 245 kg of 250, and 245 + 24.5 closes the lot.
    QStringList resultados;
    for (int i = 0; i < 12; ++i)
        resultados << Coloca(Caixa(55001 + i, 25100)).vERRO;
    QStringList esperados(12, QString());
    esperados[9] = ERROR_0020;
    EXPECT_EQ(resultados, esperados);
    EXPECT_EQ(PreEtiqueta(55010), QStringLiteral("1|10|24.500|S"));
    EXPECT_EQ(PreEtiqueta(55011), QStringLiteral("2|1|24.500|N"));
}

// The drawn sample positions belong to the lot: a station started again in the middle of a lot
// samples the positions drawn when the lot was opened.
TEST_F(Lotes, ReinicioMantemAsAmostrasSorteadasDoLoteAberto) {
    Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 0,"
                                  " coleta_ultima_caixa_lote = 0, coleta_aleatoria_caixa_lote = 1,"
                                  " qtde_caixa_coleta_lote = 2 where id_destino_abate = 2"));
    Coloca(Caixa(55001));
    // The positions are kept with the lot as drawn; here they are set to known ones.
    ASSERT_EQ(Valor(QStringLiteral("select cardinality(posicoes_amostra) from orvel_pcp.lote_separacao"
                                   " where sequencial_produto = 2")),
              QStringLiteral("2"));
    Banco->Executa(QStringLiteral("update orvel_pcp.lote_separacao set posicoes_amostra = '{3,5}' where sequencial_produto = 2"));
    Estacao(5); // the station starts again: a new engine, new steps
    QStringList resultados;
    for (int i = 1; i < 6; ++i)
        resultados << Coloca(Caixa(55001 + i)).vERRO;
    EXPECT_EQ(resultados, (QStringList{QString(), ERROR_0020, QString(), ERROR_0020, QString()}));
    EXPECT_EQ(Lote->PosicoesSorteadas(), (QList<int>{3, 5}));
}

// The station numbers a new lot on a second connection, committed at once: while the box's
// transaction goes on (its label drawn and checked), it holds its product's lock only, and other
// products' lots can be numbered. When the box is then rolled back, its lot stays, empty, and the
// next box of the product takes it at position 1: the day's numbers have no gap. A dry run numbers
// inside the box's transaction and leaves nothing behind.
TEST_F(Lotes, LoteNumeradoAParteFicaVazioParaAProximaCaixaQuandoACaixaVolta) {
    const auto travasDaCaixa = [this] {
        TQuery pid;
        pid.SQL << QStringLiteral("select pg_backend_pid() pid");
        pid.Open();
        return Valor(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and granted and pid = %1")
                         .arg(pid.FieldByName(QStringLiteral("pid")).AsInteger()));
    };
    const auto colocaEVolta = [&](TLoteSeparacao& lote, int preEtiqueta) {
        TCaixaProducao c = Valida(Caixa(preEtiqueta));
        EXPECT_EQ(c.vERRO, QString());
        TTransacao t;
        lote.Executa(c);
        EXPECT_EQ(c.sequenciaEtiqueta, 1);
        const QString travas = travasDaCaixa();
        const QStringList lotesVistosDeFora = LotesDoDia();
        t.Rollback();
        return travas + QLatin1Char('/') + lotesVistosDeFora.join(QLatin1Char(';'));
    };

    TLoteSeparacao ensaio(11, TNumeracaoLote::NaTransacaoDaCaixa);
    EXPECT_EQ(colocaEVolta(ensaio, 55001), QStringLiteral("2/"));
    EXPECT_EQ(LotesDoDia(), QStringList());

    TLoteSeparacao estacao(11, TNumeracaoLote::TransacaoPropria);
    EXPECT_EQ(colocaEVolta(estacao, 55001), QStringLiteral("1/1|0.000|250.000|2|A"));
    EXPECT_EQ(LotesDoDia(), QStringList{QStringLiteral("1|0.000|250.000|2|A")});
    EXPECT_EQ(Valor(QStringLiteral("select id_lote_separacao is null from orvel_pcp.pre_etiqueta where id_pre_etiqueta = 55001")),
              QStringLiteral("t"));

    // The next box takes the empty lot as the first box of a new one; the day's numbering stays.
    ASSERT_EQ(Coloca(Caixa(55002)).vERRO, QString());
    EXPECT_EQ(Decisoes.value(QStringLiteral("lote.novo")).toInt(), 0);
    EXPECT_EQ(PreEtiqueta(55002), QStringLiteral("1|1|25.000|N"));
    EXPECT_EQ(LotesDoDia(), QStringList{QStringLiteral("1|25.000|250.000|2|A")});
    ASSERT_EQ(Coloca(Caixa(55003)).vERRO, QString());
    EXPECT_EQ(PreEtiqueta(55003), QStringLiteral("1|2|25.000|N"));
}

TEST(SorteioDeAmostras, PosicoesEspalhadasPeloLoteOuNenhumaSemQuantidadeOuPeso) {
    TLoteSeparacao lote(7);
    lote.SorteiaPosicoes(0, 0, 250, 25);
    EXPECT_TRUE(lote.PosicoesSorteadas().isEmpty());
    lote.SorteiaPosicoes(0, 2, 250, 0);
    EXPECT_TRUE(lote.PosicoesSorteadas().isEmpty());
    // 10 boxes in a lot, 2 samples: the first in [1, 6), the second 2 to 6 positions after it.
    for (int i = 0; i < 200; ++i) {
        lote.SorteiaPosicoes(0, 2, 250, 25);
        const QList<int> p = lote.PosicoesSorteadas();
        ASSERT_EQ(p.size(), 2);
        ASSERT_GE(p[0], 1);
        ASSERT_LT(p[0], 6);
        ASSERT_GE(p[1], p[0] + 2);
        ASSERT_LT(p[1], p[0] + 7);
    }
    // With the first box already a sample, the drawing starts after it; a step of 0 gives fixed positions.
    lote.SorteiaPosicoes(1, 3, 50, 25);
    EXPECT_EQ(lote.PosicoesSorteadas(), (QList<int>{2, 4, 6}));
}

// Two stations (two connections, one thread each) place boxes of one product and day at the same
// moment: the lots they share stay whole.
TEST_F(Lotes, DuasEstacoesAoMesmoTempoNaoPerdemNemRepetem) {
    constexpr int CaixasPorEstacao = 40;
    QStringList recusas[2];
    int aceitas[2] = {0, 0};
    const QStringList falhas = EmDuasEstacoes([&](int n, TEstacaoDeTeste& e) {
        for (int i = 0; i < CaixasPorEstacao; ++i) {
            const TCaixaProducao c = e.Coloca(Caixa(55001 + n * CaixasPorEstacao + i), false);
            if (c.vERRO.isEmpty())
                ++aceitas[n];
            else
                recusas[n] << c.vERRO;
        }
    });
    EXPECT_TRUE(falhas.isEmpty()) << falhas.join('\n').toStdString();
    EXPECT_TRUE(recusas[0].isEmpty() && recusas[1].isEmpty()) << (recusas[0] + recusas[1]).join('\n').toStdString();
    EXPECT_EQ(aceitas[0] + aceitas[1], 2 * CaixasPorEstacao);

    // Every box in exactly one lot, each lot's total the sum of its boxes, positions 1..n in each lot,
    // the day's sequences 1..k, and no lot past its limit: 80 boxes of 25 kg, 9 to a lot of 250 kg.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from orvel_pcp.pre_etiqueta where id_pre_etiqueta between 55001 and 55080"
                                   " and id_lote_separacao is not null")),
              QStringLiteral("80"));
    EXPECT_EQ(Banco->Linhas(QStringLiteral(
                  "select s.sequencia_lote from orvel_pcp.lote_separacao s"
                  "  left join orvel_pcp.pre_etiqueta p on p.id_lote_separacao = s.id_lote_separacao"
                  " group by s.id_lote_separacao, s.sequencia_lote, s.peso_produzido, s.peso_limite_lote"
                  " having s.peso_produzido <> coalesce(sum(p.peso_liquido), 0)"
                  "     or count(distinct p.sequencia_etiqueta) <> count(p.id_pre_etiqueta)"
                  "     or coalesce(max(p.sequencia_etiqueta), 0) <> count(p.id_pre_etiqueta)"
                  "     or s.peso_produzido >= s.peso_limite_lote")),
              QStringList());
    EXPECT_EQ(Valor(QStringLiteral("select concat_ws('|', count(*), min(sequencia_lote), max(sequencia_lote))"
                                   " from orvel_pcp.lote_separacao where data_lote = current_date")),
              QStringLiteral("9|1|9"));
}

// Two lines make one product under two orders of the day: the lots are the product's, so every lot
// is filled once up to its limit whatever the order of its boxes, its positions run 1..n, and its
// samples are the positions drawn for it, whichever station placed the box.
TEST_F(Lotes, DuasOrdensDeUmProdutoEnchemCadaLoteUmaVez) {
    constexpr int CaixasPorEstacao = 40;
    Banco->Executa(QStringLiteral(
        "update orvel_pcp.linha_producao set pre_etiqueta_id_tabela_pcp = 1 where id_linha_producao = 5;"
        "insert into orvel_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, id_linha_producao, data_programacao,"
        " prioridade, situacao, operacao, origem) values (106, 1, 'Exportação 2', 5, current_date, 2, 'A', 'P', 'P');"
        "insert into orvel_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_ordem_venda,"
        " situacao, prioridade_producao, tipo_unidade_medida, quantidade_produzir, qtd_minima_pecas, qtd_maxima_pecas,"
        " limite_minimo_peso, limite_maximo_peso, id_layout_exp, id_idioma)"
        " values (1062, 106, 2, 2, 'A', 1, 'P', 20000, 1, 20, 18, 32, 101, 1);"
        "update orvel_pcp.pre_etiqueta set id_tabela_pcp = case when id_pre_etiqueta < 55041 then 105 else 106 end"
        " where id_pre_etiqueta between 55001 and 55080;"
        // The last box of each lot and two drawn positions are samples; the first is not.
        "update orvel_pec.destino_abate set utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 0,"
        " coleta_ultima_caixa_lote = 1, coleta_aleatoria_caixa_lote = 1, qtde_caixa_coleta_lote = 2"
        " where id_destino_abate = 2"));
    QStringList outras[2];
    int resultados[2] = {0, 0};
    const QStringList falhas = EmDuasEstacoes([&](int n, TEstacaoDeTeste& e) {
        for (int i = 0; i < CaixasPorEstacao; ++i) {
            const TCaixaProducao c = e.Coloca(Caixa(55001 + n * CaixasPorEstacao + i, 25100), true);
            if (c.vERRO.isEmpty() || c.vERRO == ERROR_0020)
                ++resultados[n];
            else
                outras[n] << c.vERRO;
        }
    });
    EXPECT_TRUE(falhas.isEmpty()) << falhas.join('\n').toStdString();
    EXPECT_TRUE(outras[0].isEmpty() && outras[1].isEmpty()) << (outras[0] + outras[1]).join('\n').toStdString();
    EXPECT_EQ(resultados[0] + resultados[1], 2 * CaixasPorEstacao);
    // Both orders' boxes in lots; 80 boxes of 24.5 kg, 10 to a lot of 250 kg.
    EXPECT_EQ(Valor(QStringLiteral("select count(distinct id_tabela_pcp) || '|' || count(*) from orvel_pcp.pre_etiqueta"
                                   " where id_pre_etiqueta between 55001 and 55080 and id_lote_separacao is not null")),
              QStringLiteral("2|80"));
    EXPECT_EQ(LotesInconsistentes(), QStringList());
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from orvel_pcp.lote_separacao where data_lote = current_date")),
              QStringLiteral("8"));
    // Each lot's samples: the drawn positions it reached and, once it closed, its last box; nothing
    // else, each once. A registered box is never a sample.
    EXPECT_EQ(Banco->Linhas(QStringLiteral(
                  "select s.sequencia_lote || ': ' || coalesce(b.amostras::text, '{}') from orvel_pcp.lote_separacao s"
                  " cross join lateral (select max(p.sequencia_etiqueta) ultima,"
                  "        array_agg(p.sequencia_etiqueta order by p.sequencia_etiqueta) filter (where p.amostra = 'S') amostras"
                  "   from orvel_pcp.pre_etiqueta p where p.id_lote_separacao = s.id_lote_separacao) b"
                  " where s.data_lote = current_date"
                  "   and coalesce(b.amostras, '{}') is distinct from array(select distinct x from unnest(s.posicoes_amostra"
                  "       || case when s.situacao = 'F' then array[b.ultima] else '{}'::integer[] end) x"
                  "       where x <= b.ultima order by x)")),
              QStringList());
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from orvel_pcp.lote_separacao where data_lote = current_date"
                                   " and (posicoes_amostra is null or cardinality(posicoes_amostra) <> 2)")),
              QStringLiteral("0"));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from orvel_pcp.pre_etiqueta p join orvel_pcp.lote_entrada e"
                                   " on e.id_lote_entrada = (select a.id_lote_entrada from orvel_pcp.producao_automatica a"
                                   " where a.id_pre_etiqueta = p.id_pre_etiqueta and a.id_lote_entrada is not null)"
                                   " where p.amostra = 'S'")),
              QStringLiteral("0"));
}

} // namespace
