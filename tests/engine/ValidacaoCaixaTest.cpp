// Validation of a box against its pre-label, line and production order, on the demo plant: what an
// accepted box leaves decided, each refusal, and the edge cases of limits, dates and samples.
#include "CaixaDeTeste.h"

#include "CodigosErro.h"
#include "LeituraEquipamento.h"
#include "Query.h"

#include <QDate>
#include <QTime>

namespace {

class ValidacaoDaCaixa : public CaixasDaPlanta {
protected:
    // Changes of one case, made on the module's connection inside the case's transaction.
    // Several statements are separated by ";".
    static void Sql(const QString& sql) {
        for (const QString& comando : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            TQuery q;
            q.SQL << comando;
            q.ExecSQL();
        }
    }
};

QDate Dia(const QVariant& data) { return DateTimeToQt(data.toDouble()).date(); }

TEST_F(ValidacaoDaCaixa, CaixaBoaLevaOrdemItemDatasTaraELimites) {
    const TCaixaProducao c = Valida(Leitura(1001, 50001, 10, 20600));
    ASSERT_EQ(c.vERRO, QString());
    EXPECT_EQ(c.FCodigoProduto, QStringLiteral("1001"));
    EXPECT_EQ(c.FNumeroCaixa, QStringLiteral("0000050001"));
    EXPECT_EQ(c.vLinhaProducao, 5);
    // The day's order of the line comes before the company's generic default order.
    EXPECT_EQ(c.numero_op, QStringLiteral("105"));
    EXPECT_EQ(c.idItemTabelaPcp, 1051);
    EXPECT_EQ(c.FSequencialProduto, QStringLiteral("1"));
    EXPECT_EQ(c.Origem, QStringLiteral("P"));
    EXPECT_EQ(Dia(c.data_producao), QDate::currentDate());
    EXPECT_EQ(Dia(c.data_impressa), QDate::currentDate());
    EXPECT_FALSE(c.data_abate.isNull());
    // Tare: the 0.500 kg box and ten 0.010 kg wraps; the net weight is what is registered.
    EXPECT_NEAR(c.p_tara, 0.6, 1e-9);
    EXPECT_NEAR(c.Peso_Gravar, 20.0, 1e-9);
    EXPECT_EQ(c.peso_minimo, 15);
    EXPECT_EQ(c.peso_maximo, 30);
    EXPECT_EQ(c.peca_minima, 1);
    EXPECT_EQ(c.peca_maxima, 20);
    EXPECT_EQ(c.codigoSIF, Valor(QStringLiteral("select sif from orvel_fis.empresa where codigo_empresa = 1")).toInt());
    // The default order 100 is a candidate too; the day's order wins on priority, and the record says so.
    EXPECT_EQ(Decisoes.value(QStringLiteral("ordem.origem")).toString(), QStringLiteral("programacao_do_dia"));
    // The chosen order is programmed: not generic, although the generic default order came first.
    EXPECT_EQ(c.generica, 0);
}

TEST_F(ValidacaoDaCaixa, CadaRecusaComSeuCodigo) {
    struct Caso {
        const char* nome;
        QString sql;
        QString leitura;
        QString erro;
        QString esteira = {};
    };
    const Caso casos[] = {
        {"sem produto", {}, Leitura(0, 50001, 10, 20600), ERROR_0001},
        {"pré-etiqueta zerada", {}, Leitura(1001, 0, 10, 20600), ERROR_0001},
        {"pré-etiqueta em branco", {}, QStringLiteral("000001001          R1010%20600g"), ERROR_0001},
        {"peso zero", {}, Leitura(1001, 50001, 10, 0), ERROR_0002},
        {"peso que não é número", {}, QStringLiteral("0000010010000050001R1010%2O600g"), ERROR_0002},
        // A field that is no number was not read: refused with its code, on any line.
        {"produto que não é número", {}, QStringLiteral("00000A0010000050001R1010%20600g"), ERROR_0001},
        {"peças que não são número", {}, QStringLiteral("0000010010000050001R10ab%20600g"), ERROR_0010},
        {"peças em branco", {}, QStringLiteral("0000010010000050001R10  %20600g"), ERROR_0010},
        {"peças que não são número no CLP", {}, QStringLiteral("0000010010000050001R10a1%20600g"), ERROR_0010,
         EsteiraAsuan},
        {"já registrada",
         QStringLiteral("insert into orvel_pcp.producao_automatica (id_linha_producao, id_pre_etiqueta, id_lote_entrada,"
                        " mensagem_erro) values (5, 50001, 1, null)"),
         Leitura(1001, 50001, 10, 20600), ERROR_0005},
        {"pré-etiqueta desconhecida", {}, Leitura(1001, 99999, 10, 20600), ERROR_0004},
        {"linha manual", {}, Leitura(1003, 1007, 6, 25800), ERROR_0014},
        {"linha inativa", QStringLiteral("update orvel_pcp.linha_producao set ativa = 0 where id_linha_producao = 5"),
         Leitura(1001, 50001, 10, 20600), ERROR_0014},
        {"linha não liberada ao usuário",
         QStringLiteral("delete from orvel_pcp.usuario_linha_producao where id_linha_producao = 5"),
         Leitura(1001, 50001, 10, 20600), ERROR_0014},
        {"amostra não coletada",
         QStringLiteral("update orvel_pcp.pre_etiqueta set amostra = 'S' where id_pre_etiqueta = 50001"),
         Leitura(1001, 50001, 10, 20600), ERROR_0018},
        {"CLP sem peças", {}, Leitura(1001, 50001, 0, 20600), ERROR_0010, EsteiraAsuan},
        {"produto sem ordem na linha", {}, Leitura(1003, 50001, 6, 25800), ERROR_0006},
        {"ordem da pré-etiqueta ausente",
         QStringLiteral("update orvel_pcp.linha_producao set pre_etiqueta_id_tabela_pcp = 1 where id_linha_producao = 5"),
         Leitura(1001, 50001, 10, 20600), ERROR_0006},
        // The pre-label's order offers no open item of the box's product: it does not make it, or
        // its item is concluded.
        {"ordem da pré-etiqueta sem o produto",
         QStringLiteral("update orvel_pcp.linha_producao set pre_etiqueta_id_tabela_pcp = 1 where id_linha_producao = 5;"
                        "update orvel_pcp.pre_etiqueta set id_tabela_pcp = 101 where id_pre_etiqueta = 55001"),
         Leitura(1002, 55001, 8, 25600), ERROR_0006},
        {"item da ordem da pré-etiqueta concluído",
         QStringLiteral("update orvel_pcp.linha_producao set pre_etiqueta_id_tabela_pcp = 1 where id_linha_producao = 5;"
                        "update orvel_pcp.pre_etiqueta set id_tabela_pcp = 105 where id_pre_etiqueta = 55001;"
                        "update orvel_pcp.item_tabela_pcp set situacao = 'C' where id_item_tabela_pcp = 1052"),
         Leitura(1002, 55001, 8, 25600), ERROR_0016},
        // Neither the item nor the product has a shelf life: no expiry is made up for the label.
        {"produto sem validade",
         QStringLiteral("update orvel_ven.produto set dias_validade = null where sequencial_produto = 1;"
                        "update orvel_pcp.item_tabela_pcp set dias_validade = null"
                        " where id_item_tabela_pcp = 1051"),
         Leitura(1001, 50001, 10, 20600),
         ERROR_9999 + QStringLiteral("-O produto 1001 não tem validade: nem o item da ordem de produção 105 nem o "
                                     "produto têm dias de validade.")},
        {"peças abaixo", {}, Leitura(1001, 50001, 0, 20600), ERROR_0011},
        {"peças acima", {}, Leitura(1001, 50001, 21, 20600), ERROR_0012},
        {"peso abaixo", {}, Leitura(1001, 50001, 10, 15500), ERROR_0008},
        {"peso acima", {}, Leitura(1001, 50001, 10, 30700), ERROR_0009},
        {"peso padrão fora da janela",
         QStringLiteral("update orvel_ven.produto set permite_peso_padrao = 1, tipo_peso_padrao = 'V', peso_liquido = 25,"
                        " variacao_peso_padrao_minimo = 0.5, variacao_peso_padrao_maximo = 0.5 where sequencial_produto = 2"),
         Leitura(1002, 55001, 8, 26200), ERROR_0015},
        // Nothing has entered production: no piece is available to leave it.
        {"peças além da matéria-prima",
         QStringLiteral("update orvel_pec.destino_abate set utiliza_controle_peca = 1 where id_destino_abate = 1"),
         Leitura(1001, 50001, 10, 20600), ERROR_0017},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        TTransacao t; // each case's changes are undone
        Sql(caso.sql);
        Estacao(5, caso.esteira);
        EXPECT_EQ(Valida(caso.leitura).vERRO, caso.erro);
    }
    // The same reading with nothing changed is a good box.
    EXPECT_EQ(Valida(Leitura(1001, 50001, 10, 20600)).vERRO, QString());
}

TEST_F(ValidacaoDaCaixa, ItemConcluidoEntreABuscaDaOrdemEALeituraDoItemErro0016) {
    // Another station concludes the order item while this one resolves the box's order.
    DefineMonitorComandos([this](const QString&, const QString& comando) {
        if (comando.contains(QLatin1String("i.quantidade_produzida")) && comando.contains(QLatin1String("situacao")))
            Banco->Executa(QStringLiteral("update orvel_pcp.item_tabela_pcp set situacao = 'C' where id_item_tabela_pcp = 1051"));
    });
    const TCaixaProducao c = Valida(Leitura(1001, 50001, 10, 20600));
    DefineMonitorComandos({});
    EXPECT_EQ(c.vERRO, ERROR_0016);
    EXPECT_EQ(c.numero_op, QStringLiteral("105"));
}

TEST_F(ValidacaoDaCaixa, SemMaximoDePecasTodaCaixaComPecasErro0012) {
    Banco->Executa(QStringLiteral(
        "update orvel_pcp.item_tabela_pcp set qtd_minima_pecas = null, qtd_maxima_pecas = null where id_item_tabela_pcp = 1051"));
    EXPECT_EQ(Valida(Leitura(1001, 50001, 1, 20600)).vERRO, ERROR_0012);
    EXPECT_EQ(Valida(Leitura(1001, 50001, 10, 20600)).vERRO, ERROR_0012);
    EXPECT_EQ(Valida(Leitura(1001, 50001, 0, 20010)).vERRO, QString()); // no pieces, no wraps in the tare
}

TEST_F(ValidacaoDaCaixa, PesoPadraoRegistraOPesoLiquidoDoProdutoDentroDaJanela) {
    Banco->Executa(QStringLiteral(
        "update orvel_ven.produto set permite_peso_padrao = 1, tipo_peso_padrao = 'V', peso_liquido = 25,"
        " variacao_peso_padrao_minimo = 0.5, variacao_peso_padrao_maximo = 0.5 where sequencial_produto = 2;"
        // The item's own limits are not checked for a standard-weight box.
        "update orvel_pcp.item_tabela_pcp set limite_maximo_peso = 20 where id_item_tabela_pcp = 1052;"
        "update orvel_pec.destino_abate set utiliza_separacao_lote = 0"));
    struct {
        int gramas; // the box's tare is 0.600 kg
        QString erro;
    } casos[] = {{25090, ERROR_0015}, {25110, QString()}, {25800, QString()}, {26090, QString()}, {26110, ERROR_0015}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.gramas);
        const TCaixaProducao c = Valida(Leitura(1002, 55001, 8, caso.gramas));
        EXPECT_EQ(c.vERRO, caso.erro);
        EXPECT_NEAR(c.vPesoPadraoReal, caso.gramas / 1000.0 - 0.6, 1e-9);
        EXPECT_NEAR(c.pesopadraoMinimo, 24.5, 1e-9);
        EXPECT_NEAR(c.pesopadraoMaximo, 25.5, 1e-9);
        if (caso.erro.isEmpty())
            EXPECT_NEAR(c.Peso_Gravar, 25.0, 1e-9);
    }
}

