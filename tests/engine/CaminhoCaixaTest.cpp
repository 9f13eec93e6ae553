// The whole road of a box in the running engine: readings from a line controller ("WR Automação",
// line 3) go through validation, the lot step and registration; each leaves its row.
#include "MotorDeTeste.h"

#include "CaixaDeTeste.h"
#include "LeituraEquipamento.h"
#include "Query.h"
#include "ServicoMensagensGui.h"
#include "U_MensagemPadrao.h"
#include "U_GeraEtiquetaProducao.h"

#include "../labels/ImpressoraSimulada.h"
#include "ReleBanco.h"

#include <QApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include <libpq-fe.h>

#include <sys/stat.h>

namespace {

class CaminhoCaixaBase : public MotorControladorCliente {
protected:
    CaminhoCaixaBase(int linha, const QString& simulador, QString esteira)
        : MotorControladorCliente(linha, simulador), FLinhaEstacao(linha), FEsteira(std::move(esteira)) {}
    void SetUp() override {
        MotorControladorCliente::SetUp();
        Banco->Executa(QStringLiteral(
            "update orvel_pcp.parametros set hora_inicio_dia = date '2000-01-01' where codigo_empresa = 1;"
            "update orvel_pcp.tabela_pcp set data_programacao = current_date where data_programacao is not null"));
    }
    // The station's engine with the real road, its labels going to a printer simulator in `modo`
    // ("normal", "recusa", "trava", ...) with the status knobs `estado` ("--sem-papel", ...).
    void CriaComImpressora(const QString& modo = QStringLiteral("normal"), const QStringList& estado = {}) {
        Impressora = std::make_unique<ImpressoraSimulada>(modo, estado);
        Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set porta_impressora_1 = '%1'")
                           .arg(Impressora->Endereco()));
        Estacao->parametrosProducao = ContextoEstacaoDaLinha(5, QStringLiteral("ORVEL-DEMO")).ParametrosProducao;
        Cria(FLinhaEstacao, FEsteira);
        Motor->ProcessaCaixa = nullptr; // the real road
    }
    // Hands each reading to the engine as the controller would, one cycle after the other.
    void Leituras(const QStringList& leituras) {
        Motor->Inicia();
        for (int i = 0; i < leituras.size(); ++i) {
            EsperaCiclo(i + 1);
            Estacao->caixas->Escreve(TCaixa::ssServerAutomatizacao, leituras[i]);
        }
        EsperaCiclo(leituras.size() + 1);
    }
    // line | pre-label | reading | message | order, of each refusal's row
    QStringList Registros() const {
        return Banco->Linhas(QStringLiteral(
            "select concat_ws('|', id_linha_producao, coalesce(id_pre_etiqueta::text, 'null'), string_plc, mensagem_erro,"
            " coalesce(id_tabela_pcp::text, 'null')) from orvel_pcp.producao_automatica where mensagem_erro is not null"
            " order by id_producao_automatica"));
    }
    static QString Registro(std::initializer_list<QString> campos) { return QStringList(campos).join(QLatin1Char('|')); }
    // The labels the station recorded as sent, in order: event row | stock entry | line | outcome |
    // the bytes as sent.
    QStringList EtiquetasEnviadas() const {
        return Banco->Linhas(QStringLiteral(
            "select concat_ws('|', id_producao_automatica, coalesce(id_lote_entrada::text, 'null'), id_linha_producao,"
            " resultado, convert_from(zpl, 'UTF8')) from orvel_pcp.etiqueta_enviada order by id_etiqueta_enviada"));
    }
    // The box's success row and stock entry, as "id|entry".
    QString CaixaRegistrada() const {
        return Banco->Valor(QStringLiteral(
            "select id_producao_automatica || '|' || id_lote_entrada from orvel_pcp.producao_automatica"
            " where mensagem_erro = 'Gerado Lote Entrada'"));
    }

    std::unique_ptr<ImpressoraSimulada> Impressora;

private:
    int FLinhaEstacao;
    QString FEsteira;
};

class CaminhoCaixa : public CaminhoCaixaBase {
protected:
    CaminhoCaixa() : CaminhoCaixaBase(3, QStringLiteral(ORVEL_SIM_WR), EsteiraWRAutomacao) {}
};

class CaminhoCaixaTorfresma : public CaminhoCaixaBase {
protected:
    CaminhoCaixaTorfresma() : CaminhoCaixaBase(2, QStringLiteral(ORVEL_SIM_TORFRESMA), EsteiraTorfresma) {}
    void SetUp() override {
        CaminhoCaixaBase::SetUp();
        Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 0"));
    }
};

