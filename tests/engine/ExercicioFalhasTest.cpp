// Drills on the real engine with the equipment simulators and the box's whole road (validation,
// lot, registration, label): a scale that falls silent or is unplugged between two boxes, a PLC
// that presents the same string twice, and a line controller that sends texts that are no reading
// (a word, a flood, noise from another client, a reading in two segments, fields that are no number). What the books keep is what is checked: the stock entries and the station's rows.
#include "MotorDeTeste.h"

#include <algorithm>

#include "CaixaDeTeste.h"
#include "CaixasPostais.h"
#include "LeituraEquipamento.h"
#include "QuadrosControlador.h"

#include "../devices/ParPty.h"
#include "../labels/ImpressoraSimulada.h"

#include <QRandomGenerator>
#include <QSerialPort>

#include <csignal>
#include <memory>

namespace {

// A station of the demo plant with the box's real road; its labels go to a printer simulator.
// `Base` brings the station's equipment: a line controller on its socket, or only the serial ports.
template <class Base> class Exercicio : public Base {
protected:
    using Base::Base;
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        // The day's orders are the server's day, whatever the hour of the run.
        this->Banco->Executa(QStringLiteral(
            "update orvel_pcp.parametros set hora_inicio_dia = date '2000-01-01' where codigo_empresa = 1;"
            "update orvel_pcp.tabela_pcp set data_programacao = current_date where data_programacao is not null"));
        Impressora = std::make_unique<ImpressoraSimulada>();
        this->Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set porta_impressora_1 = '%1'")
                                 .arg(Impressora->Endereco()));
        this->Estacao->parametrosProducao =
            ContextoEstacaoDaLinha(5, QStringLiteral("ORVEL-DEMO")).ParametrosProducao;
    }
    void CriaComCaminhoReal(int linha, const QString& fornecedor) {
        this->Cria(linha, fornecedor);
        this->Motor->ProcessaCaixa = nullptr;
    }
    // pre-label | weight | message of each row, oldest first
    QStringList Registros() const {
        return this->Banco->Linhas(QStringLiteral(
            "select concat_ws('|', coalesce(id_pre_etiqueta::text, 'null'), coalesce(string_plc, 'null'), mensagem_erro)"
            "  from orvel_pcp.producao_automatica order by id_producao_automatica"));
    }
    // pre-label | net weight of each stock entry
    QStringList Entradas() const {
        return this->Banco->Linhas(QStringLiteral(
            "select concat_ws('|', p.id_pre_etiqueta, le.peso) from orvel_pcp.lote_entrada le"
            "  join orvel_pcp.producao_automatica p on p.id_lote_entrada = le.id_lote_entrada"
            "   and p.mensagem_erro = 'Gerado Lote Entrada' order by le.id_lote_entrada"));
    }
    static QString Registro(std::initializer_list<QString> campos) { return QStringList(campos).join(QLatin1Char('|')); }

    std::unique_ptr<ImpressoraSimulada> Impressora;
};

// ----- a scale that goes away between two boxes (line 5) -----------------------------------------

// The barcode reader on COM2 (the test reads the boxes through it) and the scale's simulator, on COM3
// or on the network.
class ExercicioBalanca : public Exercicio<MotorLeitura> {
protected:
    void SetUp() override {
        Exercicio::SetUp();
        Leitor = std::make_unique<ParPty>(Portas.path(), 2);
        ASSERT_TRUE(Leitor->Pronto);
        IniciaBalanca();
        if (HasFatalFailure())
            return;
        CriaComCaminhoReal(5, QString());
        Dispositivo.setPortName(Leitor->Dispositivo);
        ASSERT_TRUE(Dispositivo.open(QIODevice::ReadWrite));
        Motor->Inicia();
    }
    void TearDown() override {
        if (Balanca.Pid() > 0)
            ::kill(pid_t(Balanca.Pid()), SIGCONT); // a scale stopped by the test ends like the others
        Exercicio::TearDown();
    }
    virtual void IniciaBalanca() = 0;
    // The mailbox the scale's frames arrive in.
    virtual TCaixa CaixaBalanca() const = 0;

