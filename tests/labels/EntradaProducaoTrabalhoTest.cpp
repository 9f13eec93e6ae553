// The entry records inside running label jobs and the shelves: where a box goes on the shelves,
// a failed allocation that leaves the label unprinted with the operator told why, two jobs
// allocating at the same moment, the equipment reading kept by every label of a job, and the
// caller's internal labels read when the job is created.

#include "BancoDeTeste.h"
#include "EntradaProducaoEtiqueta.h"
#include "ImpressoraSimulada.h"
#include "Query.h"
#include "ServicoMensagens.h"
#include "U_GeraEtiquetaProducao.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {

class EntradaProducaoTrabalhoTest : public TesteComBancoDemo {
  protected:
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        DefineServicoMensagens(&Mensagens);
        Banco->Executa(QStringLiteral("INSERT INTO orvel_ven.layout_exp (id_layout_exp, descricao, sql, "
                                      "novo_layout, layout_etiqueta) VALUES "
                                      "(201, 'caixa', 'select CAST(:NUMERO_CAIXA AS text) NUMERO_CAIXA', 1, "
                                      "'^XA^FD<<NUMERO_CAIXA>>^FS^XZ')"));
    }
    void TearDown() override {
        DefineServicoMensagens(nullptr);
        TesteComBancoDemo::TearDown();
    }

    // A label of product 1001 on line 1 that records its entry and prints nothing.
    static TEtiqueta Etiqueta() {
        TEtiqueta e;
        e.geraLoteEntrada = true;
        e.usaSpoolImpressora = true; // no print lock: jobs run side by side
        e.idLayoutImpressao = 201;
        e.idLinhaProducao = 1;
        e.codigoEmpresa = 1;
        e.sequencialProduto = 1;
        e.pesoLiquido = 12.5;
        e.qtdPC = 3;
        e.tipoMovimento = 10;
        return e;
    }
    std::shared_ptr<TConclusaoEtiqueta> Inicia(const TEtiqueta& e) {
        auto fim = std::make_shared<TConclusaoEtiqueta>();
        TGeraEtiquetaTesteira::CriarEtq(e, false, fim);
        return fim;
    }
    static void Aguarda(const std::shared_ptr<TConclusaoEtiqueta>& fim) {
        ASSERT_TRUE(fim->AguardaProcessandoEventos(20000)) << "o trabalho não terminou";
    }
    // Serves the user-interface thread (the jobs' screen steps) until the condition holds.
    static bool AguardaCondicao(const std::function<bool()>& condicao, int ms) {
        const QDeadlineTimer prazo(ms);
        while (!condicao()) {
            if (prazo.hasExpired())
                return false;
            QEventLoop laco;
            QTimer::singleShot(10, &laco, &QEventLoop::quit);
            laco.exec();
        }
        return true;
    }
    // Positions of the shelves with the box on each ("id_item_prateleira|numero_caixa").
    QStringList Posicoes() const {
        return Banco->Linhas(
            QStringLiteral("select i.id_item_prateleira, l.numero_caixa from orvel_pcp.item_prateleira i"
                           "  join orvel_pcp.lote_entrada l on l.id_lote_entrada = i.id_lote_entrada"
                           " order by 1"));
    }

    TServicoMensagensRegistro Mensagens;
};

} // namespace

