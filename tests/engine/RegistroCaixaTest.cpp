// Registration of accepted boxes on the demo plant: the stock entry column by column, the box
// number, the success row, the order item's completion, and one registration per pre-label when
// two stations get the same box at the same moment.
#include "CaixaDeTeste.h"

#include "CodigosErro.h"
#include "Excecoes.h"
#include "Query.h"
#include "RegistroCaixa.h"

#include <QDate>

#include <chrono>
#include <random>
#include <thread>


namespace {

class RegistroDeCaixas : public CaixasDaPlanta {
protected:
    void SetUp() override {
        CaixasDaPlanta::SetUp();
        NovoRegistro();
    }
    void NovoRegistro() {
        Registro = std::make_unique<TRegistroCaixa>(Contexto, *Linha, *Validacao, ProducaoAutomatica);
        Registro->Monitora = [this](const QString& t) { Monitor << t; };
    }
    // The box's road as the engine runs it: validation, then lock, lot and registration in one
    // committed transaction.
    TCaixaProducao Registra(const QString& leitura) {
        TCaixaProducao c = Valida(leitura);
        if (c.vERRO.isEmpty()) {
            TTransacao t;
            Registro->TravaPreEtiqueta(c);
            Lote->Executa(c);
            Registro->Executa(c);
            t.Commit();
        }
        return c;
    }
    QString Coluna(const QString& coluna, double idLoteEntrada) const {
        return Valor(QStringLiteral("select %1 from orvel_pcp.lote_entrada where id_lote_entrada = %2")
                         .arg(coluna)
                         .arg(idLoteEntrada));
    }

