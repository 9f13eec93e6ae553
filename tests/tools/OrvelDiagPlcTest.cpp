// orvel-diag plc end to end: the library loaded from the program's folder, tags read and written on
// the simulated PLC, and the station's message when the library is missing.

#include "ProcessoSimulador.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The exit code and raw bytes of both streams of one finished run.
struct Resultado {
    int codigo;
    QByteArray saida, erro;
};

// Takes the program path as an argument, so the copied binary in the missing-library test can be
// run the same way. A run over 15 s counts as a failure, but its results are still returned.
Resultado executa(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.start(programa, argumentos);
    EXPECT_TRUE(p.waitForFinished(15000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

TEST(OrvelDiagPlc, EscreveELeTagsNaOrdemDada) {
    ProcessoSimulador plc;
    // Port 0 lets the simulator pick a free port. EsperaPorta then reads that port from its
    // "escutando em" line and gives 0 if the line never appears.
    plc.Inicia(ORVEL_SIM_PLC, {"--porta-tcp", "0", "--tag-leitura", "20", "ABC"});
    const quint16 porta = plc.EsperaPorta();
    ASSERT_NE(porta, 0) << plc.Erro().toStdString();
    const QString servidor = QStringLiteral("127.0.0.1:%1/1").arg(porta);

    // Available -> the PLC presents "ABC" in registers 20.. and raises 99.
    const auto r = executa(ORVEL_DIAG, {"plc", "--servidor", servidor, "--le", "99", "--escreve", "98=1",
                                        "--le", "99", "--le", "20[0]", "--le", "20[2]", "--le", "20[3]"});
    // Reads and writes happen in argument order: 99 reads 0 before the write to 98 and 1 after it.
    // 65 and 67 are the ASCII codes of 'A' and 'C', and register 20[3] is past the end of "ABC",
    // so it reads 0.
    EXPECT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(r.saida, "99=0\n99=1\n20[0]=65\n20[2]=67\n20[3]=0\n");
    // The simulator logs each write it receives, which proves the write reached it.
    EXPECT_TRUE(plc.EsperaSaida("escrita 98=1\n"));

    // A non-numeric value passes argument parsing and fails only at the write, so the exit code is
    // 1, not the usage code 2.
    const auto falha = executa(ORVEL_DIAG, {"plc", "--servidor", servidor, "--escreve", "98=x"});
    EXPECT_EQ(falha.codigo, 1);
    EXPECT_TRUE(falha.erro.contains("escrita de 98: argumento inválido")) << falha.erro.toStdString();
}

// Exit 2 covers usage errors: no --servidor, no --le or --escreve, or an --escreve without '='.
// Exit 1 is a failed connection, here to an address given without a port.
TEST(OrvelDiagPlc, FalhasDeConexaoEDeUso) {
    const struct {
        QStringList argumentos;
        int codigo;
        const char* mensagem;
    } casos[] = {
        {{"plc", "--servidor", "127.0.0.1", "--le", "1"}, 1, "não foi possível conectar a 127.0.0.1"},
        {{"plc", "--le", "1"}, 2, "--servidor e ao menos um"},
        {{"plc", "--servidor", "127.0.0.1:1"}, 2, "--servidor e ao menos um"},
        {{"plc", "--servidor", "127.0.0.1:1", "--escreve", "98"}, 2, "--escreve espera ITEM=VALOR"},
    };
    for (const auto& c : casos) {
        const auto r = executa(ORVEL_DIAG, c.argumentos);
        EXPECT_EQ(r.codigo, c.codigo) << c.argumentos.join(' ').toStdString();
        EXPECT_TRUE(r.erro.contains(c.mensagem)) << r.erro.toStdString();
    }
}

// The copy sits in a temporary folder with no library beside it, so loading fails. Stderr must
// hold exactly the station's message and nothing else, and stdout stays empty.
TEST(OrvelDiagPlc, BibliotecaAusenteDaAMensagemDaEstacao) {
    QTemporaryDir pasta;
    const QString copia = QDir(pasta.path()).filePath("orvel-diag");
    ASSERT_TRUE(QFile::copy(ORVEL_DIAG, copia));
    const auto r = executa(copia, {"plc", "--servidor", "127.0.0.1:1502", "--le", "99"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(QString::fromUtf8(r.erro),
              QStringLiteral("Ocorreu uma falha na carga da biblioteca dinâmica \"WTClient.DLL\"!\n"));
    EXPECT_TRUE(r.saida.isEmpty());
}