// The operator stops the station while a registered box's label is printing on a slow printer: the
// label is let finish, the controller hears "200" only, and no label failure is recorded.
TEST_F(CaminhoCaixaTorfresma, PararDuranteAEtiquetaDeixaAEtiquetaTerminar) {
    CriaComImpressora(QStringLiteral("normal"), {QStringLiteral("--atraso"), QStringLiteral("200")});
    Motor->Inicia();
    const QString boa = Leitura(1002, 20001, 8, 25600);
    Controlador({boa});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Estacao->Monitor().contains(QStringLiteral("Fim TGeraEtiquetaTesteira.CriarEtq(etq)")); }, 10000));
    Motor->DesconectarThread();
    Motor->Terminate();
    ASSERT_TRUE(Termina(10000));
    const QByteArray esperado = BytesWindows1252(QStringLiteral("200: Transação OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recebido().size() >= esperado.size(); }, 5000)) << Simulador.Saida().toStdString();
    EXPECT_EQ(Recebido(), esperado);
    EXPECT_EQ(Registros(), QStringList{Registro({"2", "20001", boa, QStringLiteral("Gerado Lote Entrada"), "102"})});
    EXPECT_EQ(Impressora->AguardaTrabalhos(1).size(), 1);
    EXPECT_FALSE(Estacao->erroThread);
}

// The connection drops right after the server carried out the box's COMMIT, before the station
// read the answer: logged in again, the station finds the box registered, prints its label once and
// answers "200", as for any registered box.
TEST_F(CaminhoCaixaTorfresma, RespostaDoCommitPerdidaTerminaACaixa) {
    ReleBanco rele(ReleBanco::SocketDoServidorDeTeste());
    // The station's session (and so its engine's and label jobs') goes through the relay.
    SessaoPor(rele.Conninfo());
    Banco->Executa(SqlLoteDoDiaAberto);
    CriaComImpressora();
    Motor->Inicia();
    EsperaCiclo();
    rele.ArmaCorteAposCommit();
    const QString boa = Leitura(1002, 20001, 8, 25600);
    Controlador({boa});
    const QByteArray esperado = BytesWindows1252(QStringLiteral("200: Transação OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recebido().size() >= esperado.size(); }, 15000)) << Simulador.Saida().toStdString();
    EXPECT_EQ(Recebido(), esperado);
    EXPECT_EQ(rele.Cortes(), 1);
    EXPECT_EQ(Registros(), QStringList{Registro({"2", "20001", boa, QStringLiteral("Gerado Lote Entrada"), "102"})});
    const QString numero = Banco->Valor(QStringLiteral("select numero_caixa from orvel_pcp.lote_entrada"));
    const QList<QByteArray> etiquetas = Impressora->AguardaTrabalhos(1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains(numero.toLatin1())) << etiquetas[0].toStdString();
    // The label kept with the box knows whose it is.
    EXPECT_EQ(EtiquetasEnviadas(), QStringList{CaixaRegistrada() + QStringLiteral("|2|impressa|") +
                                               QString::fromUtf8(etiquetas[0])});
    EXPECT_FALSE(Estacao->erroThread);
}

// A good box from a "Torfresma" controller: registered, labelled, and the controller told so.
TEST_F(CaminhoCaixaTorfresma, CaixaBoaRegistradaEtiquetadaERespondida200) {
    CriaComImpressora();
    Motor->Inicia();
    const QString boa = Leitura(1002, 20001, 8, 25600);
    Controlador({boa});
    const QByteArray esperado = BytesWindows1252(QStringLiteral("200: Transação OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recebido().size() >= esperado.size(); }, 10000)) << Simulador.Saida().toStdString();
    EXPECT_EQ(Recebido(), esperado);
    EXPECT_EQ(Registros(), QStringList{Registro({"2", "20001", boa, QStringLiteral("Gerado Lote Entrada"), "102"})});
    const QString numero = Banco->Valor(QStringLiteral("select numero_caixa from orvel_pcp.lote_entrada"));
    const QList<QByteArray> etiquetas = Impressora->AguardaTrabalhos(1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains(numero.toLatin1())) << etiquetas[0].toStdString();
}

// Its label refused by the printer: the box stays registered, the controller hears 200, then 400.
TEST_F(CaminhoCaixaTorfresma, EtiquetaRecusadaResponde200E400) {
    CriaComImpressora(QStringLiteral("recusa"));
    Motor->Inicia();
    Controlador({Leitura(1002, 20002, 8, 25600)});
    const QByteArray esperado =
        BytesWindows1252(QStringLiteral("200: Transação OK") + QStringLiteral("400: ") + ERROR_9992);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recebido().size() >= esperado.size(); }, 10000)) << Simulador.Saida().toStdString();
    EXPECT_EQ(Recebido(), esperado);
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("1"));
    // The box's label that did not come out, then the error pre-label of the error path's row (the
    // second of the two ERROR_9992 rows; the same printer), each recorded under its row with the
    // printer's reason.
    const QString falha = QStringLiteral("|falhou|Problemas ao abrir a porta ") + Impressora->Endereco() +
                          QStringLiteral(" da impressora !");
    const QString erro = Banco->Valor(QStringLiteral(
        "select id_producao_automatica || '|' || id_lote_entrada from orvel_pcp.producao_automatica"
        " where mensagem_erro like 'ERROR_9992%' order by id_producao_automatica desc limit 1"));
    EXPECT_EQ(Banco->Linhas(QStringLiteral(
                  "select id_producao_automatica || '|' || id_lote_entrada || '|' || resultado || '|' || motivo"
                  " from orvel_pcp.etiqueta_enviada order by id_etiqueta_enviada")),
              (QStringList{CaixaRegistrada() + falha, erro + falha}));
}

TEST_F(CaminhoCaixa, CadaRecusaDeixaSuaLinhaEACaixaBoaORegistro) {
    Banco->Executa(QStringLiteral(
        "insert into orvel_pcp.producao_automatica (id_linha_producao, id_pre_etiqueta, id_lote_entrada)"
        " values (5, 50002, 1);"
        "update orvel_pcp.pre_etiqueta set amostra = 'S' where id_pre_etiqueta = 50008;"
        "update orvel_pec.destino_abate set utiliza_coleta_lote = 1, coleta_primeira_caixa_lote = 1"
        " where id_destino_abate = 2"));
    const QString semProduto = Leitura(0, 50001, 10, 20600), semPreEtiqueta = Leitura(1001, 0, 10, 20600),
                  desconhecida = Leitura(1001, 99999, 10, 20600), linhaManual = Leitura(1003, 1007, 6, 25800),
                  semPeso = Leitura(1001, 50001, 10, 0), registrada = Leitura(1001, 50002, 10, 20600),
                  semOrdem = Leitura(1003, 50003, 6, 25800), leve = Leitura(1001, 50004, 10, 15500),
                  pesada = Leitura(1001, 50005, 10, 30700), semPecas = Leitura(1001, 50006, 0, 20600),
                  pecasDemais = Leitura(1001, 50007, 21, 20600), amostra = Leitura(1001, 50008, 10, 20600),
                  boa = Leitura(1001, 50010, 10, 20600), primeiraDoLote = Leitura(1002, 55001, 8, 25600);
    CriaComImpressora();
    Leituras({semProduto, semPreEtiqueta, desconhecida, linhaManual, semPeso, registrada, semOrdem, leve, pesada,
              semPecas, pecasDemais, amostra, boa, primeiraDoLote});
    // Until a box's pre-label names its line, the row carries the station's line; afterwards the last
    // box's line.
    EXPECT_EQ(Registros(), (QStringList{
                               Registro({"3", "null", semProduto, ERROR_0001, "null"}),
                               Registro({"3", "null", semPreEtiqueta, ERROR_0001, "null"}),
                               Registro({"3", "null", desconhecida, ERROR_0004, "null"}),
                               Registro({"6", "1007", linhaManual, ERROR_0014, "null"}),
                               Registro({"5", "50001", semPeso, ERROR_0002, "null"}),
                               Registro({"5", "50002", registrada, ERROR_0005, "null"}),
                               Registro({"5", "50003", semOrdem, ERROR_0006, "null"}),
                               Registro({"5", "50004", leve, ERROR_0008, "105"}),
                               Registro({"5", "50005", pesada, ERROR_0009, "105"}),
                               Registro({"5", "50006", semPecas, ERROR_0011, "105"}),
                               Registro({"5", "50007", pecasDemais, ERROR_0012, "105"}),
                               Registro({"5", "50008", amostra, ERROR_0018, "null"}),
                               Registro({"5", "50010", boa, QStringLiteral("Gerado Lote Entrada"), "105"}),
                               Registro({"5", "55001", primeiraDoLote, ERROR_0020, "105"}),
                           }));
    const QStringList registradas = Estacao->Monitor().filter(QStringLiteral("Caixa registrada: "));
    ASSERT_EQ(registradas.size(), 1) << Estacao->Monitor().join('\n').toStdString();
    EXPECT_TRUE(registradas[0].startsWith(QStringLiteral("Caixa registrada: pré-etiqueta 0000050010, O.P 105, 20 kg, caixa ")))
        << registradas[0].toStdString();
    // The sample's lot and pre-label were kept; the station goes on.
    EXPECT_EQ(Banco->Valor(QStringLiteral("select amostra from orvel_pcp.pre_etiqueta where id_pre_etiqueta = 55001")),
              QStringLiteral("S"));
    EXPECT_FALSE(Estacao->erroThread);
    // The registered box's label reached the printer, with its box number. Each refusal of a box of
    // line 5 (which asks for error labels) printed one error pre-label with its code and its error
    // row, in the order of the boxes; the station's own line and line 6 ask for none.
    const QString numero = Banco->Valor(QStringLiteral("select numero_caixa from orvel_pcp.lote_entrada"));
    const QStringList linhasDeErro = Banco->Linhas(QStringLiteral(
        "select id_producao_automatica || '|' || substr(mensagem_erro, 1, 10) || '|' ||"
        " coalesce(id_lote_entrada::text, 'null') from orvel_pcp.producao_automatica"
        " where mensagem_erro like 'ERROR%' and id_linha_producao = 5 order by id_producao_automatica"));
    ASSERT_EQ(linhasDeErro.size(), 9);
    const int posicaoBoa = 8; // between the sample and the lot's first box
    const QList<QByteArray> etiquetas = Impressora->AguardaTrabalhos(10);
    ASSERT_EQ(etiquetas.size(), 10);
    for (int i = 0, erro = 0; i < etiquetas.size(); ++i) {
        const QByteArray& etiqueta = etiquetas[i];
        SCOPED_TRACE(etiqueta.toStdString());
        EXPECT_TRUE(etiqueta.startsWith("^XA"));
        if (i == posicaoBoa) {
            EXPECT_TRUE(etiqueta.contains(numero.toLatin1())) << numero.toStdString();
            EXPECT_FALSE(etiqueta.contains("CAIXA RECUSADA"));
            continue;
        }
        const QStringList idECodigo = linhasDeErro[erro++].split(QLatin1Char('|'));
        EXPECT_TRUE(etiqueta.contains("CAIXA RECUSADA"));
        EXPECT_TRUE(etiqueta.contains(idECodigo[1].toLatin1()));
        EXPECT_TRUE(etiqueta.contains("^FD" + idECodigo[0].toLatin1() + "^FS")) << "error row " << idECodigo[0].toStdString();
    }
    // Each label the printer received is recorded once, as it received it, under the row it was
    // printed for: the box's success row with its stock entry, each error pre-label's error row.
    QStringList esperadas;
    for (int i = 0, erro = 0; i < etiquetas.size(); ++i) {
        const QStringList idECodigo = i == posicaoBoa ? QStringList() : linhasDeErro[erro++].split(QLatin1Char('|'));
        const QString linha = i == posicaoBoa ? CaixaRegistrada() : idECodigo[0] + QLatin1Char('|') + idECodigo[2];
        esperadas << linha + QStringLiteral("|5|impressa|") + QString::fromUtf8(etiquetas[i]);
    }
    EXPECT_EQ(EtiquetasEnviadas(), esperadas);
}

// A label that does not come out leaves the box registered, records ERROR_9992 (the label failure,
// then the refusal of the error path) and the station goes on.
TEST_F(CaminhoCaixa, ImpressoraQueRecusaDeixaACaixaRegistradaComErro9992) {
    CriaComImpressora(QStringLiteral("recusa"));
    const QString caixa = Leitura(1001, 50020, 10, 20600);
    Leituras({caixa});
    const QStringList registros = Registros();
    ASSERT_EQ(registros.size(), 3) << registros.join('\n').toStdString();
    EXPECT_EQ(registros[0], Registro({"5", "50020", caixa, QStringLiteral("Gerado Lote Entrada"), "105"}));
    EXPECT_EQ(registros[1], Registro({"5", "50020", caixa, ERROR_9992, "105"}));
    EXPECT_EQ(registros[2], registros[1]);
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("1"));
    EXPECT_FALSE(Estacao->erroThread);
}