// Demo shelves of product 1001: corridor 1 shelves 1 (positions 1-3) and 2 (4-6), corridor 2
// shelf 3 (7-9); general shelves 11 (10-12) and 12 (13-15) in corridor 9. Added here: product
// 1002's shelves, corridor 5 before corridor 4 by key (16-17, 18-19), and a general shelf in
// corridor 3 (20-21).
TEST_F(EntradaProducaoTrabalhoTest, PosicaoDaCaixaNasPrateleiras) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.prateleira (id_prateleira, corredor, numero_prateleira, sequencial_produto) "
        "values"
        "  (6, 5, 21, 2), (7, 4, 22, 2), (8, 3, 13, null);"
        "insert into orvel_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem) values"
        "  (16, 6, 1), (17, 6, 2), (18, 7, 1), (19, 7, 2), (20, 8, 1), (21, 8, 2)"));
    const struct {
        const char* nome;
        QString tipo;
        double produto;
        QList<int> ocupadas;
        int esperada; // 0 = none
    } casos[] = {
        {"vazias: estende na primeira profundidade", QStringLiteral("P"), 1, {}, 1},
        {"estende: profundidade seguinte", QStringLiteral("P"), 1, {1}, 2},
        {"estende: depois da mais funda ocupada", QStringLiteral("P"), 1, {4, 8}, 3},
        {"prateleira cheia: enche a seguinte", QStringLiteral("P"), 1, {1, 2, 3}, 4},
        {"última posição tomada: enche a frente livre", QStringLiteral("P"), 1, {3}, 1},
        {"enche: menor profundidade livre de cada prateleira", QStringLiteral("P"), 1, {9, 1, 4}, 2},
        {"todas ocupadas", QStringLiteral("P"), 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {"produto: ordem de corredor", QStringLiteral("P"), 2, {}, 18},
        {"gerais: ordem da posição, não do corredor", QStringLiteral("A"), 1, {}, 10},
        {"gerais: estende", QStringLiteral("A"), 2, {10}, 11},
        {"outro tipo", QStringLiteral("X"), 1, {}, 0},
        {"sem tipo", QString(), 1, {}, 0},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Banco->Executa(QStringLiteral("update orvel_pcp.item_prateleira set id_lote_entrada = null;"
                                      "delete from orvel_pcp.lote_entrada"));
        for (const int posicao : c.ocupadas)
            Banco->Executa(
                QStringLiteral(
                    "insert into orvel_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto)"
                    " values (%1, 'OCUPADA-%1', 1);"
                    "update orvel_pcp.item_prateleira set id_lote_entrada = %1"
                    " where id_item_prateleira = %1")
                    .arg(posicao));
        const QString caixa = QStringLiteral("CX-P%1").arg(++n);
        Banco->Executa(
            QStringLiteral(
                "insert into orvel_pcp.lote_entrada (id_lote_entrada, numero_caixa, sequencial_produto)"
                " values (900, '%1', 1)")
                .arg(caixa));
        TEtiqueta e = Etiqueta();
        e.atualizaPrateleira = true;
        e.tipoPrateleira = c.tipo;
        e.sequencialProduto = c.produto;
        e.numeroCaixa = caixa;
        e.idLoteEntradaGerado = 900;
        TEntradaProducaoEtiqueta entrada(e, QStringLiteral("Data_Base"), {});
        EXPECT_TRUE(entrada.OcupaPrateleira());
        EXPECT_EQ(
            Banco->Valor(QStringLiteral("select coalesce(string_agg(id_item_prateleira::text, ','), '0')"
                                        "  from orvel_pcp.item_prateleira where id_lote_entrada = 900")),
            QString::number(c.esperada));
        EXPECT_EQ(Banco->Valor(QStringLiteral(
                      "select count(*) from orvel_pcp.item_prateleira where id_lote_entrada is not null")),
                  QString::number(c.ocupadas.size() + (c.esperada ? 1 : 0)));
    }
}