    // The reader reads the box's pre-label (product 1001, 10 pieces) once the engine waits for it (a
    // cycle begins by emptying the reader's mailbox). Each box takes one cycle.
    void LeCaixa(int preEtiqueta) {
        EsperaProximoCiclo();
        ++FCaixasLidas;
        Dispositivo.write(linha::MontaCodigoSerial(1001, preEtiqueta, 10) + "\r");
        ASSERT_TRUE(Dispositivo.waitForBytesWritten(1000));
    }
    static QString LeituraSemPeso(int preEtiqueta) {
        return QString::fromLatin1(linha::MontaCodigoSerial(1001, preEtiqueta, 10));
    }
    // Waits until the engine waits for the next box, its mailboxes emptied: from then on, what the
    // scale sends stays in its mailbox until a box is weighed.
    void EsperaProximoCiclo() { EsperaCiclo(std::uint64_t(FCaixasLidas) + 1); }
    // Waits until the station has received a new scale frame from the simulator.
    void EsperaQuadroNaEstacao(int ms = 5000) {
        Estacao->caixas->Limpa(CaixaBalanca());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Estacao->caixas->Le(CaixaBalanca()).isEmpty(); }, ms));
    }

    // A box weighed, then the scale stops talking with its connection open: its last frame reached
    // the station, and the next box is refused without a weight.
    void BalancaCaladaRecusaACaixaSeguinte() {
        LeCaixa(50001);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Registros().size() == 1; }, 10000)) << Balanca.Erro().toStdString();
        EXPECT_EQ(Entradas(), QStringList{QStringLiteral("50001|24.800")});

        EsperaProximoCiclo();
        EsperaQuadroNaEstacao();
        ASSERT_EQ(::kill(pid_t(Balanca.Pid()), SIGSTOP), 0);
        LeCaixa(50002);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Registros().size() == 2; }, 10000));
        EXPECT_EQ(Registros().last(), Registro({"null", LeituraSemPeso(50002), ERROR_0002}));
        EXPECT_EQ(Entradas().size(), 1);
    }

    std::unique_ptr<ParPty> Leitor;
    QSerialPort Dispositivo;
    ProcessoSimulador Balanca;
    int FCaixasLidas = 0;
};

class ExercicioBalancaSerial : public ExercicioBalanca {
protected:
    void IniciaBalanca() override {
        Balanca.Inicia(QStringLiteral(ORVEL_SIM_BALANCA),
                       {"--pty", QDir(Portas.path()).filePath(QStringLiteral("COM3")), "--pesos", "25400",
                        "--intervalo", "40"});
        ASSERT_TRUE(Balanca.EsperaSaida("estação: ")) << Balanca.Erro().toStdString();
    }
    TCaixa CaixaBalanca() const override { return TCaixa::ComPortBalanca; }
};

class ExercicioBalancaTcp : public ExercicioBalanca {
protected:
    // The first start takes a free port; a restart listens on the same one, as a scale switched off
    // and on again does.
    void IniciaBalanca() override {
        // A frame longer than the station's TCP frame (25 characters after the start), so that one
        // fragment holds a whole frame.
        Balanca.Inicia(QStringLiteral(ORVEL_SIM_BALANCA_TCP),
                       {"--porta-tcp", QString::number(PortaBalanca), "--pesos", "25400", "--intervalo", "40", "--quadro",
                        "\\x02S {peso} 00000000000000000000\\r"});
        const quint16 porta = Balanca.EsperaPorta();
        ASSERT_NE(porta, 0) << Balanca.Erro().toStdString();
        if (PortaBalanca == 0)
            Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca_item set comunicacao = 'I', "
                                          "ip = '127.0.0.1', ip_porta = %1")
                               .arg(porta));
        PortaBalanca = porta;
    }
    TCaixa CaixaBalanca() const override { return TCaixa::ssClientBalanca; }
    quint16 PortaBalanca = 0;
};