// The same at a station with a window: the label's failure is a notice nobody has to answer, no
// dialog waits for a person, and the next box is taken at once.
TEST_F(CaminhoCaixa, ImpressoraQueRecusaComJanelaNaoParaALinha) {
    TServicoMensagensGui gui;
    DefineServicoMensagens(&gui);
    const auto restaura = qScopeGuard([this] { DefineServicoMensagens(&Mensagens); });
    // A modal dialog would hold the line until someone closed it: any that opens is closed and counted.
    int modais = 0;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++modais;
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
        }
    });
    vigia.start(50);
    CriaComImpressora(QStringLiteral("recusa"));
    const QString caixa = Leitura(1001, 50020, 10, 20600), seguinte = Leitura(1001, 50021, 10, 20600);
    Leituras({caixa, seguinte});
    EXPECT_EQ(modais, 0);
    const QStringList registros = Registros();
    ASSERT_EQ(registros.size(), 6) << registros.join('\n').toStdString();
    EXPECT_EQ(registros[3], Registro({"5", "50021", seguinte, QStringLiteral("Gerado Lote Entrada"), "105"}));
    ASSERT_TRUE(QTest::qWaitFor([] { return AvisoMensagemPadrao() != nullptr; }, 5000));
    AvisoMensagemPadrao()->close();
}

