// The reader thread against a fresh demo plant: what reaches the seam, the rows refusals and
// failures leave, the answers a controller receives, and how a run ends. The station is a small
// widget-free IEstacao; equipment text arrives through the real mailboxes (serial kinds) or from
// the controller simulator over TCP.
#include "MotorDeTeste.h"

#include "Excecoes.h"
#include "LeituraEquipamento.h"
#include "Query.h"

#include "../tools/ProcessoSimulador.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace {

// ----- serial reader and scale ------------------------------------------------------------------

class MotorSerial : public MotorLeitura {
protected:
    void SetUp() override {
        MotorLeitura::SetUp();
        // A short weighing window keeps the test quick; the rule is the same at 7 s.
        Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set timeout_pesagem = 400 where id_linha_producao = 5"));
        Cria(5, QString());
    }
    // Hands the weighing window one scale frame and waits until the window took it: the mailbox keeps
    // only the latest text, so a frame written before the previous one was taken would replace it.
    bool EntregaQuadro(const QString& quadro) {
        Estacao->caixas->Escreve(TCaixa::ComPortBalanca, quadro);
        return QTest::qWaitFor([&] { return Estacao->caixas->Le(TCaixa::ComPortBalanca).isEmpty(); }, 5000);
    }
};

TEST_F(MotorSerial, LeituraBoaComPesoChegaAoPontoDeProcessamentoComOUltimoPeso) {
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    // Two packets during the window: the weight kept is the last one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->PesagemAtiva(); }, 5000));
    Estacao->caixas->Escreve(TCaixa::ComPortBalanca, QStringLiteral("S 011111"));
    Estacao->caixas->Escreve(TCaixa::ComPortBalanca, QStringLiteral("S 012345"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty(); }, 5000));
    EXPECT_EQ(Motor->CaixasRecebidas(), QStringList{QStringLiteral("0000010010000001005R1010%12345g")});
    EXPECT_TRUE(Linhas().isEmpty());
}

TEST_F(MotorSerial, SemPacoteDaBalancaNaJanelaErro0002DepoisDaJanela) {
    Motor->Inicia();
    EsperaCiclo();
    QElapsedTimer relogio;
    relogio.start();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Linhas().isEmpty(); }, 5000));
    EXPECT_GE(relogio.elapsed(), 400);
    // The pre-label id is validation's to set: a box refused while reading has none on its row.
    EXPECT_EQ(Linhas(), QStringList{Linha({"5", "null", "0000010010000001005R1010%", ERROR_0002})});
    EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty());
}

// A box is weighed only by frames that arrive inside its window. The last frame of a scale that then
// fell silent (or was unplugged) is no weight for the next box, however recent.
TEST_F(MotorSerial, QuadroDeAntesDaJanelaNaoPesaACaixa) {
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortBalanca, QStringLiteral("S 025400"));
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Linhas().isEmpty() || !Motor->CaixasRecebidas().isEmpty(); }, 5000));
    EXPECT_EQ(Linhas(), QStringList{Linha({"5", "null", "0000010010000001005R1010%", ERROR_0002})});
    EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty()) << Motor->CaixasRecebidas().join('\n').toStdString();
}

// A frame the parser cannot read shows the previous weight; inside the next box's window that is the
// previous box's weight, which was never on the scale for this box.
TEST_F(MotorSerial, QuadroIlegivelNaJanelaNaoRepeteOPesoDaCaixaAnterior) {
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->PesagemAtiva(); }, 5000));
    Estacao->caixas->Escreve(TCaixa::ComPortBalanca, QStringLiteral("S 012345"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty(); }, 5000));
    EXPECT_EQ(Motor->CaixasRecebidas(), QStringList{QStringLiteral("0000010010000001005R1010%12345g")});

    EsperaCiclo(2);
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001006R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->PesagemAtiva(); }, 5000));
    Estacao->caixas->Escreve(TCaixa::ComPortBalanca, QStringLiteral("S 0X2345"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Linhas().isEmpty() || Motor->CaixasRecebidas().size() > 1; }, 5000));
    EXPECT_EQ(Linhas(), QStringList{Linha({"5", "null", "0000010010000001006R1010%", ERROR_0002})});
    EXPECT_EQ(Motor->CaixasRecebidas().size(), 1) << Motor->CaixasRecebidas().join('\n').toStdString();
}