    TProducaoAutomatica ProducaoAutomatica;
    std::unique_ptr<TRegistroCaixa> Registro;
    QStringList Monitor;
};

TEST_F(RegistroDeCaixas, LoteEntradaColunaPorColunaELinhaDeSucesso) {
    const TCaixaProducao c = Registra(Leitura(1001, 50001, 10, 20600));
    ASSERT_EQ(c.vERRO, QString());
    ASSERT_GT(c.vIdLoteEntrada, 0);
    const QString hoje = QDate::currentDate().toString(Qt::ISODate);
    const QString numero = Valor(QStringLiteral("select lpad(last_value::text, 8, '0') || '001' from orvel_pcp.sq_numero_caixa"));
    const QString sif = Valor(QStringLiteral("select sif from orvel_fis.empresa where codigo_empresa = 1"));
    const struct {
        const char* coluna;
        QString valor;
    } colunas[] = {
        {"numero_caixa", numero}, // company 1 prints the line's factory code (1) after the mask
        {"data_producao", hoje + QStringLiteral(" 00:00:00")},
        {"sequencial_produto", "1"},
        {"peso", "20.000"},
        {"tipo_movimento", "10"},
        {"especie_movimento", "EPR"},
        {"data_validade::date - data_producao::date", "30"},
        {"quantidade", "10"},
        {"tipo_embalagem", "1"},
        {"tara_total", "0.600"},
        {"estorno", "0"},
        {"segunda_via", "0"},
        {"reprocessamento", "0"},
        {"reimpressao", "0"},
        {"producao", "1"},
        {"liberado", "0"},
        {"codigo_almoxarifado", "1"},
        {"tara_embalagem", "0.100"},
        {"tara_caixa", "0.500"},
        {"data_etiqueta::date = current_date", "t"},
        {"usuario_criacao = session_user", "t"},
        {"id_idioma", "1"},
        {"data_impressa", hoje + QStringLiteral(" 00:00:00")},
        {"coalesce(sexo, 'null')", "null"},
        {"origem", "P"},
        {"nome_terminal", "ORVEL-DEMO"},
        {"id_tabela_pcp", "105"},
        {"id_item_tabela_pcp", "1051"},
        {"id_parametro_lote", "1"},
        {"id_linha_producao", "5"},
        {"codigo_sif", sif},
        {"utiliza_processo_producao", "0"},
        {"peso_recipiente", "0.000"},
        {"qtde_vara", "0"},
        {"tara_total_vara", "0.000"},
        {"id_ordem_venda", "1"},
        {"data_abate", hoje + QStringLiteral(" 00:00:00")},
        {"coalesce(peso_padrao_real::text, 'null')", "null"}, // no standard weight: 0 is stored as null
        {"id_processo", "1"},
    };
    for (const auto& col : colunas)
        EXPECT_EQ(Coluna(QString::fromLatin1(col.coluna), c.vIdLoteEntrada), col.valor) << col.coluna;
    EXPECT_EQ(c.numeroCaixa, numero);
    EXPECT_EQ(Monitor, (QStringList{QStringLiteral("Gerando Numero Caixa"), QStringLiteral("Gerado Numero Caixa:") + numero}));
    // The success row is what every later reading of the pre-label finds.
    EXPECT_EQ(Banco->Linhas(QStringLiteral(
                  "select concat_ws('|', id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao::date,"
                  " string_plc, mensagem_erro, id_tabela_pcp) from orvel_pcp.producao_automatica")),
              QStringList{QStringLiteral("5|50001|%1|%2|%3|Gerado Lote Entrada|105")
                              .arg(qint64(c.vIdLoteEntrada))
                              .arg(hoje, Leitura(1001, 50001, 10, 20600))});
    EXPECT_EQ(Valida(Leitura(1001, 50001, 10, 20600)).vERRO, ERROR_0005);
}

TEST_F(RegistroDeCaixas, NumeroDaCaixaPelaMascaraDaEmpresa) {
    struct {
        const char* mascara; // null: no mask
        int imprimeEmpresa;
        int sequencia;
        QString numero;
    } casos[] = {
        {nullptr, 1, 52, "00000052001"}, // eleven digits: eight of the sequence, three of the factory
        {nullptr, 0, 52, "00000052"},
        {"0000-0000", 0, 52, "0000-0052"},
        {"######0", 0, 52, "52"},
        {"#####0", 1, 1234567, "1234567001"},
        {"CX 000.000", 0, 52, "CX 000.052"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.mascara ? caso.mascara : "(none)");
        Banco->Executa(QStringLiteral("update orvel_pcp.parametro_numero_etiqueta set formato_numero_caixa = %1,"
                                      " imprime_empresa = %2 where codigo_empresa = 1;"
                                      "select setval('orvel_pcp.sq_numero_caixa', %3, false)")
                           .arg(caso.mascara ? QStringLiteral("'%1'").arg(QLatin1String(caso.mascara)) : QStringLiteral("null"))
                           .arg(caso.imprimeEmpresa)
                           .arg(caso.sequencia));
        TCaixaProducao c = Valida(Leitura(1001, 50001, 10, 20600));
        ASSERT_EQ(c.vERRO, QString());
        Registro->NumeraCaixa(c);
        EXPECT_EQ(c.numeroCaixa, caso.numero);
    }
}

// A line without a factory code: the company that prints it gets no box number (the box is still
// registered), one that does not gets the sequence alone.
TEST_F(RegistroDeCaixas, LinhaSemCodigoDaFabricaNaoImpedeONumero) {
    Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set codigo_fabrica = null where id_linha_producao = 5"));
    const struct {
        int imprimeEmpresa;
        QString numero;
    } casos[] = {{1, QString()}, {0, QStringLiteral("00000052")}};
    int preEtiqueta = 50001;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.imprimeEmpresa);
        Banco->Executa(QStringLiteral("update orvel_pcp.parametro_numero_etiqueta set imprime_empresa = %1"
                                      " where codigo_empresa = 1;"
                                      "select setval('orvel_pcp.sq_numero_caixa', 52, false)")
                           .arg(caso.imprimeEmpresa));
        const TCaixaProducao c = Registra(Leitura(1001, preEtiqueta, 10, 20600));
        ASSERT_EQ(c.vERRO, QString());
        EXPECT_EQ(c.numeroCaixa, caso.numero);
        EXPECT_EQ(Coluna(QStringLiteral("coalesce(numero_caixa, '')"), c.vIdLoteEntrada), caso.numero);
        ++preEtiqueta;
    }
}