// A printer that never takes the label (accepts the connection, never reads nor closes it, never
// answers its status) ends the wait at the station's limit, before the printer output's own limits:
// a label failure, and the station goes on with the next box.
TEST_F(CaminhoCaixa, ImpressoraQueNuncaTerminaEsperaAteOLimite) {
    CriaComImpressora(QStringLiteral("trava"));
    Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set tempo_limite_etiqueta = 1"));
    Cria(3, EsteiraWRAutomacao);
    Motor->ProcessaCaixa = nullptr;
    const QString caixa = Leitura(1001, 50021, 10, 20600), seguinte = Leitura(1003, 50022, 6, 25800);
    Leituras({caixa, seguinte});
    EXPECT_EQ(Registros(), (QStringList{Registro({"5", "50021", caixa, QStringLiteral("Gerado Lote Entrada"), "105"}),
                                        Registro({"5", "50021", caixa, ERROR_9992, "105"}),
                                        Registro({"5", "50021", caixa, ERROR_9992, "105"}),
                                        Registro({"5", "50022", seguinte, ERROR_0006, "null"})}));
    // The abandoned job ends at the printer output's own limits, here, not in a later test.
    EXPECT_TRUE(TGeraEtiquetaTesteira::TerminaTodos(20000));
}

// What the printer says about itself: without paper the label is refused (ERROR_9992, the box stays
// registered) with the reason shown; paused, it keeps the label and the monitor log says so.
TEST_F(CaminhoCaixa, StatusDaImpressoraNaEtiquetaDaCaixa) {
    const struct {
        const char* estado;
        QString mensagem;   // shown to the operator; empty: none
        QString registro;   // the box's row after its success row; empty: none
        bool avisoNoMonitor;
    } casos[] = {
        {"--sem-papel", QStringLiteral("Problemas ao enviar dados para a impressora ! Impressora sem papel."), ERROR_9992,
         false},
        {"--pausada", QString(), QString(), true},
    };
    int preEtiqueta = 50030;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.estado);
        Banco->Executa(QStringLiteral("delete from orvel_pcp.producao_automatica"));
        Mensagens.Limpa();
        CriaComImpressora(QStringLiteral("normal"), {QLatin1String(c.estado)});
        const QString caixa = Leitura(1001, ++preEtiqueta, 10, 20600);
        Leituras({caixa});
        QStringList esperados{Registro({"5", QString::number(preEtiqueta), caixa, QStringLiteral("Gerado Lote Entrada"), "105"})};
        if (!c.registro.isEmpty())
            esperados << Registro({"5", QString::number(preEtiqueta), caixa, c.registro, "105"})
                      << Registro({"5", QString::number(preEtiqueta), caixa, c.registro, "105"});
        EXPECT_EQ(Banco->Linhas(QStringLiteral(
                      "select concat_ws('|', id_linha_producao, coalesce(id_pre_etiqueta::text, 'null'), string_plc,"
                      " mensagem_erro, coalesce(id_tabela_pcp::text, 'null')) from orvel_pcp.producao_automatica"
                      " order by id_producao_automatica")),
                  esperados);
        // Every print to that printer says why: the box's label and, on a line that prints them, the
        // error pre-label of the refusal.
        const QStringList textos = Mensagens.Textos();
        EXPECT_EQ(textos.isEmpty(), c.mensagem.isEmpty()) << textos.join('|').toStdString();
        for (const QString& t : textos)
            EXPECT_EQ(t, c.mensagem);
        const QString aviso = QStringLiteral("Impressora ") + Impressora->Endereco() +
                              QStringLiteral(" em pausa: a etiqueta fica na impressora até ela ser liberada.");
        EXPECT_EQ(Estacao->Monitor().contains(aviso), c.avisoNoMonitor) << Estacao->Monitor().join('\n').toStdString();
        if (c.avisoNoMonitor) {
            EXPECT_EQ(Impressora->AguardaTrabalhos(1).size(), 1);
        }
        Motor->DesconectarThread();
        Motor->Terminate();
        EXPECT_TRUE(Termina());
        Motor.reset();
    }
}

