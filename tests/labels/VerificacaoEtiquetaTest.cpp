// The label check: labels drawn at the printer's resolution, their bar codes read back by zbar and
// libdmtx, GS1 element strings held to their rules and the data to what registration gave the box.
// The box label is the demo's (sql/seed/demo_etiquetas.sql) filled in for a box.

#include "VerificacaoEtiqueta.h"
#include "Gs1Verificacao.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Failures show texts as texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The n-th ZPL template of the demo seed (0: the box label at 203 dpi, 1: 300 dpi, 2: 600 dpi).
QByteArray ModeloDemo(int n = 0) {
    // The seed is read from the source tree through the ORVEL_SOURCE_DIR macro, so the tests use
    // the same templates as the seed.
    QFile f(QStringLiteral(ORVEL_SOURCE_DIR "/sql/seed/demo_etiquetas.sql"));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "semente das etiquetas não encontrada";
        return {};
    }
    const QByteArray sql = f.readAll();
    // Starting at −1 makes the first search begin at 0. Each pass then finds the next ^XA, so n =
    // 2 returns the third template.
    qsizetype inicio = -1;
    for (int i = 0; i <= n; ++i)
        inicio = sql.indexOf("^XA", inicio + 1);
    const qsizetype fim = sql.indexOf("^XZ", inicio);
    // The +3 keeps the closing ^XZ in the template.
    return sql.mid(inicio, fim + 3 - inicio);
}

using TValores = QMap<QString, QString>;

// A box of picanha, 20.6 kg, made on 5 March 2025, expiring on 4 April.
TValores ValoresDemo() {
    // The GS1 fields carry the same facts in GS1 form: 020600 under (3103) is 20.600 kg with three
    // decimals, and 250305/250404 are YYMMDD for 5 March and 4 April 2025.
    return {
        {"CODIGO_PRODUTO", "1001"},
        {"UNICODE DESCRICAO_HEX", "Picanha bovina resfriada"},
        {"NUMERO_CAIXA", "00000050017"},
        {"PESO_LIQUIDO", "20,600"},
        {"PESO_BRUTO", "21,200"},
        {"DATA_PRODUCAO", "05/03/2025"},
        {"DATA_VALIDADE", "04/04/2025"},
        {"PESO_GS1", "020600"},
        {"PRODUCAO_GS1", "250305"},
        {"VALIDADE_GS1", "250404"},
        {"RAZAO_SOCIAL", "Frigorífico Demonstração Ltda"},
        {"SIF", "1234"},
    };
}

// The template filled in as the station sends it (UTF-8 under ^CI28, a line break at the end). The
// values here hold nothing a printer would read as a command.
QByteArray Preenche(const QByteArray& modelo, const TValores& valores) {
    // Placeholders are matched without regard to case, so <<numero_caixa>> is filled too. A
    // placeholder with no value is left as written.
    QString t = QString::fromUtf8(modelo);
    for (auto it = valores.begin(); it != valores.end(); ++it)
        t.replace(QStringLiteral("<<%1>>").arg(it.key()), it.value(), Qt::CaseInsensitive);
    return t.toUtf8() + "\r\n";
}

// mudancas replaces single values over the demo ones. n picks the head resolution's template.
QByteArray Demo(const TValores& mudancas = {}, int n = 0) {
    TValores v = ValoresDemo();
    for (auto it = mudancas.begin(); it != mudancas.end(); ++it)
        v[it.key()] = it.value();
    return Preenche(ModeloDemo(n), v);
}

// Matches ValoresDemo (20.6 kg, the two dates, box 00000050017), so the demo label is approved
// against it.
TRegistroVerificado RegistroDemo() {
    TRegistroVerificado r;
    r.pesoLiquido = 20.6;
    r.dataProducao = QDate(2025, 3, 5);
    r.dataValidade = QDate(2025, 4, 4);
    r.numeroCaixa = QStringLiteral("00000050017");
    return r;
}

// modelo empty checks without a template, so template-only checks are skipped. pontosPorMm is 8,
// 12 and 24 for the 203, 300 and 600 dpi heads.
struct TCaso {
    const char* nome;
    QByteArray zpl;
    TRegistroVerificado registro;
    TModoVerificacao modo = TModoVerificacao::Completa;
    QByteArray modelo;
    int pontosPorMm = 8;
    QString verificacao; // empty: approved
    QString valor;       // the value the refusal names; empty: not looked at
};

