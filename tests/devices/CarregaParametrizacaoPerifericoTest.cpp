// Loading the station's device parameters from the plant database.

#include "BancoDeTeste.h"
#include "Rotinas.h"

#include <gtest/gtest.h>

namespace {

// Seeds company 1 and scale model 10, with routine 'p', weight send form 1 and a weighing sequence
// starting at position 12 with length 2, for items to reference through id_balanca.
class CarregaParametrizacao : public TesteComBanco {
  protected:
    void SetUp() override {
        TesteComBanco::SetUp();
        // When the base setup failed or was skipped, Banco may be unusable, so nothing is
        // inserted.
        if (HasFatalFailure() || IsSkipped())
            return;
        Banco->Executa("insert into orvel_fis.empresa (codigo_empresa, razao_social) values (1, 'Empresa de teste')");
        Banco->Executa("insert into orvel_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso, "
                       "posicao_inicio_seq_pesagem, tamanho_seq_pesagem) values (10, 'Toledo X', 'p', 1, 12, 2)");
    }
    // A station row for ESTACAO-1, company 1; `colunas`/`valores` add or override columns.
    void estacao(const QString& colunas = {}, const QString& valores = {}) {
        // The station row always has id 5, which every item refers to.
        Banco->Executa("insert into orvel_pcp.parametro_balanca (id_parametro_balanca, estacao, codigo_empresa" +
                       (colunas.isEmpty() ? QString() : ", " + colunas) + ") values (5, 'ESTACAO-1', 1" +
                       (valores.isEmpty() ? QString() : ", " + valores) + ")");
    }
    // Items always belong to station 5; padrao 1 marks the default item.
    void item(int id, int padrao, const QString& colunas = {}, const QString& valores = {}) {
        Banco->Executa(QStringLiteral("insert into orvel_pcp.parametro_balanca_item (id_parametro_balanca_item, "
                                      "id_parametro_balanca, padrao%1) values (%2, 5, %3%4)")
                           .arg(colunas.isEmpty() ? QString() : ", " + colunas)
                           .arg(id)
                           .arg(padrao)
                           .arg(valores.isEmpty() ? QString() : ", " + valores));
    }
};

} // namespace

TEST_F(CarregaParametrizacao, SemEstacaoDevolveOsValoresIniciais) {
    estacao();
    // Another station name under company 1, and the right name under company 2, both find no row.
    for (const auto& [empresa, nome] : {std::pair{1, QString("OUTRA")}, std::pair{2, QString("ESTACAO-1")}}) {
        const auto p = CarregaParametrizacaoPeriferico(empresa, nome, 0);
        // With no row the record keeps its initial values: stabilisation flags 1, no parity, id 0.
        EXPECT_FALSE(p.Parametrizado);
        EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
        EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
        EXPECT_EQ(p.Paridade, ppNenhum);
        EXPECT_EQ(p.id_parametro_balanca.toDouble(), 0.0);
    }
}

// Outer joins: a station without items still gives its row; item values fall back to the station.
// Every NULL column reads as 0 / empty, not as the record's default.
TEST_F(CarregaParametrizacao, EstacaoSemItensENulos) {
    // The station names its own model, which stands in when no item names one.
    estacao("porta, bits_segundos, paridade, caracter_estab, balanca", "'com4', 4800, null, 'SX', 'Modelo da estação'");
    const auto p = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    ASSERT_TRUE(p.Parametrizado);
    // The port is upper-cased.
    EXPECT_EQ(p.PortaComunicacao, "COM4");
    EXPECT_EQ(p.BitsSegundos, 4800);
    // With no item model the routine type reads G.
    EXPECT_EQ(p.TipoRotinaBalanca, "G");
    EXPECT_EQ(p.Balanca, "MODELO DA ESTAÇÃO");
    EXPECT_EQ(p.TamanhoBuffer, 0);
    // Only the first character of 'SX' is kept.
    EXPECT_EQ(p.CaracterEstab, "S");
    EXPECT_EQ(p.Paridade, ppEspaco);     // NULL parity is not "none"
    EXPECT_EQ(p.ControleFluxo, cfNenhum);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);  // NULL on item and station
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 0);
    EXPECT_TRUE(p.balancaComunicacao.isEmpty());
    EXPECT_TRUE(p.balancaIP.isEmpty());
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 0.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 5.0);
    EXPECT_FALSE(p.BalancaSemEstabilidade); // no item to say it of
}

TEST_F(CarregaParametrizacao, MapeamentosDeParidadeEFluxo) {
    // The accent matters: 'ímpar' is odd but 'IMPAR' is space; 'Xon/Xoff' is not a known flow
    // control and reads as none, as does null.
    estacao("paridade_leitor, controle_fluxo_leitor, paridade_leitor_2, controle_fluxo_leitor_2, paridade_leitor_ph, "
            "controle_fluxo_leitor_ph, equip_clas_paridade, equip_clas_controle_fluxo",
            "'ímpar', 'hardware', 'IMPAR', 'Xon/Xoff', 'Marca', 'Software', 'par', null");
    // The default item's 'Nenhum' parity and flow control win over the station's.
    item(1, 1, "paridade, controle_fluxo", "'Nenhum', 'NENHUM'");
    const auto p = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    ASSERT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.Paridade, ppNenhum);
    EXPECT_EQ(p.ParidadeLeitor, ppImpar);
    EXPECT_EQ(p.ParidadeLeitor2, ppEspaco);
    EXPECT_EQ(p.ParidadeLeitorPH, ppMarca);
    EXPECT_EQ(p.EquipClasParidade, ppPar);
    EXPECT_EQ(p.ControleFluxo, cfNenhum);
    EXPECT_EQ(p.ControleFluxoLeitor, cfHardware);
    EXPECT_EQ(p.ControleFluxoLeitor2, cfNenhum);
    EXPECT_EQ(p.ControleFluxoLeitorPH, cfSoftware);
    EXPECT_EQ(p.EquipClasControleFluxo, cfNenhum);
}

