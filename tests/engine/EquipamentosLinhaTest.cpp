// The reader thread against the line simulators that are not serial: the "WR Automação" controller
// (a client of the station's server), the "Aplipack" server (the station connects to it) and the
// "Asuan" PLC reached through libWTClient. Each test checks what reaches the seam, the rows the
// refusals leave and what the equipment itself receives.
#include "MotorDeTeste.h"

#include "Excecoes.h"
#include "LeituraEquipamento.h"

#include "../tools/ProcessoSimulador.h"

#include <QFile>
#include <QTcpServer>

namespace {

QString Campos(std::initializer_list<QString> campos) { return QStringList(campos).join(QLatin1Char('|')); }

QByteArray ConteudoArquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ----- "WR Automação": the controller connects to the station -------------------------------------

class MotorWR : public MotorControladorCliente {
protected:
    MotorWR() : MotorControladorCliente(3, QStringLiteral(ORVEL_SIM_WR)) {}
};

TEST_F(MotorWR, LeituraChegaNoReadGravaUmaLinhaSemResposta400) {
    Cria(3, EsteiraWRAutomacao);
    // The seam keeps the good readings and fails on the last box, whose "500: ..." answer is then the
    // only thing the controller may have received: a "400: ..." for NO READ would come before it.
    QMutex mutex;
    QStringList recebidas;
    Motor->ProcessaCaixa = [&](TThreadLeitura& m) {
        if (m.Caixa.FRetorno == Leitura1003)
            throw Exception(QStringLiteral("fim do teste"));
        QMutexLocker t(&mutex);
        recebidas << m.Caixa.FRetorno;
    };
    Motor->Inicia();
    Controlador({Leitura1002, Leitura1002, QStringLiteral("NO READ"), Leitura1003});
    ASSERT_TRUE(Termina(10000)) << Simulador.Saida().toStdString();
    {
        QMutexLocker t(&mutex);
        EXPECT_EQ(recebidas, QStringList{Leitura1002}); // the repeated text is processed once
    }
    const QString falha = ERROR_9999 + QStringLiteral("-fim do teste");
    EXPECT_EQ(Linhas(),
              (QStringList{Campos({"3", "null", "NO READ", ERROR_0028}), Campos({"0", "null", Leitura1003, falha})}));
    const QByteArray esperado = BytesWindows1252(QStringLiteral("500: ") + falha);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Recebido().size() >= esperado.size(); }, 5000));
    EXPECT_EQ(Recebido(), esperado);
}

// "NO READ" followed by 5,000 bytes: one row with the text's first 256 bytes and the mark of the cut,
// and the station goes on with the reading that comes while the rest is dropped.
TEST_F(MotorWR, NoReadMuitoLongoGravadoCortadoEAEstacaoContinua) {
    Cria(3, EsteiraWRAutomacao);
    Motor->Inicia();
    const QString longo = QStringLiteral("NO READ") + QString(5000, QLatin1Char('x'));
    Controlador({longo, Leitura1002});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty(); }, 10000))
        << Simulador.Saida().toStdString() << Linhas().join('\n').left(300).toStdString();
    EXPECT_EQ(Motor->CaixasRecebidas(), QStringList{Leitura1002});
    EXPECT_EQ(Linhas(), QStringList{Campos({"3", "null", longo.left(256) + QStringLiteral("\u2026"), ERROR_0028})});
    EXPECT_FALSE(Estacao->erroThread);
    EXPECT_TRUE(Recebido().isEmpty()) << Recebido().left(300).toStdString();
}

// The controller's bytes are Windows-1252 and a NUL does not cut the text short: the row keeps "€"
// and shows the NUL.
TEST_F(MotorWR, TextoNaPaginaWindowsComNulGravadoInteiro) {
    Cria(3, EsteiraWRAutomacao);
    Motor->Inicia();
    Controlador({QStringLiteral("NO READ \\x80 a\\x00b"), Leitura1002});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty(); }, 10000))
        << Simulador.Saida().toStdString() << Linhas().join('\n').toStdString();
    EXPECT_EQ(Linhas(), QStringList{Campos({"3", "null", QStringLiteral("NO READ € a\uFFFDb"), ERROR_0028})});
}