// A box whose shelf allocation fails loses its entry (reason "01-") and its label is not printed;
// the operator reads why. A box whose allocation succeeds is printed on its position.
TEST_F(EntradaProducaoTrabalhoTest, FalhaNaPrateleiraNaoImprimeEDizPorque) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.lote_entrada (numero_caixa, sequencial_produto) values ('CX-DUP', 1)"));
    const struct {
        QString caixa;
        bool impressa;
        QString mensagem;
    } casos[] = {
        {QStringLiteral("CX-DUP"), false,
         QStringLiteral(
             "Etiqueta não impressa: problemas ao ocupar a prateleira da caixa CX-DUP! \rMais de uma entrada "
             "de produção com o número de caixa CX-DUP")},
        {QStringLiteral("CX-BOA"), true, QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caixa.toStdString());
        Mensagens.Limpa();
        ImpressoraSimulada impressora;
        TEtiqueta e = Etiqueta();
        e.usaSpoolImpressora = false;
        e.imprimeTesteira = true;
        e.portaImpressora = impressora.Endereco();
        e.numeroCaixa = c.caixa;
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        const auto fim = Inicia(e);
        Aguarda(fim);
        EXPECT_EQ(fim->Impressa(), c.impressa);
        const QString noBanco = Banco->Valor(
            QStringLiteral("select count(*) from orvel_pcp.lote_entrada where numero_caixa = '") + c.caixa +
            QLatin1Char('\''));
        if (c.impressa) {
            EXPECT_EQ(impressora.AguardaTrabalhos(1),
                      QList<QByteArray>{"^XA^FD" + c.caixa.toUtf8() + "^FS^XZ\r\n"});
            EXPECT_EQ(Posicoes(), QStringList{QStringLiteral("1|") + c.caixa});
            EXPECT_TRUE(Mensagens.Mensagens().isEmpty()) << Mensagens.Textos().join('|').toStdString();
            EXPECT_EQ(noBanco, QStringLiteral("1"));
        } else {
            EXPECT_TRUE(impressora.Trabalhos().isEmpty());
            ASSERT_EQ(Mensagens.Mensagens().size(), 1);
            EXPECT_EQ(Mensagens.Mensagens()[0].Texto, c.mensagem);
            EXPECT_EQ(Mensagens.Mensagens()[0].TamanhoFonte, 12);
            EXPECT_TRUE(Mensagens.Mensagens()[0].Som);
            // Only the label's own entry went; the other box of that number stays.
            EXPECT_EQ(noBanco, QStringLiteral("1"));
            EXPECT_EQ(Banco->Linhas(QStringLiteral(
                          "select codigo_motivo, motivo from orvel_pcp.lote_entrada_cancelada")),
                      QStringList{QStringLiteral(
                          "01|01-Mais de uma entrada de produção com o número de caixa CX-DUP")});
        }
    }
}

// Two jobs of four boxes each allocate on the same eight positions. Both are held at the shelves
// until each is inside its allocation, then let go together: every box gets a position of its own.
TEST_F(EntradaProducaoTrabalhoTest, DoisTrabalhosAoMesmoTempoNuncaTomamAMesmaPosicao) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.prateleira (id_prateleira, corredor, numero_prateleira, sequencial_produto) "
        "values"
        "  (6, 1, 31, 3), (7, 1, 32, 3);"
        "insert into orvel_pcp.item_prateleira (id_item_prateleira, id_prateleira, ordem)"
        "  select 100 + (p - 6) * 4 + o, p, o from generate_series(6, 7) p, generate_series(1, 4) o"));
    PGconn* trava = Banco->NovaConexao();
    ASSERT_EQ(PQstatus(trava), CONNECTION_OK);
    PQclear(PQexec(trava, "begin"));
    PGresult* r = PQexec(trava, "lock table orvel_pcp.item_prateleira in access exclusive mode");
    ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(trava);
    PQclear(r);

    TEtiqueta e = Etiqueta();
    e.qtdEtiquetas = 4;
    e.sequencialProduto = 3;
    e.atualizaPrateleira = true;
    e.tipoPrateleira = QStringLiteral("P");
    const auto fimA = Inicia(e);
    const auto fimB = Inicia(e);
    const bool ambosEsperam = AguardaCondicao(
        [&] {
            return Banco
                       ->Valor(QStringLiteral(
                           "select count(*) from pg_stat_activity where datname = current_database()"
                           "   and wait_event_type = 'Lock'"))
                       .toInt() >= 2;
        },
        20000);
    PQclear(PQexec(trava, "commit"));
    PQfinish(trava);
    EXPECT_TRUE(ambosEsperam) << "os dois trabalhos não chegaram juntos às prateleiras";
    Aguarda(fimA);
    Aguarda(fimB);

    EXPECT_TRUE(Mensagens.Mensagens().isEmpty()) << Mensagens.Textos().join('|').toStdString();
    EXPECT_EQ(Banco->Valor(
                  QStringLiteral("select count(*) from orvel_pcp.lote_entrada where sequencial_produto = 3")),
              QStringLiteral("8"));
    EXPECT_EQ(Banco->Valor(
                  QStringLiteral("select count(distinct i.id_lote_entrada) from orvel_pcp.item_prateleira i"
                                 "  join orvel_pcp.lote_entrada l using (id_lote_entrada)"
                                 " where l.sequencial_produto = 3")),
              QStringLiteral("8"))
        << Posicoes().join(' ').toStdString();
}