// The demo scale sends its stability character ("S" settled, "M" moving): a window whose frames all
// show the platform moving weighs nothing and the box is refused as not weighed; a box takes the
// last settled frame of its window, not a moving one that came after it.
TEST_F(MotorSerial, SoQuadrosEmMovimentoRecusamEOUltimoEstavelPesaACaixa) {
    // Frames are written one by one inside the window; a longer window leaves room for a slow machine.
    Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set timeout_pesagem = 2000 where id_linha_producao = 5"));
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->PesagemAtiva(); }, 5000));
    ASSERT_TRUE(EntregaQuadro(QStringLiteral("M 022900")));
    ASSERT_TRUE(EntregaQuadro(QStringLiteral("M 021000")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Linhas().isEmpty(); }, 10000));
    EXPECT_EQ(Linhas(), QStringList{Linha({"5", "null", "0000010010000001005R1010%", ERROR_0002})});
    EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty()) << Motor->CaixasRecebidas().join('\n').toStdString();

    EsperaCiclo(2);
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001006R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->PesagemAtiva(); }, 5000));
    ASSERT_TRUE(EntregaQuadro(QStringLiteral("S 020400")));
    ASSERT_TRUE(EntregaQuadro(QStringLiteral("M 022900")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty(); }, 10000));
    EXPECT_EQ(Motor->CaixasRecebidas(), QStringList{QStringLiteral("0000010010000001006R1010%20400g")});
    EXPECT_EQ(Linhas().size(), 1);
}

// The station says its scale reports no stability: every frame counts as it comes, moving or not,
// and the box takes the window's last one.
TEST_F(MotorSerial, BalancaSemEstabilidadePesaComOUltimoQuadro) {
    Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set timeout_pesagem = 2000 where id_linha_producao = 5;"
                                  "update orvel_pcp.parametro_balanca_item set balanca_sem_estabilidade = 1"));
    // The station's settings are read when its engine is built.
    Motor.reset();
    Cria(5, QString());
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->PesagemAtiva(); }, 5000));
    ASSERT_TRUE(EntregaQuadro(QStringLiteral("S 020400")));
    ASSERT_TRUE(EntregaQuadro(QStringLiteral("M 022900")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty() || !Linhas().isEmpty(); }, 10000));
    EXPECT_EQ(Motor->CaixasRecebidas(), QStringList{QStringLiteral("0000010010000001005R1010%22900g")});
    EXPECT_TRUE(Linhas().isEmpty());
}

TEST_F(MotorSerial, RecusasDaLeituraSerialGravamUmaLinhaCada) {
    struct Caso {
        QString leitura;
        QString linhaEsperada;
    } casos[] = {
        // 24 and 26 characters: the row keeps the all-zeros reading and the text received
        {QStringLiteral("000001001000000100R1010%"),
         Linha({"5", "null", LeituraZerada, ERROR_0019 + ": 000001001000000100R1010%"})},
        {QStringLiteral("0000010010000001005R1010%X"),
         Linha({"5", "null", LeituraZerada, ERROR_0019 + ": 0000010010000001005R1010%X"})},
        {QStringLiteral("0000010010000000000R1010%"), Linha({"5", "null", "0000010010000000000R1010%", ERROR_0001})},
        // no such pre-label: no pre-label on the row
        {QStringLiteral("0000010010000009999R1010%"), Linha({"5", "null", "0000010010000009999R1010%", ERROR_0004})},
    };
    QStringList esperadas;
    Motor->Inicia();
    for (const Caso& c : casos) {
        EsperaCiclo(std::uint64_t(esperadas.size()) + 1);
        esperadas << c.linhaEsperada;
        Estacao->caixas->Escreve(TCaixa::ComPortLeitor, c.leitura);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Linhas().size() == esperadas.size(); }, 5000)) << c.leitura.toStdString();
    }
    EXPECT_EQ(Linhas(), esperadas);
}

