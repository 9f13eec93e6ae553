// A label's validation, run by the label job against one plant: the demo's order 101 (line 1,
// deboning, started) with twenty hindquarters weighed into its deboning run and 100 kg received of
// the traced hindquarter item 1. Each rule's refusal with its exact message, font and the error
// sound; labels that pass every rule and are printed; a refused label that is neither recorded nor
// printed; the generic order's item closed by the label that takes it past its quantity; and the
// traced item's balance.

#include "BancoDeTeste.h"
#include "FormatoModulo.h"
#include "ImpressoraSimulada.h"
#include "ServicoMensagens.h"
#include "U_GeraEtiquetaProducao.h"
#include "U_ORVEL.h"
#include "ValidacaoEtiqueta.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fixture for running whole label jobs against the demo database. SetUp adds, on top of the demo,
// a box layout, order 101's deboning run and the traced item's receipt. Each case then calls
// RestauraPlanta, applies its own plant changes, builds a label from Etiqueta or Retorno and hands
// it to Executa.
class ValidacaoEtiquetaTest : public TesteComBancoDemo {
protected:
    // The recording message service is registered before any job runs, so every message a job
    // shows lands in Mensagens instead of on a screen.
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        DefineServicoMensagens(&Mensagens);
        // Layout 201's SQL returns :NUMERO_CAIXA as text into the template. So box CXV1 prints as
        // ^XA^FDCXV1^FS^XZ, which is the one job a valid label must send.
        Banco->Executa(QStringLiteral(
            "INSERT INTO orvel_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta) VALUES "
            "(201, 'caixa', 'select CAST(:NUMERO_CAIXA AS text) NUMERO_CAIXA', 1, '^XA^FD<<NUMERO_CAIXA>>^FS^XZ')"));
        // Twenty heads of hindquarter (25 kg each, piece type TRA) deboned for order 101: twenty
        // pieces of its product with the item's factor 1, and 500 kg the cuts may return from.
        Banco->Executa(QStringLiteral("INSERT INTO orvel_pcp.ordem_producao (id_ordem_producao, id_tabela_pcp) VALUES (901, 101)"));
        // 20 rows of 25 kg on run 901, which belongs to order 101. That makes 500 kg weighed and
        // 20 pieces, and a 21st piece or a return past 500 kg is refused.
        Banco->Executa(QStringLiteral("INSERT INTO orvel_pec.pesagem_desossa (id_ordem_producao, sequencial_produto, peso) "
                                      "SELECT 901, 5, 25 FROM generate_series(1, 20)"));
        // The stock entry that received the traced item.
        Recebimento = Banco->Valor(QStringLiteral(
            "INSERT INTO orvel_pcp.lote_entrada (sequencial_produto, peso, id_item_recepcao_produto, id_rastreio_origem) "
            "VALUES (5, 100, 1, 1) RETURNING id_lote_entrada"));
        // Taken from the server, not the local clock, so the date rules and the expected messages
        // use the same "now".
        Agora = DataServidor();
        Hoje = DateOf(Agora);
    }
    // The service is unregistered before the base teardown, so nothing reports into the Mensagens
    // member after the fixture is gone.
    void TearDown() override {
        DefineServicoMensagens(nullptr);
        TesteComBancoDemo::TearDown();
    }

    // Puts back what a case may have changed.
    void RestauraPlanta() {
        // Cases 2j, 2k and the generic-order tests change item 1011. This puts it back to open,
        // nothing produced, 20000 to produce and tolerance 5, which is far from any limit a single
        // box can reach.
        Banco->Executa(QStringLiteral(
            "UPDATE orvel_pcp.item_tabela_pcp SET situacao = 'A', quantidade_produzida = 0, quantidade_produzir = 20000, "
            "tolerancia = 5 WHERE id_item_tabela_pcp = 1011"));
        // Only the SetUp receipt survives. Rows added by a case (the 90 kg produced, the item's 20
        // kg) would otherwise lower the traced balance for every later case.
        Banco->Executa(QStringLiteral("DELETE FROM orvel_pcp.lote_entrada WHERE id_lote_entrada <> %1").arg(Recebimento));
        Banco->Executa(QStringLiteral("UPDATE orvel_pcp.lote_entrada SET peso = 100 WHERE id_lote_entrada = %1").arg(Recebimento));
        // Returns inserted by the rule 9 cases are dropped, so the run's 500 kg is whole again.
        Banco->Executa(QStringLiteral("DELETE FROM orvel_pec.entrada_desossa_retorno"));
        // Cases 5 and 8 delete the order's start record. ON CONFLICT DO NOTHING re-adds it (dated
        // at midnight yesterday) and leaves it alone when it still exists.
        Banco->Executa(QStringLiteral(
            "INSERT INTO orvel_pcp.historico_horas_tabela_pcp (id_historico_horas_tabela_pcp, id_tabela_pcp, data_inicio, "
            "situacao) VALUES (2, 101, date_trunc('day', localtimestamp(0)) - interval '1 day', 'A') ON CONFLICT DO NOTHING"));
        // Restores the yield parameter that case 6 deletes, again without failing if it is still
        // there.
        Banco->Executa(QStringLiteral(
            "INSERT INTO orvel_pcp.familia_materia_prima (id_familia, codigo_material) VALUES (1, 5) ON CONFLICT DO NOTHING"));
        // Cases that set the unit to 'UN' or 'kg' would otherwise leak into the next case.
        Banco->Executa(QStringLiteral("UPDATE orvel_ven.produto SET codigo_unidade_medida = 'KG' WHERE sequencial_produto = 5"));
        // Each case's message count then covers only the messages of its own job.
        Mensagens.Limpa();
    }

    // A box of product 1001 of order 101 that meets every rule: every switch on.
    TEtiqueta Etiqueta(const QString& porta) const {
        // The printer port is the simulated printer's address, so a printed label can be read back
        // from that printer.
        TEtiqueta e;
        e.imprimeTesteira = true;
        e.portaImpressora = porta;
        e.idLayoutImpressao = 201;
        e.numeroCaixa = QStringLiteral("CXV1");
        e.validaTesteira = true;
        e.idLinhaProducao = 1;
        e.codigoEmpresa = 1;
        e.origemProcessoLinha = QStringLiteral("D");
        e.operacaoProcessoTela = QStringLiteral("P");
        e.idTabelaPcp = 101;
        e.idItemTabelaPcp = 1011;
        e.numeroLote = 1;
        e.sequencialProduto = 1;
        e.codigoProduto = QStringLiteral("1001");
        e.unidadeMedidaProduto = QStringLiteral("KG");
        e.validaPcPrdRastreabilidade = true;
        e.qtdEtiquetas = 1;
        // 10 pieces lies inside the 1..20 per-box bounds and under the 20 pieces the twenty heads
        // allow.
        e.qtdPC = 10;
        e.validaTara = true;
        e.tara = 0.6;
        e.validaPeso = true;
        e.pesoLiquido = 20;
        // Gross is net plus tare: 20 + 0.6 = 20.6.
        e.pesoBruto = 20.6;
        e.validaQtdMinima = true;
        e.qtdPcMinima = 1;
        e.validaQtdMaxima = true;
        e.qtdPcMaxima = 20;
        e.OrdemProducaoGenerica = true;
        e.validaIdiomaProduto = true;
        e.idIdioma = 1;
        e.validaPesoMinimoMaximo = true;
        // Net 20 sits inside 15..30. The boundary cases move only pesoLiquido (or gross) to test
        // each edge.
        e.pesoMinimo = 15;
        e.pesoMaximo = 30;
        e.validarDataValidade = true;
        e.dataProducao = Hoje;
        // TDateTime arithmetic is in days, so this is thirty days after today. Rule 4 compares
        // expiry with Agora.
        e.dataValidade = Hoje + 30;
        e.utilizaRendimento = true;
        e.producao = 1;
        e.idRastreioOrigem = 1;
        return e;
    }
    // The same box returning 20 kg of raw material to stock.
    TEtiqueta Retorno(const QString& porta) const {
        // Built from Etiqueta, so a return case differs from a box case only in the three return
        // fields. A 20 kg return fits easily in the 500 kg weighed.
        TEtiqueta e = Etiqueta(porta);
        e.etiquetaRetornoMateriaPrima = true;
        e.pesoRetornoMateriaPrima = 20;
        e.qtdeEtiquetaRetorno = 1;
        return e;
    }

    // Runs a job to its end, servicing its screen steps and messages on this thread.
    bool Executa(const TEtiqueta& e) {
        // The job reports completion through this shared handle. The test keeps a reference so it
        // can still read Impressa after the job ends.
        auto fim = std::make_shared<TConclusaoEtiqueta>();
        TGeraEtiquetaTesteira::CriarEtq(e, false, fim);
        // Events are pumped on this thread while waiting, so the job's screen steps and messages
        // run. EXPECT rather than ASSERT lets a timeout fail the case while the row's other checks
        // still report.
        EXPECT_TRUE(fim->AguardaProcessandoEventos(20000)) << "o trabalho não terminou";
        return fim->Impressa();
    }
    // 'A', 'P' and 'C' are the states the cases set and expect: open, paused, concluded.
    QString SituacaoItem() const {
        return Banco->Valor(QStringLiteral("SELECT situacao FROM orvel_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 1011"));
    }
    // Counts every entry in the table. Comparing before and after a refused job shows it recorded
    // nothing.
    int Entradas() const { return Banco->Valor(QStringLiteral("SELECT count(*) FROM orvel_pcp.lote_entrada")).toInt(); }

    // Keeps each shown message with its text, font size, sound flag and type, in the order they
    // were shown.
    TServicoMensagensRegistro Mensagens;
    // Kept as text because it is only spliced into SQL by RestauraPlanta.
    QString Recebimento;
    TDateTime Agora = 0;
    TDateTime Hoje = 0;
};

