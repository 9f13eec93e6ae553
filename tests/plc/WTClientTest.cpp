// libWTClient against the simulated PLC: the station's item registration, the handshake that hands
// over readings, the failure codes, and a device that goes away, hangs or talks garbage.

#include "WTClient.h"
#include "ProcessoSimulador.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// leitura1 has 31 characters, so slot 31 reads 0 and LeTexto stops on it. leitura2 fills all 32
// slots, so the loop ends with dados.
const QByteArray leitura1 = "0001234560000000042R1003%12345g";
const QByteArray leitura2 = "0009876540000000043R1001%987654g"; // 32 characters: every slot used

QString servidor(quint16 porta) {
    return QStringLiteral("127.0.0.1:%1").arg(porta);
}

// Port 0 lets the system pick a free port; nothing listens on it after return, so connects to it
// are refused, and a simulator can be started on it later.
quint16 portaFechada() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort(); // closed when s goes away
}

// The station's view of the PLC: a connection, one group and the 34 slots registered as the engine
// does (the flags, then "TagRead[n]" for n = 0..31).
struct Estacao {
    // conexao starts as WTCLIENT_NAO_CONECTADO so the destructor skips DisconnectOPC when Conecta
    // failed or was never called.
    int32_t conexao = WTCLIENT_NAO_CONECTADO, grupo = 0, escrita = 0, ident = 0;
    // The handles are kept in slot order 0..31, and LeTexto rebuilds the text in that order.
    std::vector<int32_t> dados;

    bool Conecta(const QString& nome, const QString& tagLeitura = QStringLiteral("0")) {
        conexao = ConnectOPC("", nome.toLatin1().constData(), -1);
        if (conexao < 0)
            return false;
        int32_t taxa = 0;
        float bandaMorta = 0;
        // The group must exist before Adiciona runs, since Adiciona registers items under the
        // member grupo.
        grupo = AddOPCGroup(conexao, "", &taxa, &bandaMorta);
        escrita = Adiciona("98");
        ident = Adiciona("99");
        for (int n = 0; n < 32; ++n)
            dados.push_back(Adiciona(tagLeitura + QStringLiteral("[%1]").arg(n)));
        // Success means every handle is positive; the failure codes compared in these tests are
        // what a failed call returns instead of a handle.
        return grupo > 0 && escrita > 0 && ident > 0 &&
               std::all_of(dados.begin(), dados.end(), [](int32_t h) { return h > 0; });
    }
    int32_t Adiciona(const QString& nome) {
        char buffer[WTCLIENT_TAMANHO_TEXTO] = {}; // the engine's zero-filled 100-byte buffer
        // qstrncpy always NUL-terminates and truncates long names to fit the buffer.
        qstrncpy(buffer, nome.toLatin1().constData(), sizeof buffer);
        return AddOPCItem(conexao, grupo, buffer);
    }
    int32_t Escreve(int32_t item, const char* texto) {
        // Zero-initialising leaves the rest of texto as NULs after the copied text.
        TVarianteOPC v{};
        qstrncpy(v.texto, texto, sizeof v.texto);
        return WriteOPCItem(conexao, grupo, item, &v, 0);
    }
    QByteArray Le(int32_t item, int32_t* status = nullptr) {
        TVarianteOPC v{};
        TFileTimeOPC horario{};
        // Starting at -1 makes the check below fail if ReadOPCItem never writes the quality.
        int32_t qualidade = -1;
        const int32_t r = ReadOPCItem(conexao, grupo, item, &v, &horario, &qualidade);
        if (status)
            *status = r;
        EXPECT_EQ(qualidade, r == WTCLIENT_OK ? WTCLIENT_QUALIDADE_BOA : WTCLIENT_QUALIDADE_RUIM);
        // The text is taken up to its first NUL. On a failed read, v stays zeroed and the result
        // is "".
        return QByteArray(v.texto);
    }
    // The engine's rule: one character per slot, the value being its code (0 ends the text here).
    QByteArray LeTexto() {
        QByteArray r;
        for (const int32_t item : dados) {
            // toInt yields 0 both for "0" and for text that does not parse, and either ends the
            // text.
            const int codigo = Le(item).toInt();
            if (codigo == 0)
                break;
            r += char(codigo);
        }
        return r;
    }
    bool EsperaIdent(const QByteArray& valor) {
        // qWaitFor processes Qt events between tries and gives up after 5000 ms.
        return QTest::qWaitFor([&] { return Le(ident) == valor; }, 5000);
    }
    ~Estacao() {
        if (conexao > 0)
            DisconnectOPC(conexao);
    }
};

} // namespace