// A scale whose platform never settles: it sends the box's weight over and over, every frame flagged
// in motion.
class ExercicioBalancaSemEstabilizar : public ExercicioBalanca {
protected:
    void IniciaBalanca() override {
        Balanca.Inicia(QStringLiteral(ORVEL_SIM_BALANCA),
                       {"--pty", QDir(Portas.path()).filePath(QStringLiteral("COM3")), "--pesos", "25400",
                        "--em-movimento", "--intervalo", "40"});
        ASSERT_TRUE(Balanca.EsperaSaida("estação: ")) << Balanca.Erro().toStdString();
    }
    TCaixa CaixaBalanca() const override { return TCaixa::ComPortBalanca; }
};

TEST_F(ExercicioBalancaSerial, BalancaCaladaRecusaACaixaSeguinteSemPeso) { BalancaCaladaRecusaACaixaSeguinte(); }

// Frames arrive all through the box's window, but none settled: the box is refused as not weighed,
// and nothing enters the books.
TEST_F(ExercicioBalancaSemEstabilizar, CaixaSemQuadroEstavelRecusadaSemPeso) {
    EsperaProximoCiclo();
    EsperaQuadroNaEstacao();
    LeCaixa(50001);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Registros().isEmpty(); }, 10000)) << Balanca.Erro().toStdString();
    EXPECT_EQ(Registros(), QStringList{Registro({"null", LeituraSemPeso(50001), ERROR_0002})});
    EXPECT_TRUE(Entradas().isEmpty());
    EXPECT_FALSE(Estacao->erroThread);
}

TEST_F(ExercicioBalancaTcp, BalancaCaladaRecusaACaixaSeguinteSemPeso) { BalancaCaladaRecusaACaixaSeguinte(); }

// The scale's device is removed and plugged in again: the operator is told once, the box weighed
// meanwhile is refused, and once the device is back the station weighs again without a restart.
TEST_F(ExercicioBalancaSerial, BalancaDesligadaAvisaUmaVezERecusaACaixaEAoVoltarPesaDeNovo) {
    EsperaProximoCiclo();
    EsperaQuadroNaEstacao();
    Balanca.Encerra(); // the simulator closes its side and the pair is gone
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(QDir(Portas.path()).filePath("COM3")); }, 5000));
    const QString aviso = QStringLiteral("Porta de Comunicação parametrizada \"COM3\" não existe ou está indisponível.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Mensagens.Textos().contains(aviso); }, 5000))
        << Mensagens.Textos().join('\n').toStdString();
    LeCaixa(50003);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Registros().isEmpty(); }, 10000));
    EXPECT_EQ(Registros(), QStringList{Registro({"null", LeituraSemPeso(50003), ERROR_0002})});
    EXPECT_TRUE(Entradas().isEmpty());

    IniciaBalanca();
    EsperaProximoCiclo();
    EsperaQuadroNaEstacao();
    LeCaixa(50004);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Registros().size() == 2; }, 10000));
    EXPECT_EQ(Entradas(), QStringList{QStringLiteral("50004|24.800")});
    EXPECT_EQ(Mensagens.Textos().count(aviso), 1);
    EXPECT_FALSE(Estacao->erroThread);
}

// The network scale is switched off (its simulator ends, the connection drops) and on again on the
// same port: the operator is told once, the box weighed meanwhile is refused, and the station dials
// the scale again by itself, so the next box after it is back is weighed, without a restart.
TEST_F(ExercicioBalancaTcp, BalancaDesconectadaAvisaUmaVezEAoVoltarPesaDeNovo) {
    EsperaProximoCiclo();
    EsperaQuadroNaEstacao();
    Balanca.Encerra();
    const QString aviso = QStringLiteral("Erro de comunicação com a balança 127.0.0.1:%1: ").arg(PortaBalanca);
    const auto avisos = [&] { return Mensagens.Textos().filter(aviso).size(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return avisos() > 0; }, 5000))
        << Mensagens.Textos().join('\n').toStdString();
    LeCaixa(50003);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Registros().isEmpty(); }, 10000));
    EXPECT_EQ(Registros(), QStringList{Registro({"null", LeituraSemPeso(50003), ERROR_0002})});
    EXPECT_TRUE(Entradas().isEmpty());

    IniciaBalanca();
    EsperaProximoCiclo();
    // The scale is dialled again at most every few seconds while it is away.
    EsperaQuadroNaEstacao(10000);
    LeCaixa(50004);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Registros().size() == 2; }, 10000));
    EXPECT_EQ(Entradas(), QStringList{QStringLiteral("50004|24.800")});
    // Once for the loss, not once per dial that failed while the scale was away.
    EXPECT_EQ(avisos(), 1) << Mensagens.Textos().join('\n').toStdString();
    EXPECT_FALSE(Estacao->erroThread);
}