// Copies the demo registration and applies one change, so each row names only what it alters.
TRegistroVerificado Com(const std::function<void(TRegistroVerificado&)>& muda) {
    TRegistroVerificado r = RegistroDemo();
    muda(r);
    return r;
}

const TModoVerificacao SoLeitura = TModoVerificacao::SoLeitura;

// Template and registration are built once. Rows that pass an empty modelo show which refusals
// depend on seeing the template.
QList<TCaso> Casos() {
    const QByteArray demo = ModeloDemo();
    const TRegistroVerificado registro = RegistroDemo();
    // A template of one Code 128 that holds the box number alone, and one whose GS1 batch (10) is
    // followed by the weight with no FNC1 between them.
    const QByteArray soCaixa = "^XA^PW800^LL400^FO40,100^BY3^BCN,200,Y,N,N^FD<<NUMERO_CAIXA>>^FS^XZ";
    // >8 puts an FNC1 first, making this GS1-128. Batch L42 then runs straight into 3103020600, so
    // a reader takes L423103020600 as the whole batch.
    const QByteArray loteSemFnc1 =
        "^XA^PW800^LL400^FO40,40^BY2^BCN,120,Y,N,N^FD>:>810<<LOTE>>3103<<PESO_GS1>>^FS^XZ";
    // The demo template whose GS1 serial (21) is not the box number placeholder.
    QByteArray outroSerial = demo;
    // The (21) serial becomes a fixed 00000050018, one off the registered box, while the first bar
    // code still holds the placeholder.
    outroSerial.replace("(21)<<NUMERO_CAIXA>>", "(21)00000050018");
    QByteArray invertida = Demo();
    // ^POI turns the label upside down; the demo box must still be read and approved.
    invertida.replace("^PW800", "^PW800^POI");
    // More bar codes than a check reads: the last one is refused unread.
    QByteArray muitos = "^XA^PW800";
    // 101 codes, five per row 150 dots apart and rows 30 dots apart. The last, i = 100, lands at x
    // = 100 % 5 × 150 = 0, y = 100 / 5 × 30 = 600, which is the field the refusal names.
    for (int i = 0; i <= 100; ++i)
        muitos += QStringLiteral("^FO%1,%2^BY1^BCN,20,N^FD%3^FS")
                      .arg(i % 5 * 150)
                      .arg(i / 5 * 30)
                      .arg(i)
                      .toLatin1();
    muitos += "^XZ";
    // With '_' as the escape character, _1 is FNC1. The data is (01)09506000134352, (17)250404,
    // (3103)020600, (21)00000050017.
    const QByteArray gs1Dm =
        "^XA^PW400^LL400^FO50,50^BXN,8,200,,,,_^FD_101095060001343521725040431030206002100000050017^FS^XZ";

    // Weight rows: 20.601 kg against (3103) 020600 is refused, while (3102) 002060 means 20.60 and
    // accepts a registered 20.604. (11) may match the packing date instead of production. The 30
    // February and the bad GTIN check digit are refused as GS1. Without a template, a missing FNC1
    // after the batch cannot be told from a longer batch, so it passes. Without ^LL, a text at y
    // 1800 is not out of bounds.
    return {
        // The demo box label as the station prints it, at each head.
        {"demonstração 203 dpi", Demo(), registro, {}, demo, 8, {}, {}},
        {"demonstração 300 dpi", Demo({}, 1), registro, {}, ModeloDemo(1), 12, {}, {}},
        {"demonstração 600 dpi", Demo({}, 2), registro, {}, ModeloDemo(2), 24, {}, {}},
        {"de cabeça para baixo (^POI)", invertida, registro, {}, demo, 8, {}, {}},
        // Agreement with the registration.
        {"peso 1 g acima do registrado",
         Demo(),
         Com([](auto& r) { r.pesoLiquido = 20.601; }),
         {},
         demo,
         8,
         "peso",
         "(3103) 020600"},
        {"peso em (3102) arredondado",
         Demo({{"PESO_GS1", "002060"}}).replace("(3103)", "(3102)"),
         Com([](auto& r) { r.pesoLiquido = 20.604; }),
         {},
         {},
         8,
         {},
         {}},
        {"validade antes da produção",
         Demo({{"VALIDADE_GS1", "250301"}}),
         Com([](auto& r) { r.dataValidade = QDate(2025, 3, 1); }),
         {},
         demo,
         8,
         "validade",
         "(17) 250301"},
        {"validade diferente da registrada",
         Demo(),
         Com([](auto& r) { r.dataValidade = QDate(2025, 4, 5); }),
         {},
         demo,
         8,
         "validade",
         "(17) 250404"},
        {"produção diferente da registrada",
         Demo({{"PRODUCAO_GS1", "250306"}}),
         registro,
         {},
         demo,
         8,
         "data de produção",
         "(11) 250306"},
        {"(11) com a data de embalagem",
         Demo({{"PRODUCAO_GS1", "250306"}}),
         Com([](auto& r) { r.dataEmbalagem = QDate(2025, 3, 6); }),
         {},
         demo,
         8,
         {},
         {}},
        {"número da caixa no (21) diferente",
         Preenche(outroSerial, ValoresDemo()),
         registro,
         {},
         demo,
         8,
         "número da caixa",
         "(21) 00000050018"},
        {"Code 128 da caixa diferente",
         Preenche(soCaixa, {{"NUMERO_CAIXA", "00000050018"}}),
         registro,
         {},
         soCaixa,
         8,
         "número da caixa",
         "00000050018"},
        {"Code 128 da caixa sem o modelo",
         Preenche(soCaixa, {{"NUMERO_CAIXA", "00000050018"}}),
         registro,
         {},
         {},
         8,
         {},
         {}},
        {"nada registrado: só as regras", Demo(), TRegistroVerificado(), {}, demo, 8, {}, {}},
        // GS1 rules.
        {"30 de fevereiro", Demo({{"PRODUCAO_GS1", "250230"}}), registro, {}, demo, 8, "GS1", "(11) 250230"},
        {"GTIN com dígito verificador errado",
         "^XA^PW800^LL400^FO40,40^BY2^BCN,120,Y,N,N,D^FD(01)09506000134353(3103)020600^FS^XZ",
         registro,
         {},
         {},
         8,
         "GS1",
         "(01) 09506000134353"},
        {"GTIN certo",
         "^XA^PW800^LL400^FO40,40^BY2^BCN,120,Y,N,N,D^FD(01)09506000134352(3103)020600^FS^XZ",
         registro,
         {},
         {},
         8,
         {},
         {}},
        {"identificador desconhecido (3106)",
         "^XA^PW800^LL400^FO40,40^BY2^BCN,120,Y,N,N,D^FD(3106)020600^FS^XZ",
         registro,
         {},
         {},
         8,
         "GS1",
         "3106020600"},
        {"FNC1 ausente depois do (422)",
         "^XA^PW800^LL400^FO40,40^BY2^BCN,120,Y,N,N^FD>:>84220763103020600^FS^XZ",
         registro,
         {},
         {},
         8,
         "GS1",
         "(422) 0763103020600"},
        {"FNC1 ausente depois do lote, visto no modelo",
         Preenche(loteSemFnc1, {{"LOTE", "L42"}, {"PESO_GS1", "020600"}}),
         registro,
         {},
         loteSemFnc1,
         8,
         "GS1",
         "(10) L423103020600"},
        {"FNC1 ausente depois do lote, sem o modelo",
         Preenche(loteSemFnc1, {{"LOTE", "L42"}, {"PESO_GS1", "020600"}}),
         registro,
         {},
         {},
         8,
         {},
         {}},
        // Bounds.
        {"código de barras além do ^PW",
         "^XA^PW800^LL400^FO500,40^BY3^BCN,120,Y,N,N^FD00000050017^FS^XZ",
         registro,
         {},
         {},
         8,
         "limites",
         "^FO500,40 ^BC 00000050017"},
        {"texto além do ^LL",
         "^XA^PW800^LL200^FO40,180^A0N,60,60^FDPeso^FS^XZ",
         registro,
         {},
         {},
         8,
         "limites",
         "^FO40,180 Peso"},
        {"sem ^LL só a largura conta",
         "^XA^PW800^FO40,1800^A0N,60,60^FDPeso^FS^XZ",
         registro,
         {},
         {},
         8,
         {},
         {}},
        // Decoding, symbology by symbology.
        {"Data Matrix",
         "^XA^PW400^LL400^FO50,50^BXN,8,200^FDCaixa 00000050017^FS^XZ",
         registro,
         {},
         {},
         8,
         {},
         {}},
        {"Data Matrix GS1", gs1Dm, registro, {}, {}, 8, {}, {}},
        {"Data Matrix GS1 com outro peso",
         gs1Dm,
         Com([](auto& r) { r.pesoLiquido = 20.5; }),
         {},
         {},
         8,
         "peso",
         "(3103) 020600"},
        {"QR Code",
         "^XA^PW400^LL400^FO50,50^BQN,2,5^FDQA,Caixa 00000050017^FS^XZ",
         registro,
         {},
         {},
         8,
         {},
         {}},
        {"EAN-13",
         "^XA^PW600^LL300^FO50,50^BY3^BEN,100,Y,N^FD789123456789^FS^XZ",
         registro,
         {},
         {},
         8,
         {},
         {}},
        {"2 de 5 intercalado curto",
         "^XA^PW600^LL300^FO50,50^BY3^B2N,100,Y,N,N^FD1234^FS^XZ",
         registro,
         {},
         {},
         8,
         {},
         {}},
        {"Code 128 girado",
         "^XA^PW600^LL800^FO100,50^BY3^BCR,120,Y,N,N^FD00000050017^FS^XZ",
         registro,
         {},
         {},
         8,
         {},
         {}},
        {"código coberto por uma caixa preta",
         "^XA^PW800^LL400^FO40,40^BY3^BCN,120,Y,N,N^FD00000050017^FS^FO150,30^GB80,150,80^FS^XZ",
         registro,
         {},
         {},
         8,
         "leitura",
         "^FO40,40 ^BC 00000050017"},
        {"símbolo que o desenho não faz",
         "^XA^PW800^LL400^FO40,40^B3N,N,100,Y,N^FD123ABC^FS^XZ",
         registro,
         {},
         {},
         8,
         "leitura",
         "^FO40,40 ^B3 123ABC"},
        {"nenhuma etiqueta", "nada", registro, {}, {}, 8, "desenho", {}},
        // A bar code with no data prints nothing: right for a box registered without a number,
        // a missing bar code otherwise.
        {"caixa sem número, código vazio", Preenche(soCaixa, {{"NUMERO_CAIXA", ""}}),
         Com([](TRegistroVerificado& r) { r.numeroCaixa.clear(); }), {}, soCaixa, 8, {}, {}},
        {"código vazio numa caixa com número", Preenche(soCaixa, {{"NUMERO_CAIXA", ""}}), registro, {}, soCaixa, 8,
         "leitura", "^FO40,100 ^BC "},
        {"mais códigos do que se lê", muitos, registro, SoLeitura, {}, 8, "leitura", "^FO0,600 ^BC 100"},
        // The error pre-label: decoding and bounds only.
        {"só leitura ignora a concordância",
         Demo({{"PESO_GS1", "020601"}, {"PRODUCAO_GS1", "250230"}}),
         registro,
         SoLeitura,
         demo,
         8,
         {},
         {}},
        {"só leitura ainda lê",
         "^XA^PW800^LL400^FO40,40^BY3^BCN,120,Y,N,N^FD1^FS^FO60,30^GB300,150,150^FS^XZ",
         registro,
         SoLeitura,
         {},
         8,
         "leitura",
         {}},
    };
}

