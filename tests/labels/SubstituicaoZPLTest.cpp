// The pure text work of labels: placeholder substitution, port classes, box number masks and the
// parameter list.

#include "Excecoes.h"
#include "SaidaImpressora.h"
#include "U_EtiquetaZPL.h"
#include "U_GeraEtiquetaProducao.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// "ABC" as the data statement delivers a UNICODE column: hexadecimal UTF-16, low byte first.
QString Hex(const QString& texto) {
    QString r;
    for (QChar c : texto)
        r += QStringLiteral("%1%2").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')).arg(c.unicode() >> 8, 2, 16,
                                                                                          QLatin1Char('0'));
    return r;
}

struct CasoSubstituicao {
    const char* nome;
    QString modelo;
    QList<TCampoEtiqueta> campos;
    QString esperado;
};

} // namespace

TEST(SubstituicaoZPL, TabelaDeCasos) {
    const QList<CasoSubstituicao> casos = {
        {"coluna simples", QStringLiteral("^FD<<PESO>>^FS"), {{"PESO", "12,5"}}, QStringLiteral("^FD12,5^FS")},
        {"todas as ocorrências", QStringLiteral("<<PESO>>|<<PESO>>"), {{"PESO", "1"}}, QStringLiteral("1|1")},
        {"só em minúsculas: não substitui", QStringLiteral("<<peso>>"), {{"PESO", "1"}}, QStringLiteral("<<peso>>")},
        {"as duas grafias quando a exata existe", QStringLiteral("<<peso>>/<<PESO>>/<<Peso>>"), {{"PESO", "7"}},
         QStringLiteral("7/7/7")},
        {"rótulo que não é coluna fica", QStringLiteral("<<LOTE>> <<PESO>>"), {{"PESO", "2"}},
         QStringLiteral("<<LOTE>> 2")},
        {"UNICODE decodificado", QStringLiteral("^FD<<UNICODE DESCR>>^FS"), {{"DESCR", Hex(QStringLiteral("Coxão é"))}},
         QStringLiteral("^FDCoxão é^FS")},
        {"UNICODE e simples da mesma coluna", QStringLiteral("<<D>>:<<UNICODE D>>"), {{"D", Hex(QStringLiteral("ñ"))}},
         QStringLiteral("f100:ñ")},
        {"UNICODE em minúsculas sem a grafia exata", QStringLiteral("<<unicode D>>"), {{"D", Hex(QStringLiteral("a"))}},
         QStringLiteral("<<unicode D>>")},
        {"valor com marcador de coluna posterior", QStringLiteral("<<A>>"), {{"A", "x<<B>>y"}, {"B", "2"}},
         QStringLiteral("x2y")},
        {"valor com marcador de coluna anterior fica", QStringLiteral("<<B>>"), {{"A", "1"}, {"B", "<<A>>"}},
         QStringLiteral("<<A>>")},
        {"valor vazio", QStringLiteral("[<<A>>]"), {{"A", ""}}, QStringLiteral("[]")},
        {"marcadores encaixados", QStringLiteral("<<<A>>>"), {{"A", "1"}}, QStringLiteral("<1>")},
        {"marcador dentro de texto aberto", QStringLiteral("<<X<<A>>"), {{"A", "1"}}, QStringLiteral("<<X1")},
        {"valor com sinais forma marcador", QStringLiteral("<<A>>B>>"), {{"A", "<<"}, {"B", "ok"}},
         QStringLiteral("ok")},
        {"sem marcadores", QStringLiteral("^XA^XZ"), {{"A", "1"}}, QStringLiteral("^XA^XZ")},
        {"modelo vazio", QString(), {{"A", "1"}}, QString()},
        {"abre sem fechar", QStringLiteral("<<A>> <<B"), {{"A", "1"}, {"B", "2"}}, QStringLiteral("1 <<B")},
        {"acentos no texto do modelo", QStringLiteral("Produção <<A>>"), {{"A", "é"}}, QStringLiteral("Produção é")},
    };
    for (const auto& c : casos) {
        const TModeloZPL modelo(c.modelo);
        EXPECT_EQ(modelo.Substitui(c.campos), c.esperado) << c.nome;
        // The prepared template and the literal rules agree on every case.
        EXPECT_EQ(TModeloZPL::SubstituiPassoAPasso(c.modelo, c.campos), c.esperado) << c.nome;
    }
}

TEST(SubstituicaoZPL, ModeloPreparadoServeVariasLinhas) {
    const TModeloZPL modelo(QStringLiteral("^FD<<NUMERO_CAIXA>>^FS^FD<<PESO>>^FS"));
    EXPECT_EQ(modelo.Substitui({{"NUMERO_CAIXA", "001"}, {"PESO", "1,5"}}), QStringLiteral("^FD001^FS^FD1,5^FS"));
    EXPECT_EQ(modelo.Substitui({{"NUMERO_CAIXA", "002"}, {"PESO", "<2>"}}), QStringLiteral("^FD002^FS^FD<2>^FS"));
    EXPECT_EQ(modelo.Substitui({{"NUMERO_CAIXA", "003"}, {"PESO", ""}}), QStringLiteral("^FD003^FS^FD^FS"));
}