// A packet far longer than a reading: its refusal's row keeps the whole text, and the station goes on.
TEST_F(MotorSerial, LeituraMuitoLongaGravadaInteiraEAEstacaoContinua) {
    const QString longa = QString(3990, QLatin1Char('7'));
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, longa);
    EsperaCiclo(2);
    EXPECT_EQ(Linhas(), QStringList{Linha({"5", "null", LeituraZerada, ERROR_0019 + QStringLiteral(": ") + longa})});
    EXPECT_FALSE(Estacao->erroThread);
}

TEST_F(MotorSerial, LinhaInativaErro0014NaLinhaDaPreEtiqueta) {
    Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set ativa = 0 where id_linha_producao = 4"));
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000020010000001004R1012%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Linhas().isEmpty(); }, 5000));
    // Refused while reading, before validation takes the pre-label id from the reading: no id.
    EXPECT_EQ(Linhas(), QStringList{Linha({"4", "null", "0000020010000001004R1012%", ERROR_0014})});
}

TEST_F(MotorSerial, PararDuranteAEsperaTerminaSemGravarEFechaOsDispositivos) {
    Motor->Inicia();
    EsperaCiclo();
    Motor->DesconectarThread();
    Motor->Terminate();
    ASSERT_TRUE(Termina(2000));
    EXPECT_TRUE(Linhas().isEmpty());
    EXPECT_FALSE(Estacao->erroThread);
    const QStringList monitor = Estacao->Monitor();
    EXPECT_TRUE(monitor.contains(QStringLiteral("Finally do execute \"LiberaQuerys\"")));
    EXPECT_TRUE(monitor.contains(QStringLiteral("Finally do execute \"Terminate\"")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Estacao->terminos == 1; }, 1000));
}

// A stop while a box is weighed ends the window at once; the operator's stop is no scale fault:
// the box is not refused (no row, no error label) and is a box like any other when read again.
TEST_F(MotorSerial, PararDurantePesagemNaoRecusaACaixa) {
    Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set timeout_pesagem = 60000 where id_linha_producao = 5"));
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->PesagemAtiva(); }, 5000));
    Estacao->caixas->Escreve(TCaixa::ComPortBalanca, QStringLiteral("S 012345"));
    Motor->DesconectarThread();
    Motor->Terminate();
    ASSERT_TRUE(Termina(5000));
    EXPECT_EQ(Linhas(), QStringList());
    EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty());
    EXPECT_FALSE(Estacao->erroThread);
}

TEST_F(MotorSerial, ExcecaoNoCicloGravaErro9999ETerminaAThread) {
    // The failure comes after validation has read the pre-label id: the row carries it.
    Motor->ProcessaCaixa = [](TThreadLeitura& m) {
        m.Caixa.FNumeroCaixa = m.Caixa.FRetorno.mid(9, 10);
        throw Exception(QStringLiteral("falha simulada"));
    };
    // The restart flag follows the window's "restart automatically" box.
    Estacao->reiniciaAutomaticamente = true;
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->PesagemAtiva(); }, 5000));
    Estacao->caixas->Escreve(TCaixa::ComPortBalanca, QStringLiteral("S 012345"));
    ASSERT_TRUE(Termina());
    EXPECT_TRUE(Estacao->erroThread);
    EXPECT_TRUE(Estacao->reiniciaThread);
    EXPECT_EQ(Linhas(), QStringList{Linha({"5", "1005", "0000010010000001005R1010%12345g",
                                           ERROR_9999 + QStringLiteral("-falha simulada")})});
}