TEST_F(ValidacaoDaCaixa, SemLimitesDePesoJanelaDe70A170PorCentoDoPesoBruto) {
    Banco->Executa(QStringLiteral(
        "update orvel_pcp.item_tabela_pcp set limite_minimo_peso = null, limite_maximo_peso = null where id_item_tabela_pcp = 1051"));
    // Gross weight of product 1001: 20.600 kg, so net 14.42 to 35.02 kg; the tare is 0.600 kg.
    struct {
        int gramas;
        QString erro;
    } casos[] = {{15010, ERROR_0008}, {15030, QString()}, {35610, QString()}, {35630, ERROR_0009}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.gramas);
        const TCaixaProducao c = Valida(Leitura(1001, 50001, 10, caso.gramas));
        EXPECT_EQ(c.vERRO, caso.erro);
        EXPECT_NEAR(c.peso_minimo, 20.6 * 0.7, 1e-9);
        EXPECT_NEAR(c.peso_maximo, 20.6 * 1.7, 1e-9);
    }
}

TEST_F(ValidacaoDaCaixa, AntesDoInicioDoDiaACaixaEhDoDiaAnterior) {
    // The day starts in two minutes (a run in the last minutes before midnight would see it start
    // tomorrow, after the clock).
    if (QTime::currentTime() >= QTime(23, 57))
        GTEST_SKIP() << "the day's start would fall after midnight";
    Banco->Executa(QStringLiteral(
        "update orvel_pcp.parametros set hora_inicio_dia = localtimestamp(0) + interval '2 minutes' where codigo_empresa = 1"));
    const TCaixaProducao c = Valida(Leitura(1001, 50001, 10, 20600));
    ASSERT_EQ(c.vERRO, QString());
    EXPECT_EQ(Dia(c.data_producao), QDate::currentDate().addDays(-1));
    // Yesterday had no programme on line 5: the company's default order takes the box.
    EXPECT_EQ(c.numero_op, QStringLiteral("100"));
    EXPECT_EQ(Decisoes.value(QStringLiteral("ordem.origem")).toString(), QStringLiteral("padrao_empresa"));
    EXPECT_EQ(c.generica, 1);
}