TEST_F(RegistroDeCaixas, PesoPadraoProcessoNuloEItemConcluido) {
    Banco->Executa(QStringLiteral(
        "update orvel_ven.produto set permite_peso_padrao = 1, tipo_peso_padrao = 'V', peso_liquido = 25,"
        " variacao_peso_padrao_minimo = 0.5, variacao_peso_padrao_maximo = 0.5 where sequencial_produto = 2;"
        "update orvel_pec.destino_abate set utiliza_coleta_lote = 0;"
        // The item's process is unknown, and 40 kg complete it.
        "update orvel_pcp.item_tabela_pcp set id_processo = null, quantidade_produzir = 40 where id_item_tabela_pcp = 1052"));
    // A station with no process selected takes the day's order whatever its items' process.
    Contexto.Processo = TRegistro();
    Validacao = std::make_unique<TValidacaoCaixa>(Contexto, *Linha);
    NovoRegistro();
    const TCaixaProducao primeira = Registra(Leitura(1002, 55001, 8, 25800)); // 25.2 kg net, in the window
    ASSERT_EQ(primeira.vERRO, QString());
    EXPECT_EQ(Coluna(QStringLiteral("concat_ws('|', peso, peso_padrao_real, coalesce(id_processo::text, 'null'))"),
                     primeira.vIdLoteEntrada),
              QStringLiteral("25.000|25.200|null"));
    EXPECT_EQ(Valor(QStringLiteral("select situacao from orvel_pcp.item_tabela_pcp where id_item_tabela_pcp = 1052")),
              QStringLiteral("A"));
    ASSERT_EQ(Registra(Leitura(1002, 55002, 8, 25600)).vERRO, QString());
    EXPECT_EQ(Valor(QStringLiteral("select situacao from orvel_pcp.item_tabela_pcp where id_item_tabela_pcp = 1052")),
              QStringLiteral("C"));
}

TEST_F(RegistroDeCaixas, FalhaNoRegistroNaoDeixaNadaDaCaixa) {
    // The stock entry cannot be written: lot, pre-label, entry and success row all stay undone.
    Banco->Executa(QStringLiteral(
        "update orvel_pec.destino_abate set utiliza_coleta_lote = 0;"
        "alter table orvel_pcp.lote_entrada add constraint ck_teste_sem_entradas check (peso < 0)"));
    EXPECT_THROW(Registra(Leitura(1002, 55001, 8, 25600)), EDatabaseError);
    EXPECT_EQ(Valor(QStringLiteral("select concat_ws('|', (select count(*) from orvel_pcp.lote_separacao),"
                                   " (select count(*) from orvel_pcp.lote_entrada),"
                                   " (select count(*) from orvel_pcp.producao_automatica),"
                                   " (select count(*) from orvel_pcp.pre_etiqueta where id_lote_separacao is not null))")),
              QStringLiteral("0|0|0|0"));
    // Once the fault is gone the same box is registered, once.
    Banco->Executa(QStringLiteral("alter table orvel_pcp.lote_entrada drop constraint ck_teste_sem_entradas"));
    ASSERT_EQ(Registra(Leitura(1002, 55001, 8, 25600)).vERRO, QString());
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("1"));
}