TEST_F(MotorLeitura, EstacaoSemBalancaRecusaAConstrucao) {
    Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca_item set padrao = 0"));
    Estacao->linha = ::Linha(5, QString());
    EXPECT_THROW(std::make_shared<TThreadLeitura>(Estacao), EAbort);
    ASSERT_FALSE(Mensagens.Mensagens().isEmpty());
    EXPECT_EQ(Mensagens.Mensagens().last().Texto,
              QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
}

// A network scale item without an ip port is keyed by its ip alone: it is still the station's scale.
TEST_F(MotorLeitura, BalancaDeRedeSemPortaIpContinuaParametrizada) {
    Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca_item set porta = null, comunicacao = 'I', "
                                  "ip = '127.0.0.1', ip_porta = null"));
    Estacao->linha = ::Linha(5, QString());
    EXPECT_NO_THROW(Motor = std::make_shared<TThreadLeitura>(Estacao));
    for (const TMensagem& m : Mensagens.Mensagens())
        EXPECT_FALSE(m.Texto.startsWith(QStringLiteral("ATENÇÃO! Não existem balanças"))) << m.Texto.toStdString();
    Motor.reset(); // never started
}

// A station whose scale is on the network: the weight comes from the scale's TCP frames.
TEST_F(MotorLeitura, BalancaTcpPesaACaixa) {
    ProcessoSimulador balanca;
    balanca.Inicia(QStringLiteral(ORVEL_SIM_BALANCA_TCP),
                   {"--porta-tcp", "0", "--pesos", "25400", "--intervalo", "50"});
    const quint16 porta = balanca.EsperaPorta();
    ASSERT_NE(porta, 0) << balanca.Erro().toStdString();
    Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca_item set comunicacao = 'I', ip = '127.0.0.1', "
                                  "ip_porta = %1")
                       .arg(porta));
    Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set timeout_pesagem = 400 where id_linha_producao = 5"));
    Cria(5, QString());
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty() || !Linhas().isEmpty(); }, 5000));
    EXPECT_EQ(Motor->CaixasRecebidas(), QStringList{QStringLiteral("0000010010000001005R1010%25400g")});
    EXPECT_TRUE(Linhas().isEmpty()) << Linhas().join(QLatin1Char('\n')).toStdString();

    // The plant overview sees the scale weighing.
    const QString publicado = QStringLiteral("select estado_balanca from orvel_pcp.estado_estacao");
    const QString avisos = QStringLiteral("select count(*) from orvel_pcp.aviso_estacao where tipo = 'estado'");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Banco->Valor(publicado) == QStringLiteral("conectada"); }, 5000))
        << Banco->Valor(publicado).toStdString();
    const int avisosAntes = Banco->Valor(avisos).toInt();

    // The scale goes away during the run: the operator is told, with the scale's address.
    balanca.Encerra();
    const QString inicio = QStringLiteral("Erro de comunicação com a balança");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto m = Mensagens.Mensagens();
            return std::any_of(m.begin(), m.end(), [&](const TMensagem& x) { return x.Texto.startsWith(inicio); });
        },
        5000));
    const QString texto = Mensagens.Textos().filter(inicio).first();
    EXPECT_TRUE(texto.startsWith(inicio + QStringLiteral(" 127.0.0.1:%1: ").arg(porta))) << texto.toStdString();
    // ...and the overview sees it gone, announced at once rather than at the next heartbeat (10 s).
    const QString erro = QStringLiteral("erro: 127.0.0.1:%1: ").arg(porta);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Banco->Valor(publicado).startsWith(erro); }, 5000))
        << Banco->Valor(publicado).toStdString();
    EXPECT_GT(Banco->Valor(avisos).toInt(), avisosAntes);
}