// Approved must equal an empty expected verification. The refused value is compared only when the
// row names one.
TEST(VerificacaoEtiquetaTest, TabelaDeEtiquetas) {
    for (const TCaso& c : Casos()) {
        SCOPED_TRACE(c.nome);
        const TResultadoVerificacao r = VerificaEtiqueta(c.zpl, c.pontosPorMm, c.registro, c.modo, c.modelo);
        // Prints the full text and every warning when a row fails.
        const std::string diagnostico =
            (r.Texto() + QLatin1Char('\n') + r.avisos.join(QLatin1Char('\n'))).toStdString();
        EXPECT_EQ(r.aprovada, c.verificacao.isEmpty()) << diagnostico;
        EXPECT_EQ(r.verificacao, c.verificacao) << diagnostico;
        if (!c.valor.isEmpty()) {
            EXPECT_EQ(r.valor, c.valor) << diagnostico;
        }
    }
}

// What the check reads off the demo label, and the line a refusal row carries.
TEST(VerificacaoEtiquetaTest, LeituraDaEtiquetaDemo) {
    // The demo label checked with its template at 203 dpi, against the matching registration.
    const TResultadoVerificacao r =
        VerificaEtiqueta(Demo(), 8, RegistroDemo(), TModoVerificacao::Completa, ModeloDemo());
    ASSERT_TRUE(r.aprovada) << r.Texto().toStdString();
    EXPECT_EQ(r.Texto(), QStringLiteral("Etiqueta aprovada na verificação"));
    ASSERT_EQ(r.codigos.size(), 2);
    EXPECT_TRUE(r.codigos[0].lido);
    EXPECT_EQ(r.codigos[0].simbologia, QStringLiteral("CODE-128"));
    EXPECT_EQ(r.codigos[0].dados, QByteArray("00000050017"));
    EXPECT_TRUE(r.codigos[0].gs1.isEmpty());
    // A code's field is named by its origin, command and data, the same form refusals use.
    EXPECT_EQ(r.codigos[0].campo, QStringLiteral("^FO40,580 ^BC 00000050017"));
    // The bars start at the field's origin; the interpretation line below them is not part of them.
    EXPECT_EQ(r.codigos[0].area.topLeft(), QPoint(40, 580));
    // 160 dots tall from the origin at (40,580); the printed digits below add nothing to the area.
    EXPECT_EQ(r.codigos[0].area.height(), 160);
    EXPECT_EQ(r.codigos[1].gs1,
              QStringLiteral("(3103)020600 (11)250305 (17)250404 (21)00000050017 (240)1001"));
    // The FNC1 that ends the variable-length (21) comes as GS.
    EXPECT_EQ(r.codigos[1].dados, QByteArray("310302060011250305172504042100000050017\x1d"
                                             "2401001"));

    // Moving the registration 1 g off the printed (3103) 020600 refuses on weight. The text shows
    // the value read against the value registered.
    TRegistroVerificado outroPeso = RegistroDemo();
    outroPeso.pesoLiquido = 20.601;
    EXPECT_EQ(
        VerificaEtiqueta(Demo(), 8, outroPeso, TModoVerificacao::Completa, ModeloDemo()).Texto(),
        QStringLiteral("Etiqueta reprovada na verificação (peso): (3103) 020600 ≠ 20,601 kg registrados"));
}