TEST(WTClient, ServidorInalcancavelOuNomeInvalidoNaoConecta) {
    // The names are a closed port, a missing port, port 0, a port above 65535, a unit above 255
    // and an empty name. They follow the same rules as InterpretaServidor.
    const QString nomes[] = {
        servidor(portaFechada()),          QStringLiteral("127.0.0.1"),         QStringLiteral("127.0.0.1:0"),
        QStringLiteral("127.0.0.1:70000"), QStringLiteral("127.0.0.1:502/300"), QString()};
    for (const QString& nome : nomes)
        EXPECT_EQ(ConnectOPC("", nome.toLatin1().constData(), -1), WTCLIENT_NAO_CONECTADO)
            << nome.toStdString();
    EXPECT_EQ(ConnectOPC("", nullptr, -1), WTCLIENT_NAO_CONECTADO);
}

TEST(WTClient, HandshakeEntregaAsLeiturasEmOrdem) {
    QTemporaryDir pasta;
    const QString registro = pasta.filePath("escritas.txt");
    ProcessoSimulador plc;
    // The characters start at register 10, so "10[n]" must address register 10 + n.
    plc.Inicia(ORVEL_SIM_PLC, {"--porta-tcp", "0", "--tag-leitura", "10", "--registro", registro,
                               QString::fromLatin1(leitura1), QString::fromLatin1(leitura2)});
    // EsperaPorta gives 0 when the simulator never reported a port.
    const quint16 porta = plc.EsperaPorta();
    ASSERT_NE(porta, 0) << plc.Erro().toStdString();

    Estacao e;
    // Unit 1 and read tag "10", so slot n addresses register 10 + n.
    ASSERT_TRUE(e.Conecta(servidor(porta) + "/1", QStringLiteral("10")));
    EXPECT_EQ(e.Le(e.ident), "0"); // nothing before the station says it is available

    ASSERT_EQ(e.Escreve(e.escrita, "1"), WTCLIENT_OK); // Aguardando
    // After 98 becomes 1, the simulator loads the next reading into the slots and sets 99 to 1.
    ASSERT_TRUE(e.EsperaIdent("1"));
    EXPECT_EQ(e.LeTexto(), leitura1);

    // The station acknowledges a box by clearing 98 and then 99, and sets 98 again to ask for the
    // next one.
    EXPECT_EQ(e.Escreve(e.escrita, "0"), WTCLIENT_OK); // Sincronizar
    EXPECT_EQ(e.Escreve(e.ident, "0"), WTCLIENT_OK);
    EXPECT_EQ(e.Le(e.ident), "0");
    EXPECT_EQ(e.Escreve(e.escrita, "1"), WTCLIENT_OK); // Aguardando after the box
    ASSERT_TRUE(e.EsperaIdent("1"));
    EXPECT_EQ(e.LeTexto(), leitura2);

    TVarianteOPC v{};
    TFileTimeOPC horario{};
    int32_t qualidade = 0;
    ASSERT_EQ(ReadOPCItem(e.conexao, e.grupo, e.dados[0], &v, &horario, &qualidade), WTCLIENT_OK);
    double data = 0;
    ASSERT_EQ(ConvertFileTimeToVBDate(&horario, &data), WTCLIENT_OK);
    // The item's time stamp, as days since 1899-12-30, must fall within the current UTC day.
    const double hoje = double(QDate(1899, 12, 30).daysTo(QDateTime::currentDateTimeUtc().date()));
    EXPECT_GE(data, hoje);
    EXPECT_LT(data, hoje + 1.0);

    // The simulator writes the log asynchronously, so the test waits until the file is non-empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(registro).size() > 0; }, 5000));
    QFile f(registro);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One line per write, as "escrita register=value", in the order the station made the writes.
    EXPECT_EQ(f.readAll(), "escrita 98=1\nescrita 98=0\nescrita 99=0\nescrita 98=1\n");
}