// ----- the same PLC string twice (line 1) ---------------------------------------------------------

class ExercicioClp : public Exercicio<MotorLeitura> {
protected:
    ProcessoSimulador Clp;
};

TEST_F(ExercicioClp, MesmaLeituraDuasVezesRegistraUmaCaixa) {
    const QString a = Leitura(1001, 10001, 10, 20600), b = Leitura(1001, 10002, 10, 20980);
    Clp.Inicia(QStringLiteral(ORVEL_SIM_PLC), QStringList{"--porta-tcp", "0", "--tag-ident", "100", "--tag-escrita", "198",
                                                          "--tag-leitura", "110", a, a, b});
    const quint16 porta = Clp.EsperaPorta();
    ASSERT_NE(porta, 0) << Clp.Erro().toStdString();
    Banco->Executa(QStringLiteral("update orvel_pcp.parametro_balanca set plc_tag_server = '127.0.0.1:%1'").arg(porta));
    CriaComCaminhoReal(1, EsteiraAsuan);
    Motor->Inicia();
    ASSERT_TRUE(Clp.EsperaSaida("fim do roteiro", 20000)) << Clp.Saida().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Registros().size() >= 3; }, 10000)) << Registros().join('\n').toStdString();
    EXPECT_EQ(Registros(), (QStringList{Registro({"10001", a, QStringLiteral("Gerado Lote Entrada")}),
                                        Registro({"null", "null", ERROR_0001}),
                                        Registro({"10002", b, QStringLiteral("Gerado Lote Entrada")})}));
    EXPECT_EQ(Entradas(), (QStringList{QStringLiteral("10001|20.000"), QStringLiteral("10002|20.380")}));
    // Two box labels, and the refusal's error pre-label (the demo's lines ask for one).
    const QList<QByteArray> trabalhos = Impressora->AguardaTrabalhos(3);
    ASSERT_EQ(trabalhos.size(), 3);
    EXPECT_EQ(std::count_if(trabalhos.begin(), trabalhos.end(),
                            [](const QByteArray& t) { return t.contains("CAIXA RECUSADA"); }),
              1);
}

// ----- controller texts that are no reading (lines 2, 3 and 4) ------------------------------------

// What a row keeps of a text longer than any message: its first bytes and the mark of the cut.
QString Cortado(const QByteArray& bytes) {
    return TextoWindows1252(bytes.left(TQuadrosControlador::MaximoBytesTexto)) + MarcaCorte;
}

QByteArray BytesAleatorios(qsizetype n) {
    QRandomGenerator gerador(9);
    QByteArray r(n, '\0');
    for (char& c : r)
        c = char(gerador.bounded(256));
    r[0] = 'x'; // the row's copy then starts where the bytes start (blanks before a text are skipped)
    return r;
}

struct TextoControlador {
    const char* nome;
    int linha;
    const char* simulador;
    QString esteira;
    QStringList opcoes;    // the simulator's knobs for the case
    QByteArray bruto;      // sent first, as it is (--bruto); empty: nothing
    QStringList mensagens; // then the script
    QStringList registros; // every row: pre-label | reading | message, oldest first
    QStringList entradas;  // the stock entries of the good boxes: pre-label | net weight
    QString respostas;     // everything the controller hears ("Torfresma")
};

void PrintTo(const TextoControlador& c, std::ostream* os) { *os << c.nome; }