TEST(VerificacaoEtiquetaTest, DataMatrixLidoPelaLibdmtx) {
    const TResultadoVerificacao r = VerificaEtiqueta(
        "^XA^PW400^LL400^FO50,50^BXN,8,200^FDCaixa 00000050017^FS^XZ", 8, {}, TModoVerificacao::SoLeitura);
    ASSERT_EQ(r.codigos.size(), 1);
    EXPECT_EQ(r.codigos[0].simbologia, QStringLiteral("DataMatrix"));
    EXPECT_EQ(r.codigos[0].dados, QByteArray("Caixa 00000050017"));
}

// Every further failure is listed after the first, so a technician sees them all at once.
TEST(VerificacaoEtiquetaTest, FalhasSeguintesNosAvisos) {
    // The weight fails first, so it takes verificacao. The wrong box number then appears twice in
    // the warnings, once for each bar code that holds it (the Code 128 and the (21)).
    TRegistroVerificado r = RegistroDemo();
    r.pesoLiquido = 20.5;
    r.numeroCaixa = QStringLiteral("00000050099");
    const TResultadoVerificacao v = VerificaEtiqueta(Demo(), 8, r, TModoVerificacao::Completa, ModeloDemo());
    EXPECT_EQ(v.verificacao, QStringLiteral("peso"));
    EXPECT_EQ(v.avisos.filter(QStringLiteral("(número da caixa)")).size(), 2)
        << v.avisos.join('\n').toStdString();
}