TEST_F(ValidacaoDaCaixa, AmostraNaoColetadaErro0018MesmoEmLinhaRecusada) {
    Banco->Executa(QStringLiteral(
        "update orvel_pcp.pre_etiqueta set amostra = 'S' where id_pre_etiqueta in (1007, 50001);"
        "update orvel_pcp.pre_etiqueta set data_coleta_amostra = localtimestamp where id_pre_etiqueta = 50001"));
    EXPECT_EQ(Valida(Leitura(1003, 1007, 6, 25800)).vERRO, ERROR_0018); // line 6 is manual: ERROR_0014 otherwise
    EXPECT_EQ(Valida(Leitura(1001, 50001, 10, 20600)).vERRO, QString()); // collected: a box like any other
}

TEST_F(ValidacaoDaCaixa, OrdemDaPreEtiquetaQuandoALinhaPedeDela) {
    Banco->Executa(QStringLiteral(
        "update orvel_pcp.linha_producao set pre_etiqueta_id_tabela_pcp = 1 where id_linha_producao = 5;"
        "update orvel_pcp.pre_etiqueta set id_tabela_pcp = 100 where id_pre_etiqueta = 50001"));
    const TCaixaProducao c = Valida(Leitura(1001, 50001, 10, 20600));
    ASSERT_EQ(c.vERRO, QString());
    EXPECT_EQ(c.numero_op, QStringLiteral("100"));
    EXPECT_EQ(c.idItemTabelaPcp, 1001);
    EXPECT_EQ(Decisoes.value(QStringLiteral("ordem.origem")).toString(), QStringLiteral("pre_etiqueta"));
    EXPECT_EQ(c.generica, 1);
}