// A device that writes registers only through function 16 (write multiple registers) refuses
// function 6 as an illegal function: the station's writes still reach it.
TEST(WTClient, DispositivoSoComEscritaMultiplaRecebeAsEscritas) {
    QTemporaryDir pasta;
    const QString registro = pasta.filePath("escritas.txt");
    ProcessoSimulador plc;
    plc.Inicia(ORVEL_SIM_PLC, {"--porta-tcp", "0", "--so-escrita-multipla", "--registro", registro, "x"});
    const quint16 porta = plc.EsperaPorta();
    ASSERT_NE(porta, 0) << plc.Erro().toStdString();
    Estacao e;
    ASSERT_TRUE(e.Conecta(servidor(porta)));
    EXPECT_EQ(e.Escreve(e.escrita, "1"), WTCLIENT_OK);
    ASSERT_TRUE(e.EsperaIdent("1"));
    EXPECT_EQ(e.Escreve(e.escrita, "0"), WTCLIENT_OK);
    EXPECT_EQ(e.Escreve(e.ident, "0"), WTCLIENT_OK);
    EXPECT_EQ(e.Le(e.ident), "0");
    QFile f(registro);
    // The file grows asynchronously, so the test waits for the full expected length before reading
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.size() >= qint64(qstrlen("escrita 98=1\nescrita 98=0\nescrita 99=0\n")); }, 5000));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "escrita 98=1\nescrita 98=0\nescrita 99=0\n");
}

TEST(WTClient, HandlesENomesInvalidosDaoOsCodigosDeFalha) {
    ProcessoSimulador plc;
    // The device has registers 0..199. Names that parse are checked against it: "200", and
    // "190[10]" = 200, are refused by the device. Names that do not parse are invalid before any
    // request.
    plc.Inicia(ORVEL_SIM_PLC, {"--porta-tcp", "0", "--registradores", "200", "x"});
    const quint16 porta = plc.EsperaPorta();
    ASSERT_NE(porta, 0) << plc.Erro().toStdString();
    Estacao e;
    ASSERT_TRUE(e.Conecta(servidor(porta)));

    const std::pair<const char*, int32_t> itens[] = {
        {"abc", WTCLIENT_ITEM_INVALIDO}, {"1[", WTCLIENT_ITEM_INVALIDO}, {"65535[1]", WTCLIENT_ITEM_INVALIDO},
        {"", WTCLIENT_ITEM_INVALIDO},    {"200", WTCLIENT_RECUSADO},     {"190[10]", WTCLIENT_RECUSADO},
    };
    for (const auto& [nome, codigo] : itens)
        EXPECT_EQ(e.Adiciona(nome), codigo) << nome;
    EXPECT_EQ(AddOPCItem(e.conexao, e.grupo + 100, "1"), WTCLIENT_GRUPO_INVALIDO);
    EXPECT_EQ(AddOPCItem(e.conexao, e.grupo, nullptr), WTCLIENT_ARGUMENTO_INVALIDO);

    // Values outside -32768..65535, or that are not integers, are refused before anything is sent.
    for (const char* texto : {"", "x", "1.5", "65536", "-32769"})
        EXPECT_EQ(e.Escreve(e.escrita, texto), WTCLIENT_ARGUMENTO_INVALIDO) << texto;
    EXPECT_EQ(e.Escreve(e.escrita, "-1"), WTCLIENT_OK);
    EXPECT_EQ(e.Le(e.escrita), "65535");

    // The count is the whole register address space, not the number of items added.
    EXPECT_EQ(NumberOfOPCItems(e.conexao), 65536);
    char nome[WTCLIENT_TAMANHO_TEXTO];
    // Items are named by register number; the result is the name's length.
    EXPECT_EQ(GetOPCItemName(e.conexao, 98, nome, sizeof nome), 2);
    EXPECT_STREQ(nome, "98");
    EXPECT_EQ(GetOPCItemName(e.conexao, 65536, nome, sizeof nome), WTCLIENT_ITEM_INVALIDO);
    // "12345" plus its NUL needs 6 bytes, so a 5-byte buffer is refused and the buffer is left
    // empty.
    EXPECT_EQ(GetOPCItemName(e.conexao, 12345, nome, 5), WTCLIENT_ARGUMENTO_INVALIDO);
    EXPECT_STREQ(nome, "");

    // A second group does not own the first one's items.
    int32_t taxa = 0;
    const int32_t outro = AddOPCGroup(e.conexao, "", &taxa, nullptr);
    ASSERT_GT(outro, e.grupo);
    // A null value pointer is rejected before item ownership is checked.
    EXPECT_EQ(ReadOPCItem(e.conexao, outro, e.escrita, nullptr, nullptr, nullptr),
              WTCLIENT_ARGUMENTO_INVALIDO);
    TVarianteOPC v{};
    // With a valid pointer, the item is refused because it belongs to the first group.
    EXPECT_EQ(ReadOPCItem(e.conexao, outro, e.escrita, &v, nullptr, nullptr), WTCLIENT_ITEM_INVALIDO);

    // Removal, as the engine disconnects: items, group, connection; the handles are then dead.
    EXPECT_EQ(RemoveOPCItem(e.conexao, e.grupo, e.escrita), WTCLIENT_OK);
    EXPECT_EQ(RemoveOPCItem(e.conexao, e.grupo, e.escrita), WTCLIENT_ITEM_INVALIDO);
    int32_t status = 0;
    e.Le(e.escrita, &status);
    EXPECT_EQ(status, WTCLIENT_ITEM_INVALIDO);
    // Removing the group also kills its remaining items, and reading them reports a dead group.
    EXPECT_EQ(RemoveOPCGroup(e.conexao, e.grupo), WTCLIENT_OK);
    e.Le(e.ident, &status);
    EXPECT_EQ(status, WTCLIENT_GRUPO_INVALIDO);
    EXPECT_EQ(RemoveOPCGroup(e.conexao, e.grupo), WTCLIENT_GRUPO_INVALIDO);
    EXPECT_EQ(DisconnectOPC(e.conexao), WTCLIENT_OK);
    EXPECT_EQ(DisconnectOPC(e.conexao), WTCLIENT_NAO_CONECTADO);
    EXPECT_EQ(NumberOfOPCItems(e.conexao), WTCLIENT_NAO_CONECTADO);
    EXPECT_EQ(AddOPCGroup(e.conexao, "", &taxa, nullptr), WTCLIENT_NAO_CONECTADO);
    // The handle is reset so the destructor does not disconnect a second time.
    e.conexao = WTCLIENT_NAO_CONECTADO;
}