// Each box takes its warehouse, lot parameter and box number from its own order and line, never
// from the box before it: the first box after the start on a line without a warehouse of its own,
// a box whose item has no lot parameter after one whose item has one, a line without a factory code
// although the company prints it. A box whose product has no shelf life is refused and the line
// goes on. The boxes without a number would carry an empty GS1 serial (21) on the demo label, which
// the label check refuses: the check is off here, the boxes' data is what is looked at.
TEST_F(CaminhoCaixa, CadaCaixaComOsDadosDaSuaOrdemESemValidadeRecusada) {
    Banco->Executa(QStringLiteral(
        "update orvel_pcp.parametro_balanca set verifica_etiqueta = 0;"
        "update orvel_pcp.linha_producao set codigo_almoxarifado_producao = null, codigo_fabrica = null"
        " where id_linha_producao = 5;"
        "update orvel_mat.material set codigo_almoxarifado = 7 where codigo_material = 1;"
        "update orvel_mat.material set codigo_almoxarifado = 8 where codigo_material = 2;"
        "update orvel_pcp.item_tabela_pcp set id_parametro_lote = null where id_item_tabela_pcp = 1052;"
        "update orvel_pec.destino_abate set utiliza_coleta_lote = 0;"
        "update orvel_ven.produto set dias_validade = null where sequencial_produto = 3;"
        "insert into orvel_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, id_ordem_venda,"
        " id_parametro_lote, id_processo, situacao, prioridade_producao, tipo_unidade_medida, quantidade_produzir,"
        " qtd_minima_pecas, qtd_maxima_pecas, limite_minimo_peso, limite_maximo_peso, id_layout_exp, id_idioma)"
        " values (1053, 105, 3, 1, 1, 1, 'A', 3, 'P', 20000, 1, 20, 18, 32, 101, 1)"));
    ASSERT_EQ(Banco->Valor(QStringLiteral("select imprime_empresa from orvel_pcp.parametro_numero_etiqueta"
                                          " where codigo_empresa = 1")),
              QStringLiteral("1"));
    CriaComImpressora();
    const QString comParametro = Leitura(1001, 50040, 10, 20600), semParametro = Leitura(1002, 55040, 8, 25600),
                  semValidade = Leitura(1003, 50041, 6, 25800), seguinte = Leitura(1001, 50042, 10, 20600);
    Leituras({comParametro, semParametro, semValidade, seguinte});
    EXPECT_EQ(Registros(),
              (QStringList{Registro({"5", "50040", comParametro, QStringLiteral("Gerado Lote Entrada"), "105"}),
                           Registro({"5", "55040", semParametro, QStringLiteral("Gerado Lote Entrada"), "105"}),
                           Registro({"5", "50041", semValidade,
                                     ERROR_9999 + QStringLiteral("-O produto 1003 não tem validade: nem o item da ordem"
                                                                 " de produção 105 nem o produto têm dias de validade."),
                                     "105"}),
                           Registro({"5", "50042", seguinte, QStringLiteral("Gerado Lote Entrada"), "105"})}));
    // lot parameter | warehouse | box number, of each stock entry
    EXPECT_EQ(Banco->Linhas(QStringLiteral(
                  "select concat_ws('|', coalesce(nullif(id_parametro_lote, 0)::text, 'nenhum'), codigo_almoxarifado,"
                  " coalesce(nullif(numero_caixa, ''), 'sem número')) from orvel_pcp.lote_entrada order by id_lote_entrada")),
              (QStringList{QStringLiteral("1|7|sem número"), QStringLiteral("nenhum|8|sem número"),
                           QStringLiteral("1|7|sem número")}));
    EXPECT_FALSE(Estacao->erroThread);
    EXPECT_FALSE(Motor->TerminoSolicitado());
}