// The engine keeps one box record for all its boxes: what a box's order item says of its lot is
// that box's alone.
TEST_F(ValidacaoDaCaixa, ParametroDeLoteEhODoItemDeCadaCaixa) {
    Banco->Executa(QStringLiteral("update orvel_pcp.item_tabela_pcp set id_parametro_lote = null where id_item_tabela_pcp = 1052"));
    TCaixaProducao c;
    c.FRetorno = Leitura(1001, 50001, 10, 20600);
    Validacao->Executa(c);
    ASSERT_EQ(c.vERRO, QString());
    EXPECT_EQ(c.parametro_lote, 1);
    EXPECT_EQ(c.numero_lote, QStringLiteral("1"));
    c.LimpaVariaveis(); // the next cycle
    c.FRetorno = Leitura(1002, 55001, 8, 25600);
    Validacao->Executa(c);
    ASSERT_EQ(c.vERRO, QString());
    EXPECT_EQ(c.parametro_lote, 0);
    EXPECT_EQ(c.numero_lote, QString());
    EXPECT_EQ(c.operacao_lote, QString());
}

TEST_F(ValidacaoDaCaixa, QuantidadeProduzidaConcluiOItem) {
    TCaixaProducao c = Valida(Leitura(1001, 50001, 10, 20600));
    ASSERT_EQ(c.vERRO, QString());
    // 20 000 kg to produce: one kilogram short, then enough. Entries that are not production do not count.
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.lote_entrada (numero_caixa, sequencial_produto, peso, producao, id_tabela_pcp,"
        " id_item_tabela_pcp) values ('1', 1, 19999, 1, 105, 1051), ('2', 1, 500, 0, 105, 1051)"));
    Validacao->VerificaQuantidadeProduzida(c);
    EXPECT_EQ(Valor(QStringLiteral("select situacao from orvel_pcp.item_tabela_pcp where id_item_tabela_pcp = 1051")),
              QStringLiteral("A"));
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.lote_entrada (numero_caixa, sequencial_produto, peso, producao, id_tabela_pcp,"
        " id_item_tabela_pcp) values ('3', 1, 1, 1, 105, 1051)"));
    Validacao->VerificaQuantidadeProduzida(c);
    EXPECT_EQ(Valor(QStringLiteral("select situacao from orvel_pcp.item_tabela_pcp where id_item_tabela_pcp = 1051")),
              QStringLiteral("C"));
}

} // namespace