// ---- GS1 element strings -----------------------------------------------------------------------

struct TCasoGs1 {
    const char* dados;
    const char* aiFalha; // nullptr: valid
    // A part of the reason text is enough; it is matched by containment.
    const char* motivo;  // a piece of the reason
};

TEST(Gs1VerificacaoTest, RegrasDosIdentificadores) {
    // Check-digit rows pair a valid string with the same string one digit off (…52 vs …53, …18 vs
    // …19, …95 vs …94). Dates: 29 February holds only in 2024, and day 00 passes in (17) but not
    // in (7006). Unknown AIs and an empty string fail with an empty AI. (10) and (422) are not of
    // predefined length, so data running past them needs an FNC1, while one after (3103) is
    // allowed.
    const TCasoGs1 casos[] = {
        {"0109506000134352", nullptr, nullptr},
        {"0109506000134353", "01", "dígito verificador 3; o certo é 2"},
        {"00009506000100000018", nullptr, nullptr},
        {"00009506000100000019", "00", "dígito verificador"},
        {"4147891234567895", nullptr, nullptr},
        {"4147891234567894", "414", "dígito verificador"},
        {"010950600013435", "01", "com 13 caracteres"},
        {"11250305", nullptr, nullptr},
        {"11250230", "11", "data inexistente"},
        {"11240229", nullptr, nullptr},
        {"11250229", "11", "data inexistente"},
        {"11251301", "11", "data inexistente"},
        {"17250400", nullptr, nullptr},
        {"7006250400", "7006", "data inexistente"},
        {"70032503052359", nullptr, nullptr},
        {"70032503052400", "7003", "hora inexistente"},
        {"3103020600", nullptr, nullptr},
        {"310302060A", "3103", "não numérico"},
        {"3106020600", "", "desconhecido"},
        {"2312", "", "desconhecido"},
        {"10LOTE1\x1d"
         "3103020600",
         nullptr, nullptr},
        {"10ABCDEFGHIJKLMNOPQRSTU", "10", "falta o FNC1"},
        {"4220763103020600", "422", "falta o FNC1"},
        {"422076\x1d"
         "3103020600",
         nullptr, nullptr},
        {"21ABC#1", "21", "fora do conjunto"},
        {"2401001\x1d"
         "21ABC",
         nullptr, nullptr},
        {"3103020600\x1d"
         "11250305",
         nullptr, nullptr}, // a separator after a predefined length is allowed
        {"1725040417250405", "17", "repetido"},
        {"21", "21", "sem dados"},
        {"", "", "sem elementos"},
        {"7030076ABC", nullptr, nullptr},
        {"253789123456789512345", nullptr, nullptr},
        {"253789123456789412345", "253", "dígito verificador"},
    };
    for (const TCasoGs1& c : casos) {
        SCOPED_TRACE(c.dados);
        const TLeituraGs1 l = LeElementosGs1(QByteArray(c.dados));
        // Whether a failure exists must match first; checking ai or motivo without a failure would
        // read an empty optional.
        ASSERT_EQ(l.falha.has_value(), c.aiFalha != nullptr)
            << (l.falha ? l.falha->motivo.toStdString() : "");
        if (c.aiFalha) {
            EXPECT_EQ(l.falha->ai, QByteArray(c.aiFalha));
            EXPECT_TRUE(l.falha->motivo.contains(QString::fromUtf8(c.motivo)))
                << l.falha->motivo.toStdString();
        }
    }
}

