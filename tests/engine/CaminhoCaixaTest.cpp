// The whole road of a box in the running engine: readings from a line controller ("WR Automação",
// line 3) go through validation, the lot step and registration; each leaves its row.
#include "MotorDeTeste.h"

#include "CaixaDeTeste.h"
#include "LeituraEquipamento.h"

namespace {

class CaminhoCaixa : public MotorControladorCliente {
protected:
    CaminhoCaixa() : MotorControladorCliente(3, QStringLiteral(ORVEL_SIM_WR)) {}
    void SetUp() override {
        MotorControladorCliente::SetUp();
        Banco->Executa(QStringLiteral(
            "update orvel_pcp.parametros set hora_inicio_dia = date '2000-01-01' where codigo_empresa = 1;"
            "update orvel_pcp.tabela_pcp set data_programacao = current_date where data_programacao is not null"));
        Cria(3, EsteiraWRAutomacao);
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
};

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
}

TEST_F(CaminhoCaixa, FalhaNoLoteDesfazACaixaEGravaALinhaDaFalha) {
    // The lot of the box cannot be written: the box's transaction is rolled back, its row recorded.
    Banco->Executa(QStringLiteral(
        "alter table orvel_pcp.lote_separacao add constraint ck_teste_sem_lotes check (peso_produzido < 0);"
        "update orvel_pec.destino_abate set utiliza_coleta_lote = 0 where id_destino_abate = 2"));
    const QString caixa = Leitura(1002, 55001, 8, 25600);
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