struct Mensagem {
    QString texto;
    int fonte;
};

// One row of the rule table. The leading number in regra follows the order in which the job
// applies the rules, and rows that pass have no number.
struct Caso {
    const char* regra;
    bool retorno;                              // a raw-material return label
    std::function<void(TEtiqueta&)> muda;      // changes to the label
    QStringList sql;                           // changes to the plant
    QList<Mensagem> esperadas;                 // none: valid, printed
    // Needed because an empty esperadas alone marks a valid label. This flag turns an empty list
    // into "refused, no message".
    bool semMensagem = false;                  // refused without a word
};

} // namespace

TEST_F(ValidacaoEtiquetaTest, CadaRegraRecusaComSuaMensagemEFonte) {
    // Dates in messages are formatted the same way the job does.
    auto data = [](TDateTime d) { return DateToStr(d); };
    // %1 is the pieces asked for and %2 the pieces the weighed heads still allow. With 20 heads at
    // factor 1 and nothing produced, asking for 21 reads "(21) ... (20)".
    const QString rastreio = QStringLiteral("Rastreabilidade Ativada para esta OP!\r\rQuantidade de Peças informada (%1) "
                                            "ultrapassou a quantidade restante possível(%2) em Relação a Matéria Prima que "
                                            "Entrou na Produção!");
    const QString naoIniciada = QStringLiteral("Ordem de Produção não Iniciada pelo Controle de Produção!");
    // The reception date comes from the database because the message embeds it.
    const QString dataRecepcao = Banco->Valor(QStringLiteral(
        "SELECT to_char(data_recepcao, 'DD/MM/YYYY') FROM orvel_ven.recepcao_produto WHERE id_recepcao_produto = 1"));
    // %1 received and %2 produced, both in kg. The expected values are written with two decimals
    // and a decimal comma ("100,00").
    const QString saldoRastreado = QStringLiteral("Atenção! Saldo a produzir insuficiente! Quantidade recepcionada: %1 Kg, "
                                                  "Quantidade Produzida %2 Kg. Ordem de Recebimento 1 de ") +
                                   dataRecepcao + QStringLiteral(" ID. Rastreio: 1");
    // %1 is the shortfall as the rule 9 rows show it: already returned plus this return minus the
    // 500 kg weighed. So 490 + 20 − 500 = 10,000.
    const QString semRetorno = QStringLiteral("Atenção! Não há saldo para realizar o Retorno de Estoque. Para esta operação "
                                              "é necessário que exista ao menos %1Kg lançados na Entrada da Produção !");
    // An entry of 90 kg produced from the traced item for another order (leaves 10 kg of 100).
    const QString produzidos90 = QStringLiteral(
        "INSERT INTO orvel_pcp.lote_entrada (sequencial_produto, peso, id_tabela_pcp, id_rastreio_origem) VALUES (2, 90, 102, 1)");
    // 20 kg already produced on the order item, planned 30 kg without tolerance.
    const QStringList item30 = {
        QStringLiteral("UPDATE orvel_pcp.item_tabela_pcp SET quantidade_produzir = 30, tolerancia = 0 WHERE id_item_tabela_pcp = 1011"),
        QStringLiteral("INSERT INTO orvel_pcp.lote_entrada (sequencial_produto, peso, producao, id_tabela_pcp, id_item_tabela_pcp) "
                       "VALUES (1, 20, 1, 101, 1011)")};

    // The first seven rows must pass and print. Every later row must be refused with exactly its
    // listed messages, in order.
    const QList<Caso> casos = {
        {"todas passam", false, {}, {}, {}},
        {"retorno passa todas", true, {}, {}, {}},
        {"peso no limite minimo", false, [](TEtiqueta& e) { e.pesoLiquido = 15; }, {}, {}},
        {"peso no limite maximo, bruto menos tara", false,
         [](TEtiqueta& e) {
             // 30.6 − 0.6 = 30, the top of the 15..30 weight range, which is accepted. Net is
             // derived from gross and tare as a station would derive it.
             e.pesoBruto = 30.6L;
             e.pesoLiquido = e.pesoBruto - e.tara;
         },
         {}, {}},
        {"linha de tendal salta as regras da ordem", false,
         [](TEtiqueta& e) {
             // A 'T' line with order 999 and zero pieces still passes. Rules 2b and 2e are
             // therefore not applied to this origin.
             e.origemProcessoLinha = QStringLiteral("T");
             e.idTabelaPcp = 999;
             e.qtdPC = 0;
         },
         {}, {}},
        {"reprocesso salta as regras da ordem", false,
         [](TEtiqueta& e) {
             // With operation 'RE', lot 77 passes, while the same lot alone is refused by 2c.
             e.operacaoProcessoTela = QStringLiteral("RE");
             e.numeroLote = 77;
         },
         {}, {}},
        {"unidade que nao e KG nao tem saldo rastreado", false, [](TEtiqueta& e) { e.pesoLiquido = 25; },
         {produzidos90, QStringLiteral("UPDATE orvel_ven.produto SET codigo_unidade_medida = 'UN' WHERE sequencial_produto = 5")},
         {}},

        {"1 pecas", false, [](TEtiqueta& e) { e.qtdPC = 21; }, {}, {{rastreio.arg(21).arg(20), 18}}},
        {"1 etiquetas de retorno", true, [](TEtiqueta& e) { e.qtdEtiquetas = 21; }, {}, {{rastreio.arg(21).arg(20), 18}}},
        {"1 erro do banco recusa calado", false, [](TEtiqueta& e) { e.idItemTabelaPcp = 1e30; }, {}, {}, true},
        {"2a codigo de fabrica", false,
         [](TEtiqueta& e) {
             e.origemProcessoLinha = QStringLiteral("T");
             e.imprimeCodigoFabricaCodBar = true;
         },
         {},
         {{QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! Linha código => 1"),
           20}}},
        {"2b ordem", false, [](TEtiqueta& e) { e.idTabelaPcp = 999; }, {},
         {{QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24}}},
        {"2c lote", false, [](TEtiqueta& e) { e.numeroLote = 77; }, {}, {{QStringLiteral("Informe o Lote!"), 35}}},
        {"2d produto", false,
         [](TEtiqueta& e) {
             e.codigoProduto = QStringLiteral("  ");
             e.validaPcPrdRastreabilidade = false;
         },
         {}, {{QStringLiteral("Informe o Produto!"), 35}}},
        {"2e pecas", false, [](TEtiqueta& e) { e.qtdPC = 0; }, {}, {{QStringLiteral("Informe a Quantidade de Peças!"), 35}}},
        {"2f tara", false, [](TEtiqueta& e) { e.tara = -0.1L; }, {}, {{QStringLiteral("Tara inválida, não pode ser negativa!"), 30}}},
        {"2g peso zerado", false, [](TEtiqueta& e) { e.pesoLiquido = 0; }, {}, {{QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30}}},
        {"2h minimo de pecas", false, [](TEtiqueta& e) { e.qtdPcMinima = 12; }, {},
         {{QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 12 )"), 20}}},
        {"2i maximo de pecas", false, [](TEtiqueta& e) { e.qtdPcMaxima = 8; }, {},
         {{QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: 8 )"), 20}}},
        {"2j item em pausa", false, {},
         {QStringLiteral("UPDATE orvel_pcp.item_tabela_pcp SET situacao = 'P' WHERE id_item_tabela_pcp = 1011")},
         {{QStringLiteral("Item em Pausa!"), 35}}},
        {"2j item concluido", false, {},
         {QStringLiteral("UPDATE orvel_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = 1011")},
         {{QStringLiteral("Item já concluído!"), 35}}},
        {"2j producao manual", false, {},
         {QStringLiteral("UPDATE orvel_pcp.item_tabela_pcp SET quantidade_produzida = 5 WHERE id_item_tabela_pcp = 1011")},
         {{QStringLiteral("Operação não permitida! Já existe lançamento de produção manual para este produto 1001 e OP 101 !"), 18}}},
        {"2j erro do banco", false,
         [](TEtiqueta& e) {
             // The same out-of-range id as rule 1's silent case, but with traceability off. Now
             // the server's own error text is shown at font 12 and is matched by containment.
             e.idItemTabelaPcp = 1e30;
             e.validaPcPrdRastreabilidade = false;
         },
         {}, {{QStringLiteral("bigint out of range"), 12}}},
        {"2k retorno alem do item programado", true, {}, item30,
         {{QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"), 35}}},
        {"2l idioma", false, [](TEtiqueta& e) { e.idIdioma = 3; }, {},
         {{QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20}}},
        {"2l idioma nulo", false, [](TEtiqueta& e) { e.idIdioma = QVariant(); }, {},
         {{QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20}}},
        {"2m faixa de peso", false, [](TEtiqueta& e) { e.pesoLiquido = 30.001L; }, {},
         {{QStringLiteral("Peso inválido!\rDeve estar entre 15,000 Kg e 30,000 Kg"), 23}}},
        {"3 horizonte do estoque", false, [this](TEtiqueta& e) { e.dataProducao = Hoje + 3; }, {},
         {{QStringLiteral("Data de Produção(") + data(Hoje + 3) +
               QStringLiteral(") inválida!!\rA maior data possível setada nos parâmetros de Materiais (parâmetro \"Dias "
                              "Futuro Estoque\") é ") +
               data(Hoje + 2) + QStringLiteral(".\rAltere o parâmetro ou modifique a data de produção na Ordem de Produção."),
           20}}},
        {"4 validade vencida ha um minuto", false, [this](TEtiqueta& e) { e.dataValidade = Agora - 1.0 / 1440; }, {},
         {{QStringLiteral("Data de Validade(") + data(Agora - 1.0 / 1440) + QStringLiteral(") inválida!!"), 20}}},
        {"5 ordem nao iniciada", false, {},
         {QStringLiteral("DELETE FROM orvel_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp = 101")}, {{naoIniciada, 25}}},
        {"6 parametro de rendimento", false, {}, {QStringLiteral("DELETE FROM orvel_pcp.familia_materia_prima")},
         {{QStringLiteral("Rendimento ativado!!!\rProduto 1001 não possui \"parâmetro de rendimento\" cadastrado.\rProcesso "
                          "abortado!"),
           25}}},
        {"7 saldo rastreado", false, {}, {produzidos90},
         {{saldoRastreado.arg(QStringLiteral("100,00"), QStringLiteral("90,00")), 18}}},
        {"7 saldo rastreado, unidade em minusculas", false, {},
         {produzidos90, QStringLiteral("UPDATE orvel_ven.produto SET codigo_unidade_medida = 'kg' WHERE sequencial_produto = 5")},
         {{saldoRastreado.arg(QStringLiteral("100,00"), QStringLiteral("90,00")), 18}}},
        // 25 kg left: enough for the box's 20 kg, not for the 30 kg still to return.
        {"7 saldo rastreado do retorno", true, [](TEtiqueta& e) { e.pesoRetornoMateriaPrima = 30; },
         {QString(produzidos90).replace(QStringLiteral("(2, 90,"), QStringLiteral("(2, 75,"))},
         {{saldoRastreado.arg(QStringLiteral("100,00"), QStringLiteral("75,00")), 18}}},
        {"8 retorno com ordem nao iniciada", true, [](TEtiqueta& e) { e.utilizaRendimento = false; },
         {QStringLiteral("DELETE FROM orvel_pcp.historico_horas_tabela_pcp WHERE id_tabela_pcp = 101")}, {{naoIniciada, 25}}},
        {"9 saldo de retorno", true, {},
         {QStringLiteral("INSERT INTO orvel_pec.entrada_desossa_retorno (id_ordem_producao, peso_retorno) VALUES (901, 490)")},
         {{semRetorno.arg(QStringLiteral("10,000")), 25}}},
        {"9 depois de outra recusa", true, [](TEtiqueta& e) { e.idIdioma = 3; },
         {QStringLiteral("INSERT INTO orvel_pec.entrada_desossa_retorno (id_ordem_producao, peso_retorno) VALUES (901, 2500)")},
         {{QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20},
          {semRetorno.arg(QStringLiteral("2.020,000")), 25}}},
    };

    // The rows run in one test, so each one restores the plant first; order within the list does
    // not matter.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.regra);
        RestauraPlanta();
        for (const QString& sql : c.sql)
            Banco->Executa(sql);
        ImpressoraSimulada impressora;
        // A fresh simulated printer per case, so an earlier case's jobs never reach this case's
        // check.
        TEtiqueta e = c.retorno ? Retorno(impressora.Endereco()) : Etiqueta(impressora.Endereco());
        if (c.muda)
            c.muda(e);
        // A row is valid only when it expects no message and is not a silent refusal.
        const bool valida = c.esperadas.isEmpty() && !c.semMensagem;
        // A refused label must not reach the entry, slaughter-lot and shelf steps: they would show
        // messages of their own.
        if (!valida) {
            // These switches stay off on valid rows, so a passing label's only effects are the
            // print and the item's state.
            e.geraLoteEntrada = true;
            e.atualizaLoteAbate = 1;
            e.atualizaPrateleira = true;
        }
        const int entradasAntes = Entradas();
        const bool impressa = Executa(e);

        const QList<TMensagem> vistas = Mensagens.Mensagens();
        // ASSERT stops the whole table on a count mismatch and lists every text shown. Indexing
        // esperadas below relies on the sizes matching.
        ASSERT_EQ(vistas.size(), c.esperadas.size()) << Mensagens.Textos().join(QStringLiteral(" | ")).toStdString();
        for (qsizetype i = 0; i < vistas.size(); ++i) {
            if (c.esperadas[i].fonte == 12) // the server's own text
                EXPECT_TRUE(vistas[i].Texto.contains(c.esperadas[i].texto)) << vistas[i].Texto.toStdString();
            else
                EXPECT_EQ(vistas[i].Texto, c.esperadas[i].texto);
            // Every refusal, whatever its rule, is also checked for sound on and the Padrao type.
            EXPECT_EQ(vistas[i].TamanhoFonte, c.esperadas[i].fonte);
            EXPECT_TRUE(vistas[i].Som);
            EXPECT_EQ(vistas[i].Tipo, TTipoMensagem::Padrao);
        }
        EXPECT_EQ(impressa, valida);
        if (valida) {
            // Waits for exactly one job, sent with a CRLF after the filled template.
            EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{"^XA^FDCXV1^FS^XZ\r\n"});
        } else {
            EXPECT_TRUE(impressora.Trabalhos().isEmpty());
            // A refused label adds no entry; the count taken before the job is compared here.
            EXPECT_EQ(Entradas(), entradasAntes);
        }
    }
}

// The label that takes the generic order's item past its quantity with tolerance closes the item
// and is printed; a label within the tolerance leaves it open; so does one that takes it past but
// is refused by a later rule (it produced nothing), and an item with no quantity to produce.
TEST_F(ValidacaoEtiquetaTest, OrdemGenericaConcluiOItemDaEtiquetaValida) {
    // In every case, 20 kg is already produced on the item and the label adds 20, so the item
    // reaches 40.
    const struct {
        const char* caso;
        const char* quantidade; // to produce, SQL
        int tolerancia;
        bool vencida;           // the label's expiry date has passed (rule 4 refuses it)
        const char* situacao;
        bool impressa;
    } casos[] = {
        {"passa do programado", "30", 0, false, "C", true},
        {"dentro da tolerancia", "30", 50, false, "A", true},
        {"exatamente o programado", "40", 0, false, "A", true},
        {"passa mas e recusada depois", "30", 0, true, "A", false},
        {"sem quantidade a produzir", "NULL", 0, false, "A", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        RestauraPlanta();
        Banco->Executa(QStringLiteral("UPDATE orvel_pcp.item_tabela_pcp SET quantidade_produzir = %1, tolerancia = %2 "
                                      "WHERE id_item_tabela_pcp = 1011")
                           .arg(QLatin1String(c.quantidade))
                           .arg(c.tolerancia));
        // The 20 kg already produced on item 1011 under order 101.
        Banco->Executa(QStringLiteral("INSERT INTO orvel_pcp.lote_entrada (sequencial_produto, peso, producao, id_tabela_pcp, "
                                      "id_item_tabela_pcp) VALUES (1, 20, 1, 101, 1011)"));
        ImpressoraSimulada impressora;
        TEtiqueta e = Etiqueta(impressora.Endereco());
        // Yesterday's expiry makes rule 4 refuse the label, and it is the single message expected.
        if (c.vencida)
            e.dataValidade = Hoje - 1;
        EXPECT_EQ(Executa(e), c.impressa);
        EXPECT_EQ(SituacaoItem(), QLatin1String(c.situacao));
        EXPECT_EQ(Mensagens.Mensagens().size(), c.vencida ? 1 : 0) << Mensagens.Textos().join('|').toStdString();
    }
}

// A product counted in units adds one box per label to the item's entries, not the label's weight.
TEST_F(ValidacaoEtiquetaTest, OrdemGenericaEmUnidadesContaCaixas) {
    // 16 entries of 0 kg and a 16 kg label against 16 to produce, no tolerance. Counted in units,
    // 16 boxes plus 1 makes 17 > 16, so the item closes. By weight, 0 + 16 = 16 is not past 16, so
    // it stays open.
    const struct {
        const char* caso;
        const char* unidade;
        const char* situacao;
    } casos[] = {
        {"em unidades: 16 caixas mais uma passam de 16", "U", "C"},
        {"por peso: 0 kg mais 16 kg nao passam de 16", "KG", "A"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        RestauraPlanta();
        Banco->Executa(QStringLiteral("UPDATE orvel_pcp.item_tabela_pcp SET quantidade_produzir = 16, tolerancia = 0 "
                                      "WHERE id_item_tabela_pcp = 1011"));
        Banco->Executa(QStringLiteral("INSERT INTO orvel_pcp.lote_entrada (sequencial_produto, peso, producao, id_tabela_pcp, "
                                      "id_item_tabela_pcp) SELECT 1, 0, 1, 101, 1011 FROM generate_series(1, 16)"));
        ImpressoraSimulada impressora;
        TEtiqueta e = Etiqueta(impressora.Endereco());
        e.unidadeMedidaProduto = QLatin1String(c.unidade);
        e.pesoLiquido = 16;
        EXPECT_TRUE(Executa(e));
        EXPECT_EQ(SituacaoItem(), QLatin1String(c.situacao));
    }
}

// The traced item's balance: received by the entries that received it, produced by the order
// entries made from it that are no returns; an item left out of the balance, or unknown, gives
// nothing; an item nothing was received for yet has nothing to produce from.
TEST_F(ValidacaoEtiquetaTest, SaldoDoItemRastreado) {
    // Against SetUp's 100 kg received for origin 1, only the 30 kg row counts as produced: it has
    // an order and is not a return. So origin 1's balance is 100 − 30 = 70.
    Banco->Executa(QStringLiteral(
        "INSERT INTO orvel_pcp.lote_entrada (sequencial_produto, peso, id_tabela_pcp, id_item_lote_devolucao, "
        "id_rastreio_origem) VALUES "
        "(1, 30, 101, NULL, 1), "  // produced
        "(1, 5, 101, 77, 1), "     // a return: not produced
        "(1, 7, NULL, NULL, 1), "  // no order: not produced
        "(5, 40, NULL, NULL, 2)")); // the item left out
    // Origin 3 belongs to reception 1 but has no entry, so it yields receipt 1, date and unit with
    // zero received, produced and balance.
    Banco->Executa(QStringLiteral(
        "INSERT INTO orvel_pcp.recepcao_item_rastreado (id_recepcao_item_rastreado, id_recepcao_produto, sequencial_produto) "
        "VALUES (3, 1, 5)"));
    const QString data = Banco->Valor(QStringLiteral("SELECT to_char(data_recepcao, 'DD/MM/YYYY') FROM orvel_ven.recepcao_produto "
                                                     "WHERE id_recepcao_produto = 1"));
    // Results become one line, and the date is written only when there is a receipt order. An
    // empty result therefore reads 0||0|0|0|0|.
    auto texto = [](const TRastreioOrigem& r) {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(FloatToStr(r.idOrdemRecebimento), r.idOrdemRecebimento ? DateToStr(r.dataRecebimento) : QString(),
                 FloatToStr(r.idRastreioOrigem), FloatToStr(r.pesoRecepcionado), FloatToStr(r.pesoProduzido),
                 FloatToStr(r.saldoProduzir), r.unidadeMedida);
    };
    EXPECT_EQ(texto(BuscaRastreioOrigem(1)), QStringLiteral("1|%1|1|100|30|70|KG").arg(data));
    // Origin 2's 40 kg was never tied to a reception item, so it gives the same empty result as
    // the unknown 999.
    EXPECT_EQ(texto(BuscaRastreioOrigem(2)), QStringLiteral("0||0|0|0|0|"));
    EXPECT_EQ(texto(BuscaRastreioOrigem(3)), QStringLiteral("1|%1|3|0|0|0|KG").arg(data));
    EXPECT_EQ(texto(BuscaRastreioOrigem(999)), QStringLiteral("0||0|0|0|0|"));
}