TEST(WTClient, DispositivoQueSomeEhDesconexaoEVoltaSozinho) {
    // A fixed port lets the restarted simulator come back where the client expects it.
    const quint16 porta = portaFechada();
    const QStringList argumentos = {"--porta-tcp", QString::number(porta), "x"};
    auto plc = std::make_unique<ProcessoSimulador>();
    plc->Inicia(ORVEL_SIM_PLC, argumentos);
    ASSERT_EQ(plc->EsperaPorta(), porta) << plc->Erro().toStdString();
    Estacao e;
    ASSERT_TRUE(e.Conecta(servidor(porta)));
    ASSERT_EQ(e.Escreve(e.escrita, "7"), WTCLIENT_OK);

    plc->Mata();
    int32_t status = WTCLIENT_OK;
    // The failed read leaves the text empty.
    EXPECT_EQ(e.Le(e.escrita, &status), "");
    EXPECT_EQ(status, WTCLIENT_NAO_CONECTADO);
    EXPECT_EQ(e.Escreve(e.escrita, "1"), WTCLIENT_NAO_CONECTADO); // no SIGPIPE, no crash
    e.Le(e.escrita, &status);
    EXPECT_EQ(status, WTCLIENT_NAO_CONECTADO);

    plc = std::make_unique<ProcessoSimulador>();
    plc->Inicia(ORVEL_SIM_PLC, argumentos);
    ASSERT_EQ(plc->EsperaPorta(), porta) << plc->Erro().toStdString();
    // The client reconnects on its own during later calls, so the write is retried for up to 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.Escreve(e.escrita, "5") == WTCLIENT_OK; }, 5000));
    EXPECT_EQ(e.Le(e.escrita), "5");
}