TEST_F(MotorWR, PararDuranteAEsperaNaoGravaEFechaOServidorEOCliente) {
    Cria(3, EsteiraWRAutomacao);
    Motor->Inicia();
    EsperaCiclo();
    // The controller is connected and has nothing to send: the engine waits for it.
    QStringList args{"--servidor", QStringLiteral("127.0.0.1:%1").arg(Porta), "--reconecta", "60000",
                     "--trava-apos", "0", Leitura1002};
    Simulador.Inicia(QStringLiteral(ORVEL_SIM_WR), args);
    ASSERT_TRUE(Simulador.EsperaSaida("conectado a ")) << Simulador.Saida().toStdString();
    Motor->DesconectarThread();
    Motor->Terminate();
    ASSERT_TRUE(Termina(2000));
    EXPECT_TRUE(Linhas().isEmpty());
    EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty());
    EXPECT_FALSE(Estacao->erroThread);
    // The accepted client is dropped and the port is free again.
    EXPECT_TRUE(Simulador.EsperaSaida("sem conexão")) << Simulador.Saida().toStdString();
    QTcpServer mesmaPorta;
    EXPECT_TRUE(mesmaPorta.listen(QHostAddress::Any, Porta)) << "the station still listens";
}

// ----- "Aplipack": the station connects to the equipment's server ---------------------------------

// The equipment reads the 7-character alphanumeric id of the box's pre-label (1004 is "AP01004").
class MotorAplipack : public MotorLeitura {
protected:
    // Starts the equipment with its messages and builds the engine, which connects to it.
    void Equipamento(const QStringList& mensagens) {
        Simulador.Inicia(QStringLiteral(ORVEL_SIM_APLIPACK),
                         QStringList{"--porta-tcp", "0", "--intervalo", "200"} + mensagens);
        const quint16 porta = Simulador.EsperaPorta();
        ASSERT_NE(porta, 0) << Simulador.Erro().toStdString();
        Banco->Executa(QStringLiteral("update orvel_pcp.linha_producao set host_automatizacao = '127.0.0.1', "
                                      "port_automatizacao = %1 where id_linha_producao = 4")
                           .arg(porta));
        Cria(4, EsteiraAplipack);
        ASSERT_TRUE(Simulador.EsperaSaida("cliente conectado")) << Simulador.Saida().toStdString();
    }
    ProcessoSimulador Simulador;
};

TEST_F(MotorAplipack, NoLeidoRecusadoUmaVezEMensagemBoaRemontada) {
    // "01" + id (7) + ";" + product (6) + pieces (3) + ";" + weight in kg (5)
    Equipamento({"NO LEIDO", "NO LEIDO", "01AP01004;002001012;0.672"});
    Motor->Inicia();
    ASSERT_TRUE(Simulador.EsperaSaida("fim do roteiro", 10000)) << Simulador.Saida().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Motor->CaixasRecebidas().isEmpty(); }, 5000));
    EXPECT_EQ(Motor->CaixasRecebidas(), QStringList{QStringLiteral("0000020010000001004R1012%672g")});
    // The second NO LEIDO equals the last text consumed: the station goes on waiting.
    EXPECT_EQ(Linhas(), QStringList{Campos({"4", "null", "null", ERROR_0023})});
}

TEST_F(MotorAplipack, RecusasDaMensagemGravamUmaLinhaCada) {
    struct Caso {
        QString mensagem;
        QString erro;
        QString linha = QStringLiteral("4");
    } casos[] = {
        // Seven zeros escape the "000000" test; the look-up finds no such id.
        {QStringLiteral("010000000;002001012;0.672"), ERROR_0004},
        // A message cut after six zeros: the id is "000000".
        {QStringLiteral("01000000"), ERROR_0001},
        {QStringLiteral("01AP01004;002001012;     "), ERROR_0002},
        {QStringLiteral("01ZZ99999;002001012;0.672"), ERROR_0004},
        // The pre-label of the manual line 6: the row names the pre-label's line.
        {QStringLiteral("01MN01007;001003006;25.00"), ERROR_0014, QStringLiteral("6")},
    };
    // No reading is built for a refused message.
    QStringList mensagens, esperadas;
    for (const Caso& c : casos) {
        mensagens << c.mensagem;
        esperadas << Campos({c.linha, "null", "null", c.erro});
    }
    Banco->Executa(QStringLiteral("update orvel_pcp.pre_etiqueta set id_alfa = 'MN01007' where id_pre_etiqueta = 1007"));
    Equipamento(mensagens);
    Motor->Inicia();
    ASSERT_TRUE(Simulador.EsperaSaida("fim do roteiro", 10000)) << Simulador.Saida().toStdString();
    // Five refusals in a row, each written by the engine after the script has ended: on a loaded
    // machine that takes a while.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Linhas().size() >= esperadas.size(); }, 20000));
    EXPECT_EQ(Linhas(), esperadas);
    EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty());
}

// ----- "Asuan": the PLC through libWTClient ---------------------------------------------------------