// A network scale that refuses the connection: the operator's messages name the address the
// station dialled, never port 0.
TEST_F(MotorLeitura, BalancaTcpRecusadaNomeiaOEnderecoDaBalanca) {
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
    const quint16 porta = livre.serverPort();
    livre.close();
    Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca_item set comunicacao = 'I', ip = '127.0.0.1', "
                                  "ip_porta = %1")
                       .arg(porta));
    Cria(5, QString());
    const QString inicio = QStringLiteral("Erro de comunicação com a balança");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Mensagens.Textos().filter(inicio).isEmpty(); }, 5000))
        << Mensagens.Textos().join('\n').toStdString();
    const QString texto = Mensagens.Textos().filter(inicio).first();
    EXPECT_TRUE(texto.startsWith(inicio + QStringLiteral(" 127.0.0.1:%1: ").arg(porta))) << texto.toStdString();
    Motor.reset(); // never started
}

// "TODAS" stands for all of the user's lines: the first supplier, in the order Aplipack, Torfresma,
// WR Automação, that has an active automated line picks the equipment and its address.
TEST_F(MotorLeitura, LinhaTodasUsaOPrimeiroFornecedorComLinha) {
    QTcpServer aplipack, livre;
    ASSERT_TRUE(aplipack.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
    const quint16 portaTorfresma = livre.serverPort();
    livre.close();
    const auto linhaDe = [](int id, const QString& fornecedor, quint16 porta) {
        TRegistro r = ::Linha(id, fornecedor);
        r.Define(QStringLiteral("HOST_AUTOMATIZACAO"), QStringLiteral("127.0.0.1"));
        r.Define(QStringLiteral("PORT_AUTOMATIZACAO"), porta);
        return r;
    };
    Estacao->linha = ::Linha(0, QString());
    Estacao->linha.Define(QStringLiteral("DESCRICAO"), QStringLiteral("TODAS"));
    Estacao->todasLinhas[EsteiraWRAutomacao] = linhaDe(3, EsteiraWRAutomacao, 1);
    Estacao->todasLinhas[EsteiraTorfresma] = linhaDe(2, EsteiraTorfresma, portaTorfresma);

    Motor = std::make_shared<TThreadLeitura>(Estacao);
    EXPECT_EQ(Motor->Esteira(), EsteiraTorfresma);
    QTcpSocket controlador;
    controlador.connectToHost(QHostAddress::LocalHost, portaTorfresma);
    EXPECT_TRUE(controlador.waitForConnected(2000)) << "the station listens on the Torfresma line's port";
    Motor.reset(); // never started

    Estacao->todasLinhas[EsteiraAplipack] = linhaDe(4, EsteiraAplipack, aplipack.serverPort());
    Motor = std::make_shared<TThreadLeitura>(Estacao);
    EXPECT_EQ(Motor->Esteira(), EsteiraAplipack);
    EXPECT_TRUE(aplipack.hasPendingConnections() || aplipack.waitForNewConnection(2000))
        << "the station connects to the Aplipack line's address";
    Motor.reset();
}

// ----- "Torfresma": the controller connects to the station ---------------------------------------

class MotorTorfresma : public MotorControladorCliente {
protected:
    MotorTorfresma() : MotorControladorCliente(2, QStringLiteral(ORVEL_SIM_TORFRESMA)) {}
};

TEST_F(MotorTorfresma, LeituraRepetidaUmaVezErroGravadoERespondido400) {
    Cria(2, EsteiraTorfresma);
    Motor->Inicia();
    Controlador({Leitura1002, Leitura1002, QStringLiteral("ERRO1"), Leitura1003});
    ASSERT_TRUE(Simulador.EsperaSaida("fim do roteiro", 10000)) << Simulador.Saida().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->CaixasRecebidas().size() == 2; }, 5000));
    // The repeated text is processed once.
    EXPECT_EQ(Motor->CaixasRecebidas(), (QStringList{Leitura1002, Leitura1003}));
    EXPECT_EQ(Linhas(), QStringList{Linha({"2", "null", "ERRO1", ERROR_0024})});
    const QByteArray esperado = BytesWindows1252(QStringLiteral("400: ") + ERROR_0024);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Recebido() == esperado; }, 5000)) << Recebido().toStdString();
}

