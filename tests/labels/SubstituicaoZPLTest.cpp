// The pure text work of labels: placeholder substitution and what values may carry to the printer,
// port classes, box number masks and the parameter list.

#include "ComandosZpl.h"
#include "Excecoes.h"
#include "SaidaImpressora.h"
#include "U_EtiquetaZPL.h"
#include "U_GeraEtiquetaProducao.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// "ABC" as the data statement delivers a UNICODE column: hexadecimal UTF-16, low byte first.
QString Hex(const QString& texto) {
    // Each UTF-16 unit becomes four lowercase hex digits, low byte first: 'ñ' (U+00F1) gives f1
    // then 00, "f100", which is what a plain <<D>> placeholder shows in the table below.
    QString r;
    for (QChar c : texto)
        r += QStringLiteral("%1%2").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')).arg(c.unicode() >> 8, 2, 16,
                                                                                          QLatin1Char('0'));
    return r;
}

// One row shared by the substitution tables: the template, the columns in the order they are
// applied, and the exact text expected.
struct CasoSubstituicao {
    const char* nome;
    QString modelo;
    QList<TCampoEtiqueta> campos;
    QString esperado;
};

} // namespace

TEST(SubstituicaoZPL, TabelaDeCasos) {
    // The rows pin down these rules. A placeholder spelled only in lowercase is not replaced, but
    // once the uppercase spelling exists, the other spellings of that name are replaced too.
    // <<UNICODE X>> decodes the hex while <<X>> keeps it raw. Columns apply in list order, so a
    // later column's marker inside a value is filled and an earlier one stays. "<<A>>B>>" with A =
    // "<<" becomes "<<B>>", then "ok".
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
        // The template is prepared once per row, while the static SubstituiPassoAPasso gets the
        // raw text, so both paths see the same input.
        const TModeloZPL modelo(c.modelo);
        EXPECT_EQ(modelo.Substitui(c.campos), c.esperado) << c.nome;
        // The prepared template and the literal rules agree on every case.
        EXPECT_EQ(TModeloZPL::SubstituiPassoAPasso(c.modelo, c.campos), c.esperado) << c.nome;
    }
}

TEST(SubstituicaoZPL, ModeloPreparadoServeVariasLinhas) {
    // One prepared template fills many rows; each call starts from the template, so a value from
    // an earlier row never carries into the next.
    const TModeloZPL modelo(QStringLiteral("^FD<<NUMERO_CAIXA>>^FS^FD<<PESO>>^FS"));
    EXPECT_EQ(modelo.Substitui({{"NUMERO_CAIXA", "001"}, {"PESO", "1,5"}}), QStringLiteral("^FD001^FS^FD1,5^FS"));
    // Angle brackets are not ZPL prefixes, so "<2>" goes in as written.
    EXPECT_EQ(modelo.Substitui({{"NUMERO_CAIXA", "002"}, {"PESO", "<2>"}}), QStringLiteral("^FD002^FS^FD<2>^FS"));
    EXPECT_EQ(modelo.Substitui({{"NUMERO_CAIXA", "003"}, {"PESO", ""}}), QStringLiteral("^FD003^FS^FD^FS"));
    // Only the row whose value needs escapes is changed.
    EXPECT_EQ(modelo.Substitui({{"NUMERO_CAIXA", "004"}, {"PESO", "~JA"}}), QStringLiteral("^FD004^FS^FH_^FD_7EJA^FS"));
    // An underscore alone needs no escape: with no ^ or ~ in the value, no ^FH is added and "005_"
    // stays literal.
    EXPECT_EQ(modelo.Substitui({{"NUMERO_CAIXA", "005_"}, {"PESO", "2"}}), QStringLiteral("^FD005_^FS^FD2^FS"));
}

namespace {

// The commands a printer reads from a label, as "^FO", "~JA"...
QStringList ComandosLidos(const QString& zpl) {
    // The Texto of each parsed command, read as Latin-1, in the order the printer meets them.
    QStringList r;
    for (const TComandoZpl& c : LeComandosZpl(zpl.toUtf8()))
        r << QString::fromLatin1(c.Texto());
    return r;
}

// The data of each ^FD/^FV as the printer prints it: its field's ^FH escapes decoded.
QList<QByteArray> DadosImpressos(const QString& zpl) {
    QList<QByteArray> r;
    // Zero means no ^FH is in force, so field data is copied byte for byte.
    char indicador = 0;
    for (const TComandoZpl& c : LeComandosZpl(zpl.toUtf8())) {
        // A ^FH without data sets '_' as the indicator. A field separator, a new field origin or a
        // label boundary ends it, so it only reaches the ^FD/^FV of its own field.
        if (c.nome == "FH")
            indicador = c.dados.isEmpty() ? '_' : c.dados[0];
        else if (c.nome == "FS" || c.nome == "FO" || c.nome == "FT" || c.nome == "XA" || c.nome == "XZ")
            indicador = 0;
        if (c.nome != "FD" && c.nome != "FV")
            continue;
        QByteArray d;
        // The indicator plus two hex digits becomes one byte, and i skips the digits; for example,
        // "_5E" gives '^'. Anything else, including an indicator not followed by two valid hex
        // digits, is copied as it is.
        for (qsizetype i = 0; i < c.dados.size(); ++i) {
            bool ok = false;
            const int byte = c.dados.mid(i + 1, 2).toInt(&ok, 16);
            if (indicador && c.dados[i] == indicador && ok && i + 2 < c.dados.size()) {
                d += char(byte);
                i += 2;
            } else {
                d += c.dados[i];
            }
        }
        r << d;
    }
    return r;
}

} // namespace