// Two stations (two connections, one thread each) read the same pre-labels at the same moment:
// each pre-label is registered once, and the station that comes second refuses it as registered.
TEST_F(RegistroDeCaixas, DuasEstacoesComAMesmaPreEtiquetaRegistramUmaVez) {
    constexpr int Caixas = 30;
    Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 0"));
    QStringList resultados[2];
    const QStringList falhas = EmDuasEstacoes([&](int n, TEstacaoDeTeste& e) {
        // Alternate products: export boxes go through the lot step, domestic ones do not.
        for (int i = 0; i < Caixas; ++i)
            resultados[n] << e.Coloca(i % 2 ? Leitura(1002, 55001 + i, 8, 25600) : Leitura(1001, 50001 + i, 10, 20600), true)
                                 .vERRO;
    });
    ASSERT_TRUE(falhas.isEmpty()) << falhas.join('\n').toStdString();
    ASSERT_EQ(resultados[0].size(), Caixas);
    ASSERT_EQ(resultados[1].size(), Caixas);
    for (int i = 0; i < Caixas; ++i) {
        SCOPED_TRACE(i);
        // One station registered the box, the other refused it as already registered.
        EXPECT_EQ(QStringList({resultados[0][i], resultados[1][i]}).count(QString()), 1);
        EXPECT_TRUE(resultados[0][i] == ERROR_0005 || resultados[1][i] == ERROR_0005);
    }
    EXPECT_EQ(Valor(QStringLiteral("select count(*) || '|' || count(distinct id_pre_etiqueta) from orvel_pcp.producao_automatica"
                                   " where mensagem_erro = 'Gerado Lote Entrada'")),
              QStringLiteral("%1|%1").arg(Caixas));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QString::number(Caixas));
    // Box numbers are all different.
    EXPECT_EQ(Valor(QStringLiteral("select count(distinct numero_caixa) from orvel_pcp.lote_entrada")), QString::number(Caixas));
}

// Two stations read the same export pre-labels at the same moment while lots are sampled: each box
// is either registered once (the other station refuses it as registered) or taken as a sample once
// (the other refuses it as a sample not collected), never both; every lot weighs what its boxes do.
TEST_F(RegistroDeCaixas, DuasEstacoesComAMesmaPreEtiquetaNuncaRegistramUmaAmostra) {
    constexpr int Caixas = 40;
    Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1,"
                                  " coleta_ultima_caixa_lote = 1, coleta_aleatoria_caixa_lote = 1,"
                                  " qtde_caixa_coleta_lote = 2 where id_destino_abate = 2"));
    QStringList resultados[2];
    const QStringList falhas = EmDuasEstacoes([&](int n, TEstacaoDeTeste& e) {
        std::mt19937 atraso(n + 1);
        for (int i = 0; i < Caixas; ++i) {
            // A small random delay moves which station reaches the pre-label first.
            std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(atraso)));
            resultados[n] << e.Coloca(Leitura(1002, 55001 + i, 8, 25100), true).vERRO;
        }
    });
    ASSERT_TRUE(falhas.isEmpty()) << falhas.join('\n').toStdString();
    int registradas = 0, amostras = 0;
    for (int i = 0; i < Caixas; ++i) {
        SCOPED_TRACE(i);
        QStringList par{resultados[0][i], resultados[1][i]};
        par.sort();
        if (par == QStringList{QString(), ERROR_0005})
            ++registradas;
        else if (par == QStringList{ERROR_0018, ERROR_0020})
            ++amostras;
        else
            ADD_FAILURE() << par.join(QLatin1String(" / ")).toStdString();
    }
    EXPECT_GT(amostras, 0);
    EXPECT_EQ(registradas + amostras, Caixas);
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QString::number(registradas));
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from orvel_pcp.pre_etiqueta where amostra = 'S'")), QString::number(amostras));
    // No box is both: a registered box's pre-label is no sample.
    EXPECT_EQ(Valor(QStringLiteral("select count(*) from orvel_pcp.producao_automatica a join orvel_pcp.pre_etiqueta p"
                                   " on p.id_pre_etiqueta = a.id_pre_etiqueta where a.id_lote_entrada is not null"
                                   " and p.amostra = 'S'")),
                    QStringLiteral("0"));
    EXPECT_EQ(LotesInconsistentes(), QStringList());
}

