// orvel-diag leitura: the fields a technician sees for a reading string, and its exit codes.

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct Resultado {
    int codigo;
    QByteArray saida, erro;
};

Resultado leitura(const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral(ORVEL_DIAG), QStringList{"leitura"} + argumentos);
    EXPECT_TRUE(p.waitForFinished(15000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST(OrvelDiagLeitura, MostraOsSeisCampos) {
    const struct {
        const char* leitura;
        const char* saida;
    } casos[] = {
        {"0000010020000001002R1008%25000g",
         "FCodigoProduto=1002\nFNumeroCaixa=0000001002\nFTemperatura=R\nFTipoLinha=1\nFPecas=08\nFPeso=25000\n"},
        // only the first "g" of the weight goes
        {"0000000070000000003R1012%1g5g",
         "FCodigoProduto=7\nFNumeroCaixa=0000000003\nFTemperatura=R\nFTipoLinha=1\nFPecas=12\nFPeso=15g\n"},
        // a barcode without the weight
        {"0000010010000001005R1010%",
         "FCodigoProduto=1001\nFNumeroCaixa=0000001005\nFTemperatura=R\nFTipoLinha=1\nFPecas=10\nFPeso=\n"},
    };
    for (const auto& c : casos) {
        const Resultado r = leitura({QString::fromLatin1(c.leitura)});
        EXPECT_EQ(r.codigo, 0) << c.leitura << ": " << r.erro.toStdString();
        EXPECT_EQ(r.saida, QByteArray(c.saida)) << c.leitura;
    }
}

TEST(OrvelDiagLeitura, EntradaInvalidaFalha) {
    // a product code that is not a number
    const Resultado r = leitura({QStringLiteral("00000A0020000001002R1008%25000g")});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.saida.isEmpty()) << r.saida.toStdString();
    EXPECT_TRUE(r.erro.startsWith("orvel-diag leitura: ")) << r.erro.toStdString();

    // no string, or two: a usage error
    EXPECT_EQ(leitura({}).codigo, 2);
    EXPECT_EQ(leitura({"a", "b"}).codigo, 2);
}

} // namespace