// A controller text far longer than a reading: refused once, its row keeps the first 256 bytes and
// the mark of the cut, the controller is answered "400: ..." and the next box is read.
TEST_F(MotorTorfresma, TextoMuitoLongoGravadoCortadoERespondido400) {
    Cria(2, EsteiraTorfresma);
    Motor->Inicia();
    const QString longo = QStringLiteral("ERRO1").repeated(1000);
    Controlador({longo, Leitura1002});
    ASSERT_TRUE(Simulador.EsperaSaida("fim do roteiro", 10000)) << Simulador.Saida().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty(); }, 5000))
        << Linhas().join('\n').left(300).toStdString();
    EXPECT_EQ(Linhas(), QStringList{Linha({"2", "null", longo.left(256) + QStringLiteral("\u2026"), ERROR_0024})});
    const QByteArray esperado = BytesWindows1252(QStringLiteral("400: ") + ERROR_0024);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Recebido() == esperado; }, 5000)) << Recebido().left(300).toStdString();
    EXPECT_FALSE(Estacao->erroThread);
}

TEST_F(MotorTorfresma, ExcecaoResponde500GravaErro9999EParaAThread) {
    Cria(2, EsteiraTorfresma);
    Motor->ProcessaCaixa = [](TThreadLeitura&) { throw Exception(QStringLiteral("Conversão inválida")); };
    Motor->Inicia();
    Controlador({Leitura1002});
    ASSERT_TRUE(Termina(10000));
    EXPECT_TRUE(Estacao->erroThread);
    const QString texto = ERROR_9999 + QStringLiteral("-Conversão inválida");
    EXPECT_EQ(Linhas(), QStringList{Linha({"0", "null", Leitura1002, texto})});
    const QByteArray esperado = BytesWindows1252(QStringLiteral("500: ") + texto);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Recebido() == esperado; }, 5000)) << Recebido().toStdString();
}

// ----- the database user -----------------------------------------------------------------------

// A host session works as the plant's group role after SET ROLE orvel_user: the lines permitted to
// the login are still found, at set-up (the controller's port) and by the worker (the line check).
void TrabalhaComoOrvelUser() {
    TQuery q;
    q.SQL << QStringLiteral("set role orvel_user");
    q.ExecSQL();
}

TEST_F(MotorTorfresma, ComoOrvelUserEscutaNaPortaDaLinha) {
    TrabalhaComoOrvelUser();
    Cria(2, EsteiraTorfresma);
    Motor->Inicia();
    QTcpServer mesmaPorta;
    EXPECT_FALSE(mesmaPorta.listen(QHostAddress::Any, Porta)) << "the station does not listen on the line's port";
    EXPECT_TRUE(Mensagens.Textos().isEmpty()) << Mensagens.Textos().join('\n').toStdString();
}