TEST(Gs1VerificacaoTest, DatasPelaJanelaDoGs1) {
    // With the current year 25, a two-digit year up to 50 ahead stays in this century (75 → 2075)
    // and one 51 ahead falls into the last (76 → 1976). Day 00 means the month's last day: 28
    // February 2025, 29 February 2024. A date that does not exist, or a five-digit one, gives an
    // invalid QDate.
    const QDate hoje(2025, 6, 1);
    const struct {
        const char* aammdd;
        QDate data;
    } casos[] = {
        {"250305", QDate(2025, 3, 5)},
        {"750101", QDate(2075, 1, 1)},
        {"760101", QDate(1976, 1, 1)},
        {"990101", QDate(1999, 1, 1)},
        {"250200", QDate(2025, 2, 28)},
        {"240200", QDate(2024, 2, 29)},
        {"250230", QDate()},
        {"251301", QDate()},
        {"25030", QDate()},
    };
    for (const auto& c : casos)
        EXPECT_EQ(DataGs1(c.aammdd, hoje), c.data) << c.aammdd;
    // Near the end of a century the window moves the other way.
    EXPECT_EQ(DataGs1("010101", QDate(2080, 1, 1)), QDate(2101, 1, 1));
}

TEST(Gs1VerificacaoTest, NumeroCaixaNoModelo) {
    // Each place is the template index, the bar code index within it and the AI holding the box
    // number (empty: the whole data). The placeholder must be the field's entire value or a whole
    // GS1 element; "CX " before it or "X" after it gives no place. Without the leading FNC1 (>8, D
    // mode, or _1 in Data Matrix), a field is not read as GS1.
    const struct {
        const char* modelo;
        QList<TCaixaNoModelo> lugares;
    } casos[] = {
        // The demo: the first bar code is the box number; the second holds it in (21).
        {nullptr, {{0, 0, {}}, {0, 1, "21"}}},
        {"^XA^FO0,0^BCN^FD<<numero_caixa>>^FS^XZ", {{0, 0, {}}}},
        {"^XA^FO0,0^BCN^FDCX <<NUMERO_CAIXA>>^FS^XZ", {}},
        // Bar codes not drawn still count.
        {"^XA^FO0,0^B3N^FDx^FS^FO0,100^BCN^FD<<NUMERO_CAIXA>>^FS^XZ", {{0, 1, {}}}},
        {"^XA^FO0,0^BCN,,,,,D^FD(01)<<GTIN>>(21)<<NUMERO_CAIXA>>^FS^XZ", {{0, 0, "21"}}},
        {"^XA^FO0,0^BCN,,,,,D^FD(21)<<NUMERO_CAIXA>>X^FS^XZ", {}},
        {"^XA^FO0,0^BCN^FD>;>83103<<PESO>>21<<NUMERO_CAIXA>>^FS^XZ", {{0, 0, "21"}}},
        {"^XA^FO0,0^BCN^FD>;>810<<LOTE>>>821<<NUMERO_CAIXA>>^FS^XZ", {{0, 0, "21"}}},
        {"^XA^FO0,0^BCN^FD>;3103<<PESO>>21<<NUMERO_CAIXA>>^FS^XZ", {}}, // no leading FNC1: not GS1
        {"^XA^FO0,0^BXN,5,200,,,,_^FD_101<<GTIN>>21<<NUMERO_CAIXA>>^FS^XZ", {{0, 0, "21"}}},
        {"^XA^FO0,0^BCN^FDx^FS^XZ^XA^FO0,0^BCN^FD<<NUMERO_CAIXA>>^FS^XZ", {{1, 0, {}}}},
    };
    for (const auto& c : casos) {
        const QByteArray modelo = c.modelo ? QByteArray(c.modelo) : ModeloDemo();
        EXPECT_EQ(CaixaNoModelo(modelo), c.lugares) << modelo.toStdString();
    }
}

TEST(Gs1VerificacaoTest, CamposDoModeloSemFnc1) {
    // (10) is variable-length and followed straight by (3103), so it lacks an FNC1. (3103) has a
    // predefined length, and the last field ends the data, so neither lacks one.
    const QList<TCampoModeloGs1> campos = CamposModeloGs1("10<<LOTE>>3103<<PESO>>21<<NUMERO_CAIXA>>");
    ASSERT_EQ(campos.size(), 3);
    EXPECT_EQ(campos[0].ai, QByteArray("10"));
    EXPECT_TRUE(campos[0].faltaFnc1);
    EXPECT_FALSE(campos[1].faltaFnc1); // predefined length
    EXPECT_FALSE(campos[2].faltaFnc1); // the last one
    EXPECT_EQ(campos[2].marcador, QStringLiteral("<<NUMERO_CAIXA>>"));
    // A written-out value that needs an FNC1 runs to the end: nothing more can be told.
    EXPECT_EQ(CamposModeloGs1("10L42<<PESO>>").size(), 1);
}

} // namespace