// The demo station names its tags by register: identifier 100, data from 110, station flag 198.
class MotorAsuan : public MotorLeitura {
protected:
    void SetUp() override {
        MotorLeitura::SetUp();
        Registro = Pasta.filePath(QStringLiteral("escritas.txt"));
    }
    void TearDown() override {
        MotorLeitura::TearDown();
        TThreadLeitura::PastaBibliotecaPLC.clear();
    }
    // The PLC with its readings; `mapa` overrides where the data registers are.
    void Clp(const QStringList& leituras, const QStringList& mapa = {"--tag-leitura", "110"}) {
        Simulador.Inicia(QStringLiteral(ORVEL_SIM_PLC),
                         QStringList{"--porta-tcp", "0", "--tag-ident", "100", "--tag-escrita", "198", "--registro",
                                     Registro} + mapa + leituras);
        const quint16 porta = Simulador.EsperaPorta();
        ASSERT_NE(porta, 0) << Simulador.Erro().toStdString();
        Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set plc_tag_server = '127.0.0.1:%1'").arg(porta));
    }
    QStringList Escritas() const {
        return QString::fromLatin1(ConteudoArquivo(Registro)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QTemporaryDir Pasta;
    QString Registro;
    ProcessoSimulador Simulador;
};

TEST_F(MotorAsuan, LeiturasChegamAoPontoDeProcessamentoComOHandshakeExato) {
    const QString a = QStringLiteral("0000010010000001001R1010%20123g");
    const QString b = QStringLiteral("0000010010000001001R1010%20456g");
    Clp({a, b});
    Cria(1, EsteiraAsuan);
    EXPECT_TRUE(Linhas().isEmpty()) << "setup rows";
    Motor->Inicia();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->CaixasRecebidas().size() == 2; }, 10000))
        << Simulador.Saida().toStdString() << Linhas().join(QLatin1Char('\n')).toStdString()
        << Escritas().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Motor->CaixasRecebidas(), (QStringList{a, b}));
    ASSERT_TRUE(Simulador.EsperaSaida("fim do roteiro")) << Simulador.Saida().toStdString();
    // Available at start; per box: processing (station flag 0, identifier 0), then available again.
    const QStringList umaCaixa{"escrita 198=0", "escrita 100=0", "escrita 198=1"};
    EXPECT_EQ(Escritas(), QStringList{"escrita 198=1"} + umaCaixa + umaCaixa);
    EXPECT_TRUE(Linhas().isEmpty());
}

TEST_F(MotorAsuan, MesmaLeituraDeNovoRecusadaUmaVezENuncaProcessada) {
    const QString a = QStringLiteral("0000010010000001001R1010%20123g");
    const QString b = QStringLiteral("0000010010000001001R1010%20456g");
    Clp({a, a, b});
    Cria(1, EsteiraAsuan);
    Motor->Inicia();
    // The second presentation equals the previous string: one ERROR_0001 row and no reading for it.
    // It is acknowledged like any string taken, so the PLC goes on to the next one, and the station
    // still remembers it, so it never reaches the box's road.
    ASSERT_TRUE(Simulador.EsperaSaida("fim do roteiro", 10000)) << Simulador.Saida().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->CaixasRecebidas().size() >= 2; }, 5000))
        << Motor->CaixasRecebidas().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Motor->CaixasRecebidas(), (QStringList{a, b}));
    EXPECT_EQ(Linhas(), QStringList{Campos({"1", "null", "null", ERROR_0001})});
    const QStringList umaCaixa{"escrita 198=0", "escrita 100=0", "escrita 198=1"};
    EXPECT_EQ(Escritas(), QStringList{"escrita 198=1"} + umaCaixa + umaCaixa + umaCaixa);
}

// A PLC that signals a reading with no characters: one ERROR_0001 row, not one per poll, while the
// identifier stays at 1.
TEST_F(MotorAsuan, LeituraVaziaErro0001UmaVez) {
    Clp({QString()});
    Cria(1, EsteiraAsuan);
    Motor->Inicia();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->LeiturasDadosPLC() >= 3; }, 10000))
        << Simulador.Saida().toStdString() << Linhas().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Linhas(), QStringList{Campos({"1", "null", "null", ERROR_0001})});
    EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty());
}