TEST_F(MotorSerial, ComoOrvelUserAConexaoDoMotorAchaALinhaDaCaixa) {
    Motor.reset();
    TrabalhaComoOrvelUser();
    Cria(5, QString());
    Motor->Inicia();
    EsperaCiclo();
    Estacao->caixas->Escreve(TCaixa::ComPortLeitor, QStringLiteral("0000010010000001005R1010%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->PesagemAtiva(); }, 5000));
    Estacao->caixas->Escreve(TCaixa::ComPortBalanca, QStringLiteral("S 012345"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty() || !Linhas().isEmpty(); }, 5000));
    EXPECT_EQ(Motor->CaixasRecebidas(), QStringList{QStringLiteral("0000010010000001005R1010%12345g")});
    EXPECT_TRUE(Linhas().isEmpty()) << Linhas().join('\n').toStdString(); // no ERROR_0014
}

// The line's controller setting says where the station listens and whose connections it reads. A
// connection from another peer is closed at once and said so in the monitor; its reading never
// becomes a box. 127.0.0.2 stands for another computer: on the loopback, a controller that binds
// it connects from it.
TEST_F(MotorTorfresma, EscutaEOrigemConformeOControladorDaLinha) {
    struct Caso {
        const char* host;   // host_automatizacao, as SQL
        const char* origem; // the controller's own address; empty: the system's (127.0.0.1)
        bool aceita;
        bool todasInterfaces;
    } casos[] = {
        {"'127.0.0.1'", "", true, false},
        {"'127.0.0.2'", "", false, false},
        {"'127.0.0.2'", "127.0.0.2", true, false},
        {"'localhost'", "", true, false},
        {"null", "127.0.0.2", true, false},
        {"'*'", "127.0.0.2", true, true},
        {"'0.0.0.0'", "", true, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.host) + " <- " + c.origem);
        Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set host_automatizacao = %1"
                                      " where id_linha_producao = 2")
                           .arg(QLatin1String(c.host)));
        Cria(2, EsteiraTorfresma);
        Motor->Inicia();
        QTcpServer outroEndereco;
        EXPECT_EQ(outroEndereco.listen(QHostAddress(QStringLiteral("127.0.0.2")), Porta), !c.todasInterfaces)
            << "the station listens on every interface";
        outroEndereco.close();
        ProcessoSimulador controlador;
        QStringList args{"--servidor", QStringLiteral("127.0.0.1:%1").arg(Porta), "--intervalo", "150",
                         "--aguarda-resposta", "0", "--reconecta", "50", "--permanece", "-1", Leitura1002};
        if (*c.origem)
            args << "--origem" << QLatin1String(c.origem);
        controlador.Inicia(QStringLiteral(ORVEL_SIM_TORFRESMA), args);
        if (c.aceita) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return Motor->CaixasRecebidas() == QStringList{Leitura1002}; }, 10000))
                << controlador.Saida().toStdString();
            EXPECT_TRUE(Estacao->Monitor().filter(QStringLiteral("Conexão de ")).isEmpty());
        } else {
            const QString recusa = QStringLiteral("Conexão de 127.0.0.1:");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !Estacao->Monitor().filter(recusa).isEmpty(); }, 10000))
                << controlador.Saida().toStdString();
            EXPECT_TRUE(Estacao->Monitor().filter(recusa).first().endsWith(
                QStringLiteral(" recusada: o controlador da linha é 127.0.0.2.")));
            EXPECT_TRUE(controlador.EsperaSaida("sem conexão")) << controlador.Saida().toStdString();
            EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty());
        }
        EXPECT_TRUE(Linhas().isEmpty()) << Linhas().join('\n').toStdString();
        EXPECT_TRUE(Mensagens.Textos().isEmpty()) << Mensagens.Textos().join('\n').toStdString();
        Motor->DesconectarThread();
        Motor->Terminate();
        ASSERT_TRUE(Termina());
        Motor.reset();
        // A new window: the last text consumed is kept across starts of the same one.
        Estacao = std::make_shared<TEstacaoTeste>();
    }
}

TEST_F(MotorTorfresma, PararFechaOServidorDaEstacao) {
    Cria(2, EsteiraTorfresma);
    Motor->Inicia();
    Motor->DesconectarThread();
    Motor->Terminate();
    ASSERT_TRUE(Termina(2000));
    QTcpServer mesmaPorta;
    EXPECT_TRUE(mesmaPorta.listen(QHostAddress::Any, Porta)) << "the station still listens";
    EXPECT_TRUE(Linhas().isEmpty());
}

} // namespace