// A station whose line controller sends a text that is no reading, then good boxes.
class ExercicioTextoControlador : public Exercicio<MotorControladorCliente>,
                                  public ::testing::WithParamInterface<TextoControlador> {
protected:
    ExercicioTextoControlador() : Exercicio(GetParam().linha, QString::fromLatin1(GetParam().simulador)) {}
    void SetUp() override {
        Exercicio::SetUp();
        // No box of these tests is kept back as its lot's sample.
        Banco->Executa(QStringLiteral("update orvel_pec.destino_abate set utiliza_coleta_lote = 0"));
    }
    // The controller with the case's knobs and messages: the "Aplipack" one listens on the line's
    // port before the station dials it; the others dial the station until it listens.
    void IniciaControlador(const TextoControlador& c) {
        QStringList opcoes = c.opcoes;
        if (!c.bruto.isEmpty()) {
            QFile arquivo(Pasta.filePath(QStringLiteral("bruto.bin")));
            ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
            arquivo.write(c.bruto);
            opcoes << QStringLiteral("--bruto") << arquivo.fileName();
        }
        if (c.esteira == EsteiraAplipack) {
            Simulador.Inicia(QString::fromLatin1(c.simulador),
                             QStringList{"--porta-tcp", QString::number(Porta), "--intervalo", "500"} + opcoes + c.mensagens);
            ASSERT_NE(Simulador.EsperaPorta(), 0) << Simulador.Erro().toStdString();
            return;
        }
        Simulador.Inicia(QString::fromLatin1(c.simulador),
                         QStringList{"--servidor", QStringLiteral("127.0.0.1:%1").arg(Porta), "--respostas", Respostas,
                                     "--reconecta", "50", "--permanece", "-1"} + opcoes + c.mensagens);
    }
};

// Each text is refused once with its row, the row keeps the text (a bounded copy of a long one), the
// controller hears what it always hears, and the station goes on: the good boxes after it are in the
// stock with their success rows.
TEST_P(ExercicioTextoControlador, UmaRecusaPorTextoEACaixaSeguinteRegistrada) {
    const TextoControlador& c = GetParam();
    IniciaControlador(c);
    if (HasFatalFailure())
        return;
    CriaComCaminhoReal(c.linha, c.esteira);
    Motor->Inicia();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Entradas().size() >= c.entradas.size(); }, 30000))
        << Simulador.Saida().right(800).toStdString() << Registros().join('\n').left(800).toStdString();
    EXPECT_EQ(Registros(), c.registros);
    EXPECT_EQ(Entradas(), c.entradas);
    const QByteArray esperado = BytesWindows1252(c.respostas);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Recebido().size() >= esperado.size(); }, 5000));
    EXPECT_EQ(Recebido(), esperado) << Recebido().left(300).toStdString();
    EXPECT_FALSE(Estacao->erroThread);
    EXPECT_FALSE(Motor->AguardaTermino(QDeadlineTimer(0))) << "the station stopped";
}

const QString Aceita = QStringLiteral("Gerado Lote Entrada");
const QString Resposta200 = QStringLiteral("200: Transação OK");
// A "Torfresma" controller that sends its next message once the station answered the last one.
const QStringList PelaResposta{"--intervalo", "0", "--aguarda-resposta", "30000"};
// A "WR Automação" controller, which hears nothing of a refusal, goes by time.
const QStringList PeloTempo{"--intervalo", "150", "--aguarda-resposta", "0"};

const QString Boa2 = Leitura(1002, 20002, 8, 25600), Boa3 = Leitura(1002, 20003, 8, 25600);
const QString PecasAb = QStringLiteral("0000010020000020002R10ab%25600g");
const QByteArray UmMegaDeA(1 << 20, 'A');
const QByteArray Aleatorios = BytesAleatorios(64 * 1024);
const QString Longo1 = QStringLiteral("ERRO1").repeated(1000);
const QString Longo2 = QStringLiteral("NO READ") + QString(5000, QLatin1Char('x'));
// The refusal of a text that is no reading names the text.
QString Rec(const QString& erro, const QString& texto) { return erro + QStringLiteral(": ") + texto; }