TEST(WTClient, DispositivoCaladoLixoOuQueDerrubaFalhaSemTravar) {
    // A silent device and a dropped link both report no connection. Garbage reports an invalid
    // answer.
    const std::pair<const char*, int32_t> casos[] = {
        {"--trava-apos", WTCLIENT_NAO_CONECTADO},
        {"--lixo-apos", WTCLIENT_RESPOSTA_INVALIDA},
        {"--desconecta-apos", WTCLIENT_NAO_CONECTADO},
    };
    for (const auto& [opcao, codigo] : casos) {
        ProcessoSimulador plc;
        // One good answer (the register check of AddOPCItem), then the failure.
        plc.Inicia(ORVEL_SIM_PLC, {"--porta-tcp", "0", opcao, "1", "x"});
        const quint16 porta = plc.EsperaPorta();
        ASSERT_NE(porta, 0) << plc.Erro().toStdString();
        const int32_t conexao = ConnectOPC("", servidor(porta).toLatin1().constData(), -1);
        ASSERT_GT(conexao, 0);
        int32_t taxa = 0;
        const int32_t grupo = AddOPCGroup(conexao, "", &taxa, nullptr);
        const int32_t item = AddOPCItem(conexao, grupo, "99");
        ASSERT_GT(item, 0) << opcao;
        TVarianteOPC v{};
        QElapsedTimer relogio;
        relogio.start();
        EXPECT_EQ(ReadOPCItem(conexao, grupo, item, &v, nullptr, nullptr), codigo) << opcao;
        // A hung device must fail within a bounded time instead of blocking the caller.
        EXPECT_LT(relogio.elapsed(), 3 * WTCLIENT_TEMPO_RESPOSTA_MS) << opcao;
        EXPECT_STREQ(v.texto, "") << opcao;
        // Until the reconnection interval has passed, calls fail at once.
        relogio.restart();
        // The link is now marked down, so the next call fails at once instead of waiting out
        // another timeout.
        EXPECT_EQ(ReadOPCItem(conexao, grupo, item, &v, nullptr, nullptr), WTCLIENT_NAO_CONECTADO) << opcao;
        EXPECT_LT(relogio.elapsed(), WTCLIENT_TEMPO_RESPOSTA_MS / 2) << opcao;
        EXPECT_EQ(DisconnectOPC(conexao), WTCLIENT_OK);
    }
}

TEST(WTClient, ChamadasDeVariasThreadsNaMesmaConexao) {
    ProcessoSimulador plc;
    plc.Inicia(ORVEL_SIM_PLC, {"--porta-tcp", "0", "x"});
    const quint16 porta = plc.EsperaPorta();
    ASSERT_NE(porta, 0) << plc.Erro().toStdString();
    const int32_t conexao = ConnectOPC("", servidor(porta).toLatin1().constData(), -1);
    ASSERT_GT(conexao, 0);
    int32_t taxa = 0;
    const int32_t grupo = AddOPCGroup(conexao, "", &taxa, nullptr);

    // Each thread writes and reads back its own register; a shared link used without the lock mixes
    // up the answers (or the streams) and some read-back differs.
    constexpr int threads = 4, voltas = 100;
    // The counter is atomic because all threads increment it at once.
    std::atomic<int> erros{0};
    std::vector<std::thread> trabalhadores;
    for (int t = 0; t < threads; ++t)
        trabalhadores.emplace_back([&, t] {
            const int32_t item = AddOPCItem(conexao, grupo, QByteArray::number(120 + t).constData());
            for (int i = 0; i < voltas; ++i) {
                TVarianteOPC v{};
                qstrncpy(v.texto, QByteArray::number(t * 1000 + i).constData(), sizeof v.texto);
                if (WriteOPCItem(conexao, grupo, item, &v, 0) != WTCLIENT_OK)
                    ++erros;
                TVarianteOPC lido{};
                if (ReadOPCItem(conexao, grupo, item, &lido, nullptr, nullptr) != WTCLIENT_OK ||
                    qstrcmp(lido.texto, v.texto) != 0)
                    ++erros;
            }
        });
    for (auto& t : trabalhadores)
        t.join();
    // Any mismatch or failed call from any thread shows up here.
    EXPECT_EQ(erros.load(), 0);
    EXPECT_EQ(DisconnectOPC(conexao), WTCLIENT_OK);
}
