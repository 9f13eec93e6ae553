// orvel-diag zpl --png: a layout's labels drawn into PNG files (instead of, or as well as, being
// sent to a printer), and a ZPL file drawn as it stands. orvel-diag zpl --verifica: the label check
// on a file and on a layout, what it reads and its verdict.

#include "BancoDeTeste.h"
#include "DesenhoZpl.h"
#include "ImpressoraSimulada.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TSaida {
    int codigo = -1;
    QByteArray saida, erro;
};

TSaida Roda(const QStringList& argumentos, const QByteArray& entrada = {}) {
    QProcess p;
    p.start(QStringLiteral(ORVEL_DIAG), QStringList{QStringLiteral("zpl")} + argumentos);
    p.write(entrada);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

class OrvelDiagZplPngTest : public TesteComBanco {
  protected:
    void SetUp() override {
        TesteComBanco::SetUp();
        // One label per row; each row's label has a box as wide as its number times 10 dots.
        Banco->Executa(QStringLiteral(
            "INSERT INTO orvel_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta, "
            "layout_etiqueta_300dpi, layout_etiqueta_600dpi) VALUES (70, 'teste', "
            "'select n NUM from generate_series(1, CAST(:QUANTIDADE AS integer)) n order by n', 1, "
            "'^XA^PW200^LL100^FO0,0^GB<<NUM>>0,10,10^FS^XZ', '^XA^PW300^LL150^XZ', '^XA^PW600^LL300^XZ')"));
        // A box number in Code 128 and, as serial (21), in a GS1-128 with the weight.
        Banco->Executa(QStringLiteral(
            "INSERT INTO orvel_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, layout_etiqueta, "
            "layout_etiqueta_300dpi, layout_etiqueta_600dpi) VALUES (71, 'caixa', "
            "'select CAST(:NUMERO_CAIXA AS text) NUMERO_CAIXA, ''020600'' PESO_GS1', 1, "
            "'^XA^PW800^LL500^FO40,40^BY3^BCN,120,Y,N,N^FD<<NUMERO_CAIXA>>^FS"
            "^FO40,260^BY2^BCN,120,Y,N,N,D^FD(3103)<<PESO_GS1>>(21)<<NUMERO_CAIXA>>^FS^XZ', "
            "'^XA^XZ', '^XA^XZ')"));
    }
    QTemporaryDir Pasta;
};

} // namespace

TEST_F(OrvelDiagZplPngTest, LayoutDesenhadoEmVezDeMostrado) {
    const QString png = Pasta.filePath(QStringLiteral("etiqueta.png"));
    const TSaida r = Roda({"--db", Banco->Conninfo(), "--layout", "70", "--resolucao", "1", "--param",
                           "QUANTIDADE=2", "--png", png});
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    const QString um = Pasta.filePath(QStringLiteral("etiqueta-1.png")),
                  dois = Pasta.filePath(QStringLiteral("etiqueta-2.png"));
    EXPECT_EQ(QString::fromUtf8(r.saida), QStringLiteral("png=%1\npng=%2\n").arg(um, dois));
    const QImage a(um), b(dois);
    EXPECT_EQ(a.size(), QSize(200, 100));
    EXPECT_EQ(Tinta(a), QRect(0, 0, 10, 10));
    EXPECT_EQ(Tinta(b), QRect(0, 0, 20, 10));

    // The 300 dpi template at 12 dots per mm.
    const TSaida r300 = Roda({"--db", Banco->Conninfo(), "--layout", "70", "--resolucao", "2", "--param",
                              "QUANTIDADE=1", "--png", png});
    ASSERT_EQ(r300.codigo, 0) << r300.erro.toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(300, 150));
}

TEST_F(OrvelDiagZplPngTest, EnviadoEDesenhado) {
    ImpressoraSimulada impressora;
    const QString png = Pasta.filePath(QStringLiteral("enviada.png"));
    const TSaida r = Roda({"--db", Banco->Conninfo(), "--layout", "70", "--resolucao", "1", "--param",
                           "QUANTIDADE=1", "--porta", impressora.Endereco(), "--png", png});
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(impressora.AguardaTrabalhos(1),
              QList<QByteArray>{"^XA^PW200^LL100^FO0,0^GB10,10,10^FS^XZ\r\n"});
    EXPECT_EQ(Tinta(QImage(png)), QRect(0, 0, 10, 10));
}

TEST_F(OrvelDiagZplPngTest, ArquivoZplComoEsta) {
    const QString zpl = Pasta.filePath(QStringLiteral("etiqueta.zpl")),
                  png = Pasta.filePath(QStringLiteral("e.png"));
    const QByteArray texto = "^XA^PW240^LL120^FO10,10^GB30,30,30^FS^QQ^XZ";
    QFile f(zpl);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(texto);
    f.close();
    const TSaida r = Roda({"--arquivo", zpl, "--png", png, "--resolucao", "2"});
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.saida),
              QStringLiteral("aviso=^QQ (posição %1): comando desconhecido\npng=%2\n")
                  .arg(texto.indexOf("^QQ"))
                  .arg(png));
    const QImage i(png);
    EXPECT_EQ(i.size(), QSize(240, 120));
    EXPECT_EQ(Tinta(i), QRect(10, 10, 30, 30));

    // From standard input; without ^XZ the label is still drawn, with a warning.
    const TSaida entrada = Roda({"--arquivo", "-", "--png", png}, "^XA^FO0,0^GB8,8,8^FS");
    EXPECT_EQ(entrada.codigo, 0) << entrada.erro.toStdString();
    EXPECT_EQ(QImage(png).width(), 104 * 8);

    // Failures: a file that is not there, a text without labels, wrong command lines.
    EXPECT_EQ(Roda({"--arquivo", Pasta.filePath(QStringLiteral("nada.zpl")), "--png", png}).codigo, 1);
    EXPECT_EQ(Roda({"--arquivo", "-", "--png", png}, "nenhuma etiqueta").codigo, 1);
    EXPECT_EQ(Roda({"--arquivo", zpl}).codigo, 2);
    EXPECT_EQ(Roda({"--arquivo", zpl, "--png", png, "--resolucao", "9"}).codigo, 2);
    EXPECT_EQ(Roda({"--arquivo", zpl, "--png", Pasta.filePath(QStringLiteral("sem/pasta/e.png"))}).codigo, 1);
}