INSTANTIATE_TEST_SUITE_P(
    Controladores, ExercicioTextoControlador,
    ::testing::Values(
        TextoControlador{"hello", 2, ORVEL_SIM_TORFRESMA, EsteiraTorfresma, PelaResposta, {}, {"hello", Boa2},
                         {"null|hello|" + Rec(ERROR_0019, "hello"), "20002|" + Boa2 + '|' + Aceita},
                         {"20002|25.000"},
                         "400: " + Rec(ERROR_0019, "hello") + Resposta200},
        // Refused once, its row with the text's first bytes; the good box comes while the rest of the
        // megabyte is still being dropped.
        TextoControlador{"UmMegaDeA", 2, ORVEL_SIM_TORFRESMA, EsteiraTorfresma, PelaResposta, UmMegaDeA, {Boa2},
                         {"null|" + Cortado(UmMegaDeA) + '|' + Rec(ERROR_0019, Cortado(UmMegaDeA)),
                          "20002|" + Boa2 + '|' + Aceita},
                         {"20002|25.000"},
                         "400: " + Rec(ERROR_0019, Cortado(UmMegaDeA)) + Resposta200},
        // From a second connection; the station answers its first client, the controller.
        TextoControlador{"AleatoriosDeOutroCliente", 2, ORVEL_SIM_TORFRESMA, EsteiraTorfresma,
                         PelaResposta + QStringList{"--segundo-cliente"}, Aleatorios, {Boa2},
                         {"null|" + Cortado(Aleatorios) + '|' + Rec(ERROR_0019, Cortado(Aleatorios)),
                          "20002|" + Boa2 + '|' + Aceita},
                         {"20002|25.000"},
                         "400: " + Rec(ERROR_0019, Cortado(Aleatorios)) + Resposta200},
        // Each reading in two segments 300 ms apart: put together, no refusal.
        TextoControlador{"LeituraEmDoisSegmentos", 2, ORVEL_SIM_TORFRESMA, EsteiraTorfresma,
                         PelaResposta + QStringList{"--dividida", "300"}, {}, {Boa2, Boa3},
                         {"20002|" + Boa2 + '|' + Aceita, "20003|" + Boa3 + '|' + Aceita},
                         {"20002|25.000", "20003|25.000"},
                         Resposta200 + Resposta200},
        TextoControlador{"PecasQueNaoSaoNumero", 2, ORVEL_SIM_TORFRESMA, EsteiraTorfresma, PelaResposta, {},
                         {PecasAb, Boa3},
                         {"20002|" + PecasAb + '|' + ERROR_0010, "20003|" + Boa3 + '|' + Aceita},
                         {"20003|25.000"},
                         "400: " + ERROR_0010 + Resposta200},
        TextoControlador{"ErroMilVezes", 2, ORVEL_SIM_TORFRESMA, EsteiraTorfresma, PelaResposta, {}, {Longo1, Boa2},
                         {"null|" + Cortado(Longo1.toLatin1()) + '|' + ERROR_0024, "20002|" + Boa2 + '|' + Aceita},
                         {"20002|25.000"},
                         "400: " + ERROR_0024 + Resposta200},
        // Told nothing: this controller only hears about failures.
        TextoControlador{"NoReadLongo", 3, ORVEL_SIM_WR, EsteiraWRAutomacao, PeloTempo, {},
                         {Longo2, Leitura(1001, 50010, 10, 20600)},
                         {"null|" + Cortado(Longo2.toLatin1()) + '|' + ERROR_0028,
                          "50010|" + Leitura(1001, 50010, 10, 20600) + '|' + Aceita},
                         {"50010|20.000"},
                         QString()},
        // The station dials this one; its refusals' rows keep no reading, these keep the message.
        TextoControlador{"AplipackPesoQueNaoENumero", 4, ORVEL_SIM_APLIPACK, EsteiraAplipack, {}, {},
                         {"01AP40001;002001012;0,6x2", "01AP40002;002001012;0.792"},
                         {"null|01AP40001;002001012;0,6x2|" + ERROR_0002,
                          "40002|0000020010000040002R1012%792g|" + Aceita},
                         {"40002|0.672"},
                         QString()},
        TextoControlador{"AplipackProdutoQueNaoENumero", 4, ORVEL_SIM_APLIPACK, EsteiraAplipack, {}, {},
                         {"01AP40001;00A001012;0.792", "01AP40002;002001012;0.792"},
                         {"null|01AP40001;00A001012;0.792|" + ERROR_0001,
                          "40002|0000020010000040002R1012%792g|" + Aceita},
                         {"40002|0.672"},
                         QString()}),
    [](const ::testing::TestParamInfo<TextoControlador>& i) { return std::string(i.param.nome); });

} // namespace