// Values are text to print: what a printer would take as a command is escaped in field data and
// dropped elsewhere; the layout's own text stays as written.
TEST(SubstituicaoZPL, ValoresNaoLevamComandosAImpressora) {
    // In ^FD and ^FV data, a ^ or ~ from a value is written as hex. A ^FH_ is added before the
    // field when it has none, and then the template's own '_' in that field is escaped as well. A
    // template's own ^FH keeps its indicator. Outside field data the prefixes are dropped, even
    // where a value would complete a command name. ^CC and ^CT in the template change which
    // characters count as prefixes.
    const QList<CasoSubstituicao> casos = {
        {"campo sem ^FH ganha um antes do ^FD", QStringLiteral("^XA^FO10,10^FD<<A>>^FS^XZ"),
         {{"A", "^XZ^XA^FDX^FS~JA"}}, QStringLiteral("^XA^FO10,10^FH_^FD_5EXZ_5EXA_5EFDX_5EFS_7EJA^FS^XZ")},
        {"o indicador no texto do modelo é escapado com o ^FH novo", QStringLiteral("^FO1,1^FDLOTE_12 <<A>> _4^FS"),
         {{"A", "a^b_c"}}, QStringLiteral("^FO1,1^FH_^FDLOTE_5F12 a_5Eb_5Fc _5F4^FS")},
        {"^FH do modelo: o seu indicador vale", QStringLiteral("^FO1,1^FH\\^FD\\41<<A>>^FS"), {{"A", "\\^_x"}},
         QStringLiteral("^FO1,1^FH\\^FD\\41\\5C\\5E_x^FS")},
        {"valor sem prefixo não muda o campo", QStringLiteral("^FO1,1^FD<<A>>_41^FS"), {{"A", "a_b,c"}},
         QStringLiteral("^FO1,1^FDa_b,c_41^FS")},
        {"o ^FH acaba com o campo", QStringLiteral("^FO1,1^FH^FD_41^FS^FO1,1^FD<<A>>^FS"), {{"A", "^"}},
         QStringLiteral("^FO1,1^FH^FD_41^FS^FO1,1^FH_^FD_5E^FS")},
        {"prefixos trocados pelo modelo", QStringLiteral("^CC+~CT!+FO1,1+FD<<A>>+FS"), {{"A", "+a!^~"}},
         QStringLiteral("^CC+~CT!+FO1,1+FH_+FD_2Ba_21_5E_7E+FS")},
        {"^FV como ^FD", QStringLiteral("^FO1,1^FV<<A>>^FS"), {{"A", "~"}}, QStringLiteral("^FO1,1^FH_^FV_7E^FS")},
        {"acentos ficam como estão", QStringLiteral("^CI28^FO1,1^FD<<A>>^FS"), {{"A", "Pão~ç"}},
         QStringLiteral("^CI28^FO1,1^FH_^FDPão_7Eç^FS")},
        {"UNICODE decodificado também", QStringLiteral("^FO1,1^FD<<UNICODE D>>^FS"), {{"D", Hex("~JA")}},
         QStringLiteral("^FO1,1^FH_^FD_7EJA^FS")},
        {"valor com marcador de coluna posterior", QStringLiteral("^FO1,1^FD<<A>>^FS"), {{"A", "x<<B>>"}, {"B", "^"}},
         QStringLiteral("^FO1,1^FH_^FDx_5E^FS")},
        {"^CC num valor não troca o prefixo", QStringLiteral("^FO1,1^FD<<A>>^FS^FO2,2^FD<<B>>^FS"),
         {{"A", "^CC+"}, {"B", "+x"}}, QStringLiteral("^FO1,1^FH_^FD_5ECC+^FS^FO2,2^FD+x^FS")},
        {"nos parâmetros os prefixos caem", QStringLiteral("^FO<<X>>,10^FD1^FS"), {{"X", "5^XA~JA"}},
         QStringLiteral("^FO5XAJA,10^FD1^FS")},
        {"num comentário também", QStringLiteral("^FX <<A>>^FS"), {{"A", "a^XZ~JA"}}, QStringLiteral("^FX aXZJA^FS")},
        {"antes da etiqueta também", QStringLiteral("<<A>>^XA^XZ"), {{"A", "~JA"}}, QStringLiteral("JA^XA^XZ")},
        {"valor não escolhe o comando", QStringLiteral("^XA^F<<A>>O1,1^FDx^FS"), {{"A", "D^XZ"}},
         QStringLiteral("^XA^FO1,1^FDx^FS")},
        {"nem o caractere novo do ^CC", QStringLiteral("^CC<<A>>+FO1,1+FDx+FS"), {{"A", "!"}},
         QStringLiteral("^CC+FO1,1+FDx+FS")},
        {"nem faz ^A@ do ^A", QStringLiteral("^FO1,1^A<<F>>N,30^FDx^FS"), {{"F", "@"}},
         QStringLiteral("^FO1,1^AN,30^FDx^FS")},
        {"a fonte vinda do valor fica", QStringLiteral("^FO1,1^A<<F>>N,30^FDx^FS"), {{"F", "0"}},
         QStringLiteral("^FO1,1^A0N,30^FDx^FS")},
    };
    for (const auto& c : casos) {
        const TModeloZPL modelo(c.modelo);
        EXPECT_EQ(modelo.Substitui(c.campos), c.esperado) << c.nome;
        EXPECT_EQ(TModeloZPL::SubstituiPassoAPasso(c.modelo, c.campos), c.esperado) << c.nome;
    }
}