// The demo's two bar codes read back from a file, with and without registered values to agree with.
TEST_F(OrvelDiagZplPngTest, VerificaArquivo) {
    const QString zpl = Pasta.filePath(QStringLiteral("caixa.zpl")), modelo = Pasta.filePath(QStringLiteral("m.zpl"));
    const QByteArray caixa = "^XA^PW800^LL1200^FO40,580^BY3^BCN,160,Y,N,N^FD00000050017^FS"
                             "^FO40,820^BY2^BCN,160,Y,N,N,D^FD(3103)020600(11)250305(17)250404(21)00000050017"
                             "(240)1001^FS^XZ";
    for (const auto& [arquivo, texto] : {std::pair{zpl, caixa},
                                         std::pair{modelo, QByteArray("^XA^FO40,580^BCN^FD<<NUMERO_CAIXA>>^FS^XZ")}}) {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }
    const TSaida r = Roda({"--arquivo", zpl, "--verifica"});
    ASSERT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.saida),
              QStringLiteral("codigo=^FO40,580 ^BC 00000050017\n"
                             "simbologia=CODE-128\n"
                             "dados=00000050017\n"
                             "codigo=^FO40,820 ^BC (3103)020600(11)250305(17)250404(21)000…\n"
                             "simbologia=CODE-128\n"
                             "dados=310302060011250305172504042100000050017<GS>2401001\n"
                             "gs1=(3103)020600 (11)250305 (17)250404 (21)00000050017 (240)1001\n"
                             "verificacao=aprovada\n"
                             "texto=Etiqueta aprovada na verificação\n"));

    // Registered values: the first that disagrees is the verdict, exit status 1.
    const TSaida peso = Roda({"--arquivo", zpl, "--verifica", "--peso", "20,601", "--validade", "04/04/2025"});
    EXPECT_EQ(peso.codigo, 1);
    EXPECT_TRUE(peso.saida.contains("verificacao=reprovada\nfalha=peso\nvalor=(3103) 020600\n")) << peso.saida.toStdString();
    const TSaida caixaErrada =
        Roda({"--arquivo", "-", "--verifica", "--caixa", "00000050018", "--modelo", modelo}, caixa);
    EXPECT_EQ(caixaErrada.codigo, 1);
    EXPECT_TRUE(caixaErrada.saida.contains("falha=número da caixa\nvalor=00000050017\n")) << caixaErrada.saida.toStdString();
    EXPECT_EQ(Roda({"--arquivo", zpl, "--verifica", "--producao", "05/03/2025", "--peso", "20.6"}).codigo, 0);

    // Wrong command lines.
    EXPECT_EQ(Roda({"--arquivo", zpl, "--peso", "20,6"}).codigo, 2);
    EXPECT_EQ(Roda({"--arquivo", zpl, "--verifica", "--validade", "31/02/2025"}).codigo, 2);
    EXPECT_EQ(Roda({"--arquivo", zpl, "--verifica", "--peso", "muito"}).codigo, 2);
}

// A layout's labels checked with its own template, which tells where the box number goes; with a
// port they go out only when they pass.
TEST_F(OrvelDiagZplPngTest, VerificaLayout) {
    const QStringList layout = {"--db", Banco->Conninfo(), "--layout", "71", "--resolucao", "1", "--param",
                                "NUMERO_CAIXA=00000050017", "--verifica"};
    const TSaida certa = Roda(layout + QStringList{"--caixa", "00000050017", "--peso", "20,6"});
    EXPECT_EQ(certa.codigo, 0) << certa.saida.toStdString() << certa.erro.toStdString();
    EXPECT_TRUE(certa.saida.contains("gs1=(3103)020600 (21)00000050017\n")) << certa.saida.toStdString();

    ImpressoraSimulada impressora;
    const TSaida errada = Roda(layout + QStringList{"--caixa", "00000050018", "--porta", impressora.Endereco()});
    EXPECT_EQ(errada.codigo, 1);
    EXPECT_TRUE(errada.saida.contains("falha=número da caixa\nvalor=00000050017\n")) << errada.saida.toStdString();
    EXPECT_TRUE(errada.erro.contains("nada enviado")) << errada.erro.toStdString();

    // The one that passes is the printer's only job.
    const TSaida enviada = Roda(layout + QStringList{"--caixa", "00000050017", "--porta", impressora.Endereco()});
    EXPECT_EQ(enviada.codigo, 0) << enviada.erro.toStdString();
    const QList<QByteArray> trabalhos = impressora.AguardaTrabalhos(1);
    ASSERT_EQ(trabalhos.size(), 1);
    EXPECT_TRUE(trabalhos[0].contains("^FD00000050017^FS")) << trabalhos[0].toStdString();
}