// The connection dies at each statement of the box's transaction in turn (the server ends the
// session, as a database restart or a lost network would): the box is then registered whole or not
// at all, and the next reading of the same pre-label registers it exactly once.
TEST_F(RegistroDeCaixas, ConexaoPerdidaEmCadaComandoDoRegistroNaoDeixaCaixaPelaMetade) {
    Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 0"));
    // Statements of the box's transaction, from "begin" to "commit"; the first, clean box (which opens
    // a lot, the longest road) counts them.
    std::atomic<int> contados{-1}, matarNo{-1};
    std::atomic<bool> matou{false};
    std::atomic<long long> pid{0};
    DefineMonitorComandos([&](const QString&, const QString& comando) {
        if (comando == QLatin1String("begin"))
            contados = 0;
        if (contados.load() < 0)
            return;
        if (contados.fetch_add(1) == matarNo.load()) {
            Banco->Executa(QStringLiteral("select pg_terminate_backend(%1)").arg(pid.load()));
            matou = true;
        }
    });
    // One box on a connection of its own (the one that may be killed), from a thread of its own.
    const auto caixa = [&](int preEtiqueta) {
        QString falha;
        contados = -1; // counting starts at the box's "begin"
        std::thread t([&] {
            std::unique_ptr<TDatabase> banco = DataBase->NovaConexaoMesmaSessao(QStringLiteral("Data_Base"));
            Databases::VinculaThread(banco.get());
            try {
                TQuery q;
                q.SQL << QStringLiteral("select pg_backend_pid() pid");
                q.Open();
                pid = q.FieldByName(QStringLiteral("pid")).AsInteger();
                q.Close();
                TEstacaoDeTeste e{1};
                const TCaixaProducao c = e.Coloca(Leitura(1002, preEtiqueta, 8, 25600), true);
                if (!c.vERRO.isEmpty())
                    falha = c.vERRO;
            } catch (const std::exception& ex) {
                falha = QString::fromUtf8(ex.what());
            }
            Databases::DesvinculaThread(QStringLiteral("Data_Base"));
            banco.reset();
        });
        t.join();
        return falha;
    };
    ASSERT_EQ(caixa(55001), QString());
    const int comandos = contados.load();
    ASSERT_GT(comandos, 5);
    const QString estado = QStringLiteral(
        "select concat_ws('|', (select count(*) from orvel_pcp.lote_entrada where id_lote_entrada in"
        "   (select id_lote_entrada from orvel_pcp.producao_automatica where id_pre_etiqueta = %1)),"
        " (select count(*) from orvel_pcp.producao_automatica where id_pre_etiqueta = %1),"
        " (select count(*) from orvel_pcp.pre_etiqueta where id_pre_etiqueta = %1 and id_lote_separacao is not null))");
    for (int k = 0; k < comandos; ++k) {
        SCOPED_TRACE(k);
        const int preEtiqueta = 55002 + k;
        const int entradasAntes = Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")).toInt();
        matarNo = k;
        matou = false;
        const QString falha = caixa(preEtiqueta);
        matarNo = -1;
        const QString depois = Valor(estado.arg(preEtiqueta));
        if (matou) {
            EXPECT_FALSE(falha.isEmpty()) << "the killed connection went unnoticed";
            // Nothing of the box, or (the session died after its commit reached the server) all of it.
            EXPECT_TRUE(depois == QLatin1String("0|0|0") || depois == QLatin1String("1|1|1")) << depois.toStdString();
        } else {
            // A box joining the lot sends fewer statements than the first: it ended before statement k.
            EXPECT_EQ(falha, QString());
            EXPECT_EQ(depois, QStringLiteral("1|1|1"));
        }
        const int entradasDepois = Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")).toInt();
        EXPECT_TRUE(entradasDepois == entradasAntes || (depois == QLatin1String("1|1|1") && entradasDepois == entradasAntes + 1));
        // The station reads the box again: registered now, exactly once.
        const QString deNovo = caixa(preEtiqueta);
        EXPECT_TRUE(deNovo.isEmpty() || (depois == QLatin1String("1|1|1") && deNovo == ERROR_0005)) << deNovo.toStdString();
        EXPECT_EQ(Valor(estado.arg(preEtiqueta)), QStringLiteral("1|1|1"));
    }
    DefineMonitorComandos({});
}

} // namespace