// Item over station, model as fallback of the sequence settings; conversions of the stop bits.
TEST_F(CarregaParametrizacao, ItemPadraoSobreAEstacao) {
    // The station gives the stop bits, the reader's settings, the weight tolerance 3.4 and sleep
    // 50, which becomes TempoEspera.
    estacao("bits_parada, bits_parada_leitor, equip_clas_bits_parada, variacao_verificacao_peso, sleep, porta_leitor",
            "2, 1.5, 1.5, 3.4, 50, 'com2'");
    item(1, 0, "porta, comunicacao", "'COM8', 'S'");
    // Item 2 is the default (padrao 1), so its values win over item 1 and the station; its null
    // forma_envio_peso falls back to model 10's value 1.
    item(2, 1, "id_balanca, porta, bits_parada, comunicacao, ip, ip_porta, detectar_porta_serial, tamanho_buffer, "
               "protocolo_captura_peso, utiliza_estabilizacao_balanca, forma_envio_peso",
         "10, 'com3', 1.5, 'I', '10.0.0.9', 40001, 1, 18, 1, 0, null");
    const auto p = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0);
    ASSERT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.PortaComunicacao, "COM3");
    EXPECT_EQ(p.PortaComunicacaoLeitor, "COM2");
    EXPECT_EQ(p.BitsParada, 1.5);
    EXPECT_EQ(p.BitsParadaLeitor, 1.5);
    // The equipment's 1.5 stop bits become a whole number; which one is not fixed here.
    EXPECT_EQ(p.EquipClasBitsParada, std::round(p.EquipClasBitsParada)); // whole number
    EXPECT_NE(p.EquipClasBitsParada, 1.5);
    // The tolerance 3.4 is cut to 3.0.
    EXPECT_EQ(p.VariacaoVerificacaoPeso, 3.0);
    EXPECT_EQ(p.TempoEspera, 50);
    EXPECT_EQ(p.Balanca, "TOLEDO X");
    EXPECT_EQ(p.TipoRotinaBalanca, "P");
    EXPECT_EQ(p.FormaEnvioPeso, 1); // from the model
    EXPECT_EQ(p.PosicaoInicioIndicadorPesagem, 12);
    EXPECT_EQ(p.TamanhoIndicadorPesagem, 2);
    EXPECT_EQ(p.balancaComunicacao, "I");
    EXPECT_EQ(p.balancaIP, "10.0.0.9");
    // The cast to 16 bits unsigned keeps 40001, above the signed 16-bit range, comparable whatever
    // the field's signedness.
    EXPECT_EQ(static_cast<std::uint16_t>(p.balancaIpPorta), 40001);
    EXPECT_EQ(p.detectar_porta_serial, 1);
    EXPECT_EQ(p.TamanhoBuffer, 18);
    // Both protocol fields read 1 from protocolo_captura_peso.
    EXPECT_EQ(p.protocoloBalancaPrix, 1);
    EXPECT_EQ(p.protocoloCapturaPeso, 1);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 2.0);
}

TEST_F(CarregaParametrizacao, ItemEscolhido) {
    estacao("porta", "'COM1'");
    item(1, 1, "porta", "'COM3'");
    item(2, 0, "porta", "'COM6'");
    item(3, 0, "bits_segundos", "19200");
    struct Caso {
        int item;
        QString porta;
        int baud;
    } casos[] = {{0, "COM3", 0}, {1, "COM3", 0}, {2, "COM6", 0}, {3, "COM1", 19200}};
    for (const auto& c : casos) {
        const auto p = CarregaParametrizacaoPeriferico(1, "ESTACAO-1", c.item);
        ASSERT_TRUE(p.Parametrizado) << c.item;
        EXPECT_EQ(p.PortaComunicacao, c.porta) << c.item;
        EXPECT_EQ(p.BitsSegundos, c.baud) << c.item;
    }
    // An item id that does not exist loses the whole parametrization, not just the item values.
    EXPECT_FALSE(CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 99).Parametrizado);
}

// Whether the scale reports no stability is the item's: the default item's value, 0 for an item
// that does not say.
TEST_F(CarregaParametrizacao, BalancaSemEstabilidadeDoItem) {
    estacao();
    // Only the default item says the scale lacks stability; item 2 leaves the column unset.
    item(1, 1, "balanca_sem_estabilidade", "1");
    item(2, 0);
    EXPECT_TRUE(CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 0).BalancaSemEstabilidade);
    EXPECT_TRUE(CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 1).BalancaSemEstabilidade);
    EXPECT_FALSE(CarregaParametrizacaoPeriferico(1, "ESTACAO-1", 2).BalancaSemEstabilidade);
}