TEST_F(CaminhoCaixa, FalhaNoLoteDesfazACaixaEGravaALinhaDaFalha) {
    // The lot of the box cannot be written: the box's transaction is rolled back, its row recorded.
    Banco->Executa(QStringLiteral(
        "alter table orvel_pcp.lote_separacao add constraint ck_teste_sem_lotes check (peso_produzido < 0);"
        "update orvel_pec.destino_abate set utiliza_coleta_lote = 0 where id_destino_abate = 2"));
    const QString caixa = Leitura(1002, 55001, 8, 25600);
    CriaComImpressora();
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ssServerAutomatizacao, caixa);
    ASSERT_TRUE(Termina(10000));
    const QStringList registros = Registros();
    ASSERT_EQ(registros.size(), 1);
    EXPECT_TRUE(registros[0].startsWith(Registro({"5", "55001", caixa, ERROR_9999 + QLatin1Char('-')})))
        << registros[0].toStdString();
    EXPECT_TRUE(registros[0].endsWith(QLatin1String("|105"))) << registros[0].toStdString();
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_separacao")), QStringLiteral("0"));
    EXPECT_EQ(Banco->Valor(QStringLiteral("select coalesce(id_lote_separacao::text, 'null') from orvel_pcp.pre_etiqueta"
                                          " where id_pre_etiqueta = 55001")),
              QStringLiteral("null"));
    EXPECT_TRUE(Estacao->erroThread);
}

} // namespace