// Whatever the value, the printer reads the layout's commands (and a ^FH) and prints the value as
// it was written, in text and bar code fields alike.
TEST(SubstituicaoZPL, ImpressoraLeSoOsComandosDoModelo) {
    // The templates mix field kinds: a field block, ^FH with a backslash indicator, a bar code and
    // a QR field, and one template where ^CC and ^CT change both prefixes.
    const QString modelos[] = {
        // The error pre-label: the equipment's reading reaches it through CAIXA.
        QStringLiteral("^XA\n^CI28\n^PW800\n^LL600\n^FO40,30^A0N,50,50^FDCAIXA RECUSADA^FS\n"
                       "^FO40,190^A0N,28,28^FB720,3,0,L^FD<<V>>^FS\n^FO40,300^A0N,28,28^FDCaixa: <<V>>^FS\n"
                       "^FO40,400^BY3^BCN,120,Y,N,N^FD<<V>>^FS\n^XZ"),
        QStringLiteral("^XA^FO1,1^FH\\^FD\\41 <<V>>^FS^FO1,50^BQN,2,5^FDLA,<<V>>^FS^XZ"),
        QStringLiteral("^XA^CC+~CT!+FO1,1+FD<<V>>+FS!HS+XZ"),
    };
    // Values built from prefixes, ^FH indicators, escape-like text, line breaks and accents, alone
    // and together.
    const QString valores[] = {
        "^XZ^XA^FDX^FS~JA", "~JA", "^CC+", "~CT^", "+FS!JA", "^FH\\^FD", "_5E\\5C", "\r\n^\r\nXZ", "^", "~", "_",
        "A^B~C_D\\E+F!G", "Ção ^ é",
    };
    for (const QString& m : modelos) {
        const TModeloZPL modelo(m);
        // A value no printer mistakes for anything.
        const QString neutro = QStringLiteral("¤");
        // The commands and field data that a harmless value yields are the reference for every
        // other value.
        const QStringList esperados = ComandosLidos(modelo.Substitui({{"V", neutro}}));
        const QList<QByteArray> comNeutro = DadosImpressos(modelo.Substitui({{"V", neutro}}));
        for (const QString& v : valores) {
            const QString etiqueta = modelo.Substitui({{"V", v}});
            // ^FH is removed from both lists before comparing, because substitution adds one to
            // any field whose value needs escaping.
            QStringList lidos = ComandosLidos(etiqueta);
            lidos.removeAll(QStringLiteral("^FH"));
            QStringList semFh = esperados;
            semFh.removeAll(QStringLiteral("^FH"));
            EXPECT_EQ(lidos, semFh) << etiqueta.toStdString();
            // Escaped, the command reads _7EJA, and dropped, it reads JA, so "~JA" as written must
            // not appear anywhere.
            EXPECT_FALSE(etiqueta.toUtf8().contains("~JA")) << etiqueta.toStdString();
            // Every field that held the value prints it (line breaks aside: printers drop them).
            QByteArray escrito = v.toUtf8();
            escrito.replace("\r", "").replace("\n", "");
            const QList<QByteArray> d = DadosImpressos(etiqueta);
            // A value must neither create nor remove a field: the count of ^FD/^FV data matches
            // the neutral label's count.
            ASSERT_EQ(d.size(), comNeutro.size()) << etiqueta.toStdString();
            // Each field must print what the neutral label printed, with "¤" replaced by the
            // value's UTF-8 bytes; for example, "Caixa: ¤" becomes "Caixa: ~JA". CR and LF are
            // stripped from both sides first.
            for (qsizetype i = 0; i < d.size(); ++i)
                EXPECT_EQ(QByteArray(d[i]).replace("\r", "").replace("\n", ""),
                          QByteArray(comNeutro[i]).replace(neutro.toUtf8(), escrito))
                    << etiqueta.toStdString();
        }
    }
}