// The automatic-production row of every label of a job carries the equipment reading.
TEST_F(EntradaProducaoTrabalhoTest, CadaEtiquetaDoTrabalhoGuardaALeituraDoEquipamento) {
    TEtiqueta e = Etiqueta();
    e.qtdEtiquetas = 3;
    e.geraProducaoAutomatica = true;
    e.PreEtiquetasLeitura = QStringLiteral("R");
    e.PreEtiquetaQtdePecas = 3;
    e.PreEtiquetaID = 1001;
    Aguarda(Inicia(e));
    EXPECT_TRUE(Mensagens.Mensagens().isEmpty()) << Mensagens.Textos().join('|').toStdString();
    EXPECT_EQ(Banco->Linhas(
                  QStringLiteral("select p.string_plc, p.mensagem_erro from orvel_pcp.producao_automatica p"
                                 "  join orvel_pcp.lote_entrada l using (id_lote_entrada)"
                                 " order by p.id_producao_automatica")),
              QStringList(3, QStringLiteral("R%03%12500g|Gerado Lote Entrada (Saída de Produção)")));
    EXPECT_EQ(Banco->Valor(QStringLiteral(
                  "select count(distinct id_lote_entrada) from orvel_pcp.producao_automatica")),
              QStringLiteral("3"));
}

// The caller's internal labels are those its dataset held when the job was created, whatever the
// dataset holds later; the job reopens it (on the caller's thread) once they are tied to the box.
TEST_F(EntradaProducaoTrabalhoTest, EtiquetasInternasLidasNaCriacaoDoTrabalho) {
    TQuery internas;
    internas.SQL << QStringLiteral("select id_etiqueta_interna as id from orvel_pcp.etiqueta_interna"
                                   " where id_etiqueta_interna in (1, 3) order by 1");
    internas.Open();
    internas.Next();
    TEtiqueta e = Etiqueta();
    e.numeroCaixa = QStringLiteral("CX-INT");
    e.Q_EtiquetaInterna = &internas;
    const auto fim = Inicia(e);
    EXPECT_EQ(internas.RecNo(), 1) << "a linha do chamador foi movida";
    // The caller moves on before the job has reached its entry.
    internas.Close();
    internas.SQL.clear();
    internas.SQL << QStringLiteral(
        "select id_etiqueta_interna as id, id_lote_entrada from orvel_pcp.etiqueta_interna"
        " order by 1");
    internas.Open();
    ASSERT_TRUE(internas.FieldByName(QStringLiteral("ID_LOTE_ENTRADA")).IsNull());
    Aguarda(fim);
    EXPECT_TRUE(Mensagens.Mensagens().isEmpty()) << Mensagens.Textos().join('|').toStdString();
    EXPECT_EQ(
        Banco->Linhas(
            QStringLiteral("select i.id_etiqueta_interna, l.numero_caixa from orvel_pcp.etiqueta_interna i"
                           "  left join orvel_pcp.lote_entrada l using (id_lote_entrada) order by 1")),
        (QStringList{QStringLiteral("1|CX-INT"), QStringLiteral("2|<null>"), QStringLiteral("3|CX-INT")}));
    // Reopened: it shows the first label tied.
    ASSERT_TRUE(internas.Active());
    EXPECT_FALSE(internas.FieldByName(QStringLiteral("ID_LOTE_ENTRADA")).IsNull());
}