// A box whose label does not read back as what was registered is not stock: its transaction rolls
// back (no stock entry, no label owed), its refusal row names the check and what the label carried,
// and the box's label never reaches the printer (the line's error pre-label does). Each case
// changes the demo box label's statement so one value on it goes wrong; the label as the demo ships
// it passes, and its box is registered with the texts checked.
TEST_F(CaminhoCaixa, EtiquetaQueNaoConfereComORegistroRecusaACaixa) {
    const QString original = Banco->Valor(QStringLiteral("select sql from orvel_ven.layout_exp where id_layout_exp = 101"));
    const struct {
        const char* caso;
        QString de, para;
        const char* verificacao; // in the refusal's text; null: the box is registered
    } casos[] = {
        {"peso 1 g acima do registrado", QStringLiteral("round(CAST(:PESO_LIQUIDO AS numeric) * 1000)"),
         QStringLiteral("round(CAST(:PESO_LIQUIDO AS numeric) * 1000) + 1"), "peso"},
        {"validade antes da produção", QStringLiteral("to_char(CAST(:DATA_VALIDADE AS timestamp), 'YYMMDD') VALIDADE_GS1"),
         QStringLiteral("to_char(CAST(:DATA_PRODUCAO AS timestamp) - interval '1 day', 'YYMMDD') VALIDADE_GS1"),
         "validade"},
        {"número de outra caixa", QStringLiteral("CAST(:NUMERO_CAIXA AS text) NUMERO_CAIXA"),
         QStringLiteral("CAST(:NUMERO_CAIXA AS text) || '1' NUMERO_CAIXA"), "número da caixa"},
        {"o layout como está", QString(), QString(), nullptr},
    };
    CriaComImpressora();
    Motor->Inicia();
    int preEtiqueta = 50020;
    std::uint64_t lidas = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ++preEtiqueta;
        ASSERT_FALSE(c.para.isEmpty() == (c.verificacao != nullptr));
        QString sql = original;
        if (!c.de.isEmpty()) {
            ASSERT_TRUE(sql.contains(c.de));
            sql.replace(c.de, c.para);
        }
        TQuery q;
        q.SQL << QStringLiteral("update orvel_ven.layout_exp set sql = :sql where id_layout_exp = 101");
        q.ParamByName(QStringLiteral("sql")).SetAsString(sql);
        q.ExecSQL();
        const int trabalhos = Impressora->Trabalhos().size();
        const QString entradasAntes = Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada"));
        EsperaCiclo(++lidas);
        Estacao->caixas->Escreve(TCaixa::ssServerAutomatizacao, Leitura(1001, preEtiqueta, 10, 20600));
        EsperaCiclo(lidas + 1);
        const QString pre = QString::number(preEtiqueta);
        const QString linha = Banco->Valor(QStringLiteral("select coalesce(mensagem_erro, 'registrada') from orvel_pcp.producao_automatica"
                                                          " where id_pre_etiqueta = %1 order by id_producao_automatica desc limit 1").arg(pre));
        const int entradas = Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")).toInt() - entradasAntes.toInt();
        const QList<QByteArray> impressas = Impressora->AguardaTrabalhos(trabalhos + 1);
        ASSERT_EQ(impressas.size(), trabalhos + 1);
        if (c.verificacao) {
            EXPECT_TRUE(linha.startsWith(ERROR_9992)) << linha.toStdString();
            EXPECT_TRUE(linha.contains(QString::fromUtf8(c.verificacao))) << linha.toStdString();
            EXPECT_EQ(entradas, 0);
            EXPECT_TRUE(impressas.last().contains("CAIXA RECUSADA")) << impressas.last().toStdString();
        } else {
            EXPECT_EQ(linha, QStringLiteral("Gerado Lote Entrada"));
            EXPECT_EQ(entradas, 1);
            const QString numero = Banco->Valor(QStringLiteral("select numero_caixa from orvel_pcp.lote_entrada"
                                                               " order by id_lote_entrada desc limit 1"));
            EXPECT_TRUE(impressas.last().contains(numero.toLatin1())) << impressas.last().toStdString();
        }
        EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.etiqueta_pendente")), QStringLiteral("0"));
    }
    EXPECT_FALSE(Estacao->erroThread);
}