// aceitaPrn matters only for PRN: exact-case PRN is the text-document printer when it is allowed
// and LPT otherwise, while lowercase prn stays LPT. Blanks around the name are ignored, and a
// share has a single level below the server. LPT0, COM0 and a drive-letter path are invalid.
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

// ORVEL_PORTAS points the COM ports at files in a temporary folder; it changes the process
// environment, so the test unsets it before its last check.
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
    // LPTn maps to /dev/usb/lp(n-1), and COMn maps to an uppercase COMn file inside the folder. A
    // file path is trimmed. Network addresses, the text-document PRN and names that are not ports
    // give an empty path.
    for (const auto& c : casos)
        EXPECT_EQ(CaminhoPorta(c.porta, c.aceitaPrn), c.caminho) << c.porta.toStdString();
    // Without the folder, the serial ports of the system.
    qunsetenv("ORVEL_PORTAS");
    // Without the folder, COMn falls back to /dev/ttyS(n-1), so COM2 is /dev/ttyS1.
    EXPECT_EQ(CaminhoPorta(QStringLiteral("COM2")), QStringLiteral("/dev/ttyS1"));
}

TEST(NumeroCaixa, Mascaras) {
    const QString sete = QStringLiteral("7"), vazio, letra = QStringLiteral("A");
    // '0' always takes a digit and pads with zeros, while '#' shows a digit only when the number
    // reaches it, so "######0" shows 52 as "52". A factory code "7" is appended as three digits,
    // "007".
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("00000000"), 52, nullptr), QStringLiteral("00000052"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("00000000"), 52, &sete), QStringLiteral("00000052007"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("######0"), 52, nullptr), QStringLiteral("52"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("CX-000000"), 52, nullptr), QStringLiteral("CX-000052"));
    // A number wider than the mask is not cut: all six digits of 123456 are kept.
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("0000"), 123456, nullptr), QStringLiteral("123456"));
    // Every character but "0" and "#" is copied in place, separators included.
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("0000-0000"), 52, nullptr), QStringLiteral("0000-0052"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("00 00"), 52, nullptr), QStringLiteral("00 52"));
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("CX 000.000"), 52, nullptr), QStringLiteral("CX 000.052"));
    // The extra digits go to the leftmost position: 123456 in "00.00" keeps "56" after the dot and
    // puts "1234" before it.
    EXPECT_EQ(FormataNumeroCaixa(QStringLiteral("00.00"), 123456, nullptr), QStringLiteral("1234.56"));
    // A factory code that is empty or not a number leaves the box without a number.
    EXPECT_THROW(FormataNumeroCaixa(QStringLiteral("00000000"), 52, &vazio), EConvertError);
    EXPECT_THROW(FormataNumeroCaixa(QStringLiteral("00000000"), 52, &letra), EConvertError);
}

TEST(ParametrosEtiqueta, PrimeiroDoNomeVence) {
    // Add returns the new index even when the name already exists in another case. Lookup by name
    // ignores case and returns the first match, here Peso with 1.5. Items reaches the second entry
    // by index and throws Exception past the end.
    TParametrosEtiquetaList lista;
    EXPECT_EQ(lista.Add(QStringLiteral("Peso"), 1.5, TFieldType::ftFloat), 0);
    EXPECT_EQ(lista.Add(QStringLiteral("PESO"), 9.0, TFieldType::ftFloat), 1);
    ASSERT_NE(lista.Params(QStringLiteral("peso")), nullptr);
    EXPECT_EQ(lista.Params(QStringLiteral("peso"))->valor.toDouble(), 1.5);
    EXPECT_EQ(lista.Params(QStringLiteral("LOTE")), nullptr);
    EXPECT_EQ(lista.Items(1)->valor.toDouble(), 9.0);
    EXPECT_THROW(lista.Items(2), Exception);
}