TEST(PortasImpressora, Classes) {
    const struct {
        QString porta;
        bool aceitaPrn;
        TClassePorta classe;
    } casos[] = {
        {"GENERIC", false, TClassePorta::Generic},
        {"generic", false, TClassePorta::Generic},
        {"TSPRN", false, TClassePorta::DocumentoTexto},
        {"tsprn", false, TClassePorta::Invalida}, // exact case only, and no file of that name either
        {"PRN", false, TClassePorta::Lpt},        // the plant stations' PRN is LPT1
        {"PRN", true, TClassePorta::DocumentoTexto},
        {"prn", true, TClassePorta::Lpt},
        {"LPT1", false, TClassePorta::Lpt},
        {"lpt2", false, TClassePorta::Lpt},
        {"LPT0", false, TClassePorta::Invalida},
        {"COM2", false, TClassePorta::Serial},
        {"com3", false, TClassePorta::Serial},
        {"COM0", false, TClassePorta::Invalida},
        {"192.168.0.50:9100", false, TClassePorta::Tcp},
        {"zebra-linha3:9100", false, TClassePorta::Tcp},
        {"[::1]:9100", false, TClassePorta::Tcp},
        {"127.0.0.1:9100 ", false, TClassePorta::Tcp}, // blanks around the name do not count
        {" LPT1", false, TClassePorta::Lpt},
        {"\\\\servidor\\zebra", false, TClassePorta::Spooler},
        {"\\\\servidor\\zebra\\x", false, TClassePorta::Invalida},
        {"/tmp/a:9100", false, TClassePorta::Arquivo},
        {"/dev/ttyS0", false, TClassePorta::Arquivo},
        {"etiquetas/caixa.prn", false, TClassePorta::Arquivo},
        {"zebra", false, TClassePorta::Invalida},
        {"C:\\etiqueta.prn", false, TClassePorta::Invalida},
        {"", false, TClassePorta::Vazia},
        {"   ", false, TClassePorta::Vazia},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ClassificaPorta(c.porta, c.aceitaPrn), c.classe) << c.porta.toStdString();
}

TEST(PortasImpressora, CaminhoDosDispositivos) {
    QTemporaryDir portas;
    qputenv("ORVEL_PORTAS", portas.path().toLocal8Bit());
    const struct {
        QString porta;
        bool aceitaPrn;
        QString caminho;
    } casos[] = {
        {"LPT1", false, "/dev/usb/lp0"},
        {"lpt3", false, "/dev/usb/lp2"},
        {"PRN", false, "/dev/usb/lp0"},
        {"PRN", true, ""}, // the text-document printer
        {"COM2", false, portas.filePath("COM2")},
        {"com3", false, portas.filePath("COM3")},
        {"/var/etiquetas/x.prn ", false, "/var/etiquetas/x.prn"},
        {"127.0.0.1:9100", false, ""},
        {"zebra", false, ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CaminhoPorta(c.porta, c.aceitaPrn), c.caminho) << c.porta.toStdString();
    // Without the folder, the serial ports of the system.
    qunsetenv("ORVEL_PORTAS");
    EXPECT_EQ(CaminhoPorta(QStringLiteral("COM2")), QStringLiteral("/dev/ttyS1"));
}

TEST(NumeroCaixa, Mascaras) {
    const QString sete = QStringLiteral("7"), vazio, letra = QStringLiteral("A");
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("00000000"), 52, nullptr), QStringLiteral("00000052"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("00000000"), 52, &sete), QStringLiteral("00000052007"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("######0"), 52, nullptr), QStringLiteral("52"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("CX-000000"), 52, nullptr), QStringLiteral("CX-000052"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("0000"), 123456, nullptr), QStringLiteral("123456"));
    // Every character but "0" and "#" is copied in place, separators included.
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("0000-0000"), 52, nullptr), QStringLiteral("0000-0052"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("00 00"), 52, nullptr), QStringLiteral("00 52"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("CX 000.000"), 52, nullptr), QStringLiteral("CX 000.052"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("00.00"), 123456, nullptr), QStringLiteral("1234.56"));
    // A factory code that is empty or not a number leaves the box without a number.
    EXPECT_THROW(FormataNumeroCaixa(QStringLiteral("00000000"), 52, &vazio), EConvertError);
    EXPECT_THROW(FormataNumeroCaixa(QStringLiteral("00000000"), 52, &letra), EConvertError);
}

TEST(ParametrosEtiqueta, PrimeiroDoNomeVence) {
    TParametrosEtiquetaList lista;
    EXPECT_EQ(lista.Add(QStringLiteral("Peso"), 1.5, TFieldType::ftFloat), 0);
    EXPECT_EQ(lista.Add(QStringLiteral("PESO"), 9.0, TFieldType::ftFloat), 1);
    ASSERT_NE(lista.Params(QStringLiteral("peso")), nullptr);
    EXPECT_EQ(lista.Params(QStringLiteral("peso"))->valor.toDouble(), 1.5);
    EXPECT_EQ(lista.Params(QStringLiteral("LOTE")), nullptr);
    EXPECT_EQ(lista.Items(1)->valor.toDouble(), 9.0);
    EXPECT_THROW(lista.Items(2), Exception);
}