// A controller that waits for the answer hears "400" when the check refuses the box.
TEST_F(CaminhoCaixaTorfresma, EtiquetaReprovadaResponde400) {
    Banco->Executa(QStringLiteral("update orvel_ven.layout_exp set sql = replace(sql, 'round(CAST(:PESO_LIQUIDO AS numeric) * 1000)',"
                                  " 'round(CAST(:PESO_LIQUIDO AS numeric) * 1000) + 1') where id_layout_exp = 101"));
    CriaComImpressora();
    Motor->Inicia();
    Controlador({Leitura(1002, 20003, 8, 25600)});
    const QByteArray esperado = BytesWindows1252(QStringLiteral("400: ") + ERROR_9992);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recebido().size() > esperado.size(); }, 10000)) << Simulador.Saida().toStdString();
    EXPECT_TRUE(Recebido().startsWith(esperado)) << Recebido().toStdString();
    EXPECT_EQ(Banco->Valor(QStringLiteral("select count(*) from orvel_pcp.lote_entrada")), QStringLiteral("0"));
}

// A station whose check is turned off prints the same wrong label and registers its box, as before
// the check existed.
TEST_F(CaminhoCaixa, VerificacaoDesligadaImprimeEtiquetaSemConferir) {
    Banco->Executa(QStringLiteral("update orvel_ven.layout_exp set sql = replace(sql, 'round(CAST(:PESO_LIQUIDO AS numeric) * 1000)',"
                                  " 'round(CAST(:PESO_LIQUIDO AS numeric) * 1000) + 1') where id_layout_exp = 101;"
                                  "update orvel_pcp.parametro_balanca set verifica_etiqueta = 0"));
    CriaComImpressora();
    Leituras({Leitura(1001, 50021, 10, 20600)});
    EXPECT_EQ(Registros(), QStringList{Registro({"5", "50021", Leitura(1001, 50021, 10, 20600), QStringLiteral("Gerado Lote Entrada"), "105"})});
    const QList<QByteArray> etiquetas = Impressora->AguardaTrabalhos(1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains("(3103)020001")) << etiquetas[0].toStdString();
}

// The error pre-label is read back too (its bar code, the label's bounds; it carries no box to
// compare): one that would print its bar code off the label is not printed, and the refusal's row
// stands as always.
TEST_F(CaminhoCaixa, EtiquetaDeErroReprovadaNaoEImpressa) {
    Banco->Executa(QStringLiteral("update orvel_ven.layout_exp set layout_etiqueta = replace(layout_etiqueta,"
                                  " '^FO40,400^BY3', '^FO700,400^BY3') where id_layout_exp = 103"));
    CriaComImpressora();
    // Two light boxes of line 5, which prints error pre-labels: the first with the broken layout,
    // the second once it is mended.
    const QString leve = Leitura(1001, 50004, 10, 15500), outraLeve = Leitura(1001, 50006, 10, 15500);
    Motor->Inicia();
    EsperaCiclo(1);
    Estacao->caixas->Escreve(TCaixa::ssServerAutomatizacao, leve);
    EsperaCiclo(2);
    EXPECT_EQ(Registros(), QStringList{Registro({"5", "50004", leve, ERROR_0008, "105"})});
    // The label job is waited for within the box's cycle: a label sent would be there by now.
    EXPECT_TRUE(Impressora->Trabalhos().isEmpty());
    Banco->Executa(QStringLiteral("update orvel_ven.layout_exp set layout_etiqueta = replace(layout_etiqueta,"
                                  " '^FO700,400^BY3', '^FO40,400^BY3') where id_layout_exp = 103"));
    Estacao->caixas->Escreve(TCaixa::ssServerAutomatizacao, outraLeve);
    EsperaCiclo(3);
    const QList<QByteArray> etiquetas = Impressora->AguardaTrabalhos(1);
    ASSERT_EQ(etiquetas.size(), 1);
    EXPECT_TRUE(etiquetas[0].contains("CAIXA RECUSADA"));
}