TEST_F(MotorAsuan, PararDuranteAEsperaTerminaLogoSemGravar) {
    Clp({QStringLiteral("0000010010000001001R1010%20123g")});
    Cria(1, EsteiraAsuan);
    Motor->Inicia();
    // After its only reading the PLC leaves the identifier at 0: the station polls it, waiting.
    ASSERT_TRUE(Simulador.EsperaSaida("fim do roteiro", 10000)) << Simulador.Saida().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->LeiturasIniciadas() >= 2; }, 5000));
    QElapsedTimer relogio;
    relogio.start();
    Motor->DesconectarThread();
    Motor->Terminate();
    ASSERT_TRUE(Termina(2000));
    EXPECT_LT(relogio.elapsed(), 1000);
    EXPECT_EQ(Motor->CaixasRecebidas().size(), 1);
    EXPECT_TRUE(Linhas().isEmpty());
    EXPECT_FALSE(Estacao->erroThread);
}

TEST_F(MotorAsuan, BibliotecaAusenteGravaErro9994NaConstrucao) {
    TThreadLeitura::PastaBibliotecaPLC = Pasta.path(); // no libWTClient here
    Estacao->reiniciaAutomaticamente = true;
    Estacao->reiniciaThread = true;
    Cria(1, EsteiraAsuan);
    EXPECT_TRUE(Estacao->erroThread);
    EXPECT_FALSE(Estacao->reiniciaThread) << "a set-up failure is never restarted";
    EXPECT_EQ(Linhas(), QStringList{Campos({"1", "null", "null", ERROR_9994})});
    // Without the library the server cannot be reached either: warned, no row.
    EXPECT_EQ(Motor->Caixa.vERRO, ERROR_9995);
    ASSERT_FALSE(Mensagens.Mensagens().isEmpty());
    EXPECT_EQ(Mensagens.Mensagens().last().Texto, ERROR_9995);
    Motor.reset(); // never started
}

TEST_F(MotorAsuan, ItensQueNaoPodemSerMontadosGravamLinhaDeConfiguracao) {
    struct Caso {
        const char* tags;
        QString erro;
        QString linha;
    } casos[] = {
        // The station flag names a register the PLC does not have (it has 200). One row for the one
        // item; the line is not known yet while items are added.
        {"plc_tag_write_item1 = '500'", ERROR_9996, QStringLiteral("0")},
        // No base name to build the 32 data items from: the row names the selected line.
        {"plc_tag_read_item1 = null", ERROR_9993, QStringLiteral("1")},
    };
    Clp({QStringLiteral("0000010010000001001R1010%20123g")});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tags);
        Banco->Executa(QStringLiteral("delete from orvel_pcp.producao_automatica"));
        Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set plc_tag_write_item1 = '198', "
                                      "plc_tag_read_item1 = '110'"));
        Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set ") + QLatin1String(c.tags));
        Estacao->erroThread = false;
        Estacao->reiniciaThread = true;
        Cria(1, EsteiraAsuan);
        EXPECT_TRUE(Estacao->erroThread);
        EXPECT_FALSE(Estacao->reiniciaThread);
        EXPECT_EQ(Linhas(), QStringList{Campos({c.linha, "null", "null", c.erro})});
        EXPECT_EQ(Motor->Caixa.vERRO, c.erro);
        Motor.reset(); // never started
    }
}

// An identifier slot that cannot be read: its set-up row, then one ERROR_9996 row for the run, not
// one per attempt.
TEST_F(MotorAsuan, IdentificadorIlegivelErro9996UmaVez) {
    Clp({QStringLiteral("0000010010000001001R1010%20123g")});
    Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set plc_tag_identificador = '500'"));
    Cria(1, EsteiraAsuan);
    Motor->Inicia();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->ConsultasIdentificadorPLC() >= 3; }, 10000));
    EXPECT_EQ(Linhas(), (QStringList{Campos({"0", "null", "null", ERROR_9996}), Campos({"1", "null", "null", ERROR_9996})}));
    EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty());
}

// A reading whose data slots cannot all be read: one ERROR_9997 row, then the engine keeps trying
// without a row per attempt.
TEST_F(MotorAsuan, DadosIlegiveisErro9997UmaVez) {
    // The data items start at register 190 of a PLC with 200: slots 10 to 31 cannot be added (one
    // set-up row each) and cannot be read.
    Clp({QStringLiteral("0000010010")}, {"--tag-leitura", "190", "--caracteres", "10"});
    Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set plc_tag_read_item1 = '190'"));
    Cria(1, EsteiraAsuan);
    ASSERT_EQ(Linhas().size(), 22);
    Motor->Inicia();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->LeiturasDadosPLC() >= 3; }, 10000))
        << Linhas().join(QLatin1Char('\n')).toStdString();
    const QStringList linhas = Linhas();
    EXPECT_EQ(linhas.size(), 23);
    EXPECT_EQ(linhas.last(), Campos({"1", "null", "null", ERROR_9997}));
    EXPECT_TRUE(Motor->CaixasRecebidas().isEmpty());
}

} // namespace
