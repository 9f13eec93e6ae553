// Field-list layouts against the database: layouts to print-file bytes, the number masks with the
// decimal comma, text mode, and the label job's branch with its messages, cancellations and
// printer (the job's own operations recorded by a stand-in job).

#include "EtiquetaListaCampos.h"
#include "BancoDeTeste.h"
#include "Excecoes.h"
#include "ImpressoraSimulada.h"
#include "LayoutsListaCampos.h"
#include "ParametrosNomeados.h"
#include "Query.h"
#include "U_GeraEtiquetaProducao.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The data statement most layouts here use: the box, the net weight, the expiry date, a name.
const QString kDados =
    QStringLiteral("select CAST(:NUMERO_CAIXA AS text) CAIXA, CAST(:PESO AS numeric) PESO, "
                   "CAST(:DATA_VALIDADE AS timestamp) VALIDADE, 'Coxão mole €' NOME, true ATIVO");

// Fixture over the demo database. Each test stores layouts with Layout, then either renders them
// directly with Gera or runs the whole print job with Imprime. The fields below record every
// callback the job makes, so tests compare messages, cancellations, files and markings after the
// call.
class EtiquetaListaCamposTest : public TesteComBancoDemo {
  protected:
    // Points TMPDIR at a private temporary directory, so the print files land under PastaOrvel
    // where tests can inspect them. The previous value is kept for TearDown. The label then gets
    // box CX1, weight 12.5 and expiry 24/03/2025, which kDados reads back through its named
    // parameters.
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        FTmpAnterior = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(FTemporaria.path()));
        Etiqueta.numeroCaixa = QStringLiteral("CX1");
        Etiqueta.pesoLiquido = 12.5;
        Etiqueta.dataValidade = DateFromQt(QDate(2025, 3, 24));
        Etiqueta.codigoEmpresa = 1;
        Etiqueta.idLinhaProducao = 1;
    }
    void TearDown() override {
        // An empty saved value is treated as "was unset", so the variable is removed rather than
        // left set to an empty string.
        if (FTmpAnterior.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FTmpAnterior);
        TesteComBancoDemo::TearDown();
    }

    // Writes layout id with its data statement and records into the database. ativo defaults to 1;
    // passing 0 stores an inactive layout, as the failure cases need.
    void Layout(int id, const QString& sql, const QList<RegistroDef>& registros, int ativo = 1) {
        CriaLayoutListaCampos(*Banco, id, sql, registros, ativo);
    }

    // Builds the parameter list from the named parameters found in sql, filled from Etiqueta, then
    // renders the layout. dll comes back set by the render: the text-mode test expects true, the
    // others false.
    TConteudoListaCampos Gera(int id, const QString& sql, bool& dll) {
        TParametrosEtiquetaList parametros;
        MontaParametrosListaCampos(parametros, Etiqueta, ConverteParametrosNomeados(sql).Parametros);
        return GeraConteudoListaCampos(QStringLiteral("Data_Base"), id, sql, parametros, dll);
    }

    // Prints the label with the layout as the job would, its own operations recorded.
    TEtiquetaListaCampos::TResultado Imprime(int id) {
        TCabecalhoLayout cabecalho;
        // A failed header read is reported, but the job still runs with whatever header it holds.
        EXPECT_TRUE(LeCabecalhoLayout(QStringLiteral("Data_Base"), id, cabecalho));
        TTrabalhoListaCampos t;
        t.etiqueta = &Etiqueta;
        t.banco = QStringLiteral("Data_Base");
        t.impressaodll = &Impressaodll;
        // Appends text, font and sound flag to three parallel lists, so entry i of each belongs to
        // the same message. It is also handed to the port routine, so port errors show up in
        // Mensagens.
        auto relay = [this](const QString& texto, int fonte, bool som) {
            Mensagens << texto;
            Fontes << fonte;
            Sons << som;
        };
        t.Mensagem = relay;
        t.CancelaEtiqueta = [this](const QString& motivo) { Cancelamentos << motivo; };
        t.MarcaImpressaoRegistroAbate = [this] { ++MarcasAbate; };
        // Counts the file and keeps its name, then sends the real file through
        // ImprimeArquivoPortaCom, so the simulated printer receives actual bytes.
        t.ImprimeArquivoPorta = [this, relay](const QString& arquivo, const QString& porta) {
            ++ArquivosImpressos;
            ArquivoNaImpressao = arquivo;
            return ImprimeArquivoPortaCom(arquivo, porta, relay);
        };
        // The bytes are captured during the call because the folder is found empty once the job
        // returns; an unreadable file shows as <ausente>. Returning 0 is taken by the job as
        // success, since the spooler test expects impressa.
        t.ImprimeArquivoSpooler = [this](const QString& arquivo, const QString& impressora) {
            ++ArquivosImpressos;
            ArquivoNaImpressao = arquivo;
            ImpressoraDoSpooler = impressora;
            QFile f(arquivo);
            NoSpooler = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
            return 0;
        };
        // A new job is built on every call from the fixture's current Etiqueta, so changes a test
        // makes between calls take effect.
        return TEtiquetaListaCampos(t).Imprime(id, cabecalho);
    }
    // The folder the job writes print files into, inside the directory set as TMPDIR; box CX1
    // gives ORVEL/etiqueta_CX1.
    QString PastaOrvel() const { return FTemporaria.filePath(QStringLiteral("ORVEL")); }

    TEtiqueta Etiqueta;
    // Handed to the job by pointer; text mode must leave it false again when the job is done.
    bool Impressaodll = false;
    QStringList Mensagens, Cancelamentos;
    QList<int> Fontes;
    QList<bool> Sons;
    int MarcasAbate = 0;
    int ArquivosImpressos = 0;
    QString ArquivoNaImpressao;
    // Sentinel that tells "spooler never called" apart from the empty printer name the spooler
    // does receive.
    QString ImpressoraDoSpooler = QStringLiteral("<não chamado>");
    QByteArray NoSpooler; // the file's bytes when the spooler routine took it

  private:
    // Declared as a member, so it exists before SetUp points TMPDIR at it, and it is removed along
    // with the fixture.
    QTemporaryDir FTemporaria;
    QByteArray FTmpAnterior;
};

// Two records: a fixed one (a constant, the box, the weight) and a free one (a constant, the date,
// a trimmed blank, the name).
const QList<RegistroDef> kCaixa = {
    {1, true, {{"C", "CX", {}, 4}, {"V", "CAIXA", {}, 6}, {"V", "PESO", "9990D000", 9}}},
    {2,
     false,
     {{"C", "Val: "},
      {"V", "VALIDADE", "DD/MM/YYYY"},
      {"C", " ", {}, -1, true},
      {"V", "NOME", {}, -1, true}}},
};

} // namespace

// Each case stores a fresh layout and compares the print-file bytes, one CR LF per line. In the
// first case, widths 4, 6 and 9 pad "CX" to "CX  " and "CX1" to "CX1   ", and mask 9990D000 turns
// 12.5 into "   12,500". The trimmed blank in the free record vanishes. Records sharing order 1
// interleave field by field: A,-,B,-,C gives "A-B-C". Trimming touches only the line's ends: " x"
// and "y" padded to 3 give "x y".
TEST_F(EtiquetaListaCamposTest, LayoutsParaBytesDoArquivo) {
    const struct {
        const char* nome;
        QString sql;
        QList<RegistroDef> registros;
        QByteArray bytes;
    } casos[] = {
        {"registro fixo e livre", kDados, kCaixa,
         "CX  CX1   12,500\r\nVal: 24/03/2025Cox\xE3o mole \x80\r\n"},
        {"largura menor que o valor corta",
         kDados,
         {{1, true, {{"V", "NOME", {}, 4}, {"C", "|", {}, 1}}}},
         "Cox\xE3|\r\n"},
        {"registros de mesma ordem numa linha",
         kDados,
         {{1, false, {{"C", "A"}, {"C", "B"}}},
          {1, false, {{"C", "-"}, {"C", "-"}, {"C", "C"}}},
          {2, false, {{"C", "D"}}}},
         "A-B-C\r\nD\r\n"},
        {"registro com todos os campos ignorados não dá linha",
         kDados,
         {{1, false, {{"C", "A"}}}, {2, false, {{"V", "ATIVO"}}}, {3, false, {{"C", "B"}}}},
         "A\r\nB\r\n"},
        {"sem campos: uma linha vazia por linha dos dados",
         QStringLiteral("select generate_series(1, 2) N"),
         {},
         "\r\n\r\n"},
        {"linhas dos dados uma após a outra",
         QStringLiteral("select n N from generate_series(1, 2) n"),
         {{1, false, {{"C", "a"}, {"V", "N", "FM0"}}}, {2, false, {{"C", "b"}}}},
         "a1\r\nb\r\na2\r\nb\r\n"},
        {"aparar só as pontas da linha",
         kDados,
         {{1, true, {{"C", " x", {}, 3}, {"C", "y", {}, 3}}}},
         "x y\r\n"},
    };
    // Pre-incremented before use, so the cases get ids 501 to 507.
    int id = 500;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Layout(++id, c.sql, c.registros);
        bool dll = false;
        const TConteudoListaCampos conteudo = Gera(id, c.sql, dll);
        EXPECT_TRUE(conteudo.temLinhas);
        EXPECT_FALSE(dll);
        // These are the file's lines with their breaks; the port instead receives them joined, as
        // the job tests show.
        EXPECT_EQ(BytesArquivoImpressao(conteudo.linhas), c.bytes);
    }
}

// The masks as the layouts write them, run by the database: D and G give the decimal comma and the
// thousands point; a point or a comma written in the mask stays as written.
TEST_F(EtiquetaListaCamposTest, MascarasNumericasComVirgulaDecimal) {
    // Without FM the database keeps a leading sign position and padding, and FM drops them. FM990
    // rounds 12.5 to 13, and lowercase fm and d behave like FM and D.
    const struct {
        QString mascara, valor, texto;
    } casos[] = {
        {"999G990D00", "1234.5", "   1.234,50"},
        {"FM999G990D00", "1234.5", "1.234,50"},
        {"9990D000", "12.5", "   12,500"},
        {"FM0D00", "-0.5", "-0,50"},
        {"FM9G999G990", "1234567", "1.234.567"},
        {"fm990d0", "7", "7,0"},
        {"999,990.00", "1234.5", "   1,234.50"},
        {"FM990", "12.5", "13"},
        // A value the mask cannot hold: PostgreSQL keeps the separators (Oracle fills the width with "#").
        {"990D00", "123456", " ###,##"},
    };
    for (const auto& c : casos) {
        TQuery q;
        // The mask runs on column x of a one-row subselect cast to numeric, so formatting applies
        // to a number, not to the literal text.
        q.SQL << QStringLiteral("SELECT ") + ToCharNumeroVirgula(QStringLiteral("x"), c.mascara) +
                     QStringLiteral(" T FROM (SELECT CAST(") + c.valor + QStringLiteral(" AS numeric) x) d");
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), c.texto) << c.mascara.toStdString() << " " << c.valor.toStdString();
    }
}

// One layout over integer, float8, numeric, date, timestamp, varchar, char and bytea columns.
// char(2) 'y' keeps its pad, giving "xy ", and the bytea column adds nothing after the last
// separator.
TEST_F(EtiquetaListaCamposTest, TiposDeColunaDecidemAExpressao) {
    const QString sql =
        QStringLiteral("select 7 I, 7.25::float8 F, 1234.5::numeric N, DATE '2025-03-24' D, "
                       "TIMESTAMP '2025-03-24 14:05:09' T, 'x'::varchar(3) V, 'y'::char(2) B, "
                       "'\\x01'::bytea BY");
    Layout(600, sql,
           {{1,
             false,
             {{"V", "I", "FM000"},
              {"C", "|"},
              {"V", "F", "FM0D00"},
              {"C", "|"},
              {"V", "N", "FM9G990D0"},
              {"C", "|"},
              {"V", "D", "DD/MM/YY"},
              {"C", "|"},
              {"V", "T", "HH24:MI:SS"},
              {"C", "|"},
              {"V", "V"},
              {"V", "B"},
              {"C", "|"},
              {"V", "BY"}}}});
    bool dll = false;
    EXPECT_EQ(Gera(600, sql, dll).linhas,
              QStringList{QStringLiteral("007|7,25|1.234,5|24/03/25|14:05:09|xy |")});
}

// A U field decodes the hex column, and the layout becomes one text in conteudo.texto with no
// lines. Fixed widths still apply: CX1 is padded to 5.
TEST_F(EtiquetaListaCamposTest, ModoTextoJuntaOsValoresEDecodificaUnicode) {
    const QString sql = QStringLiteral("select '^XA^FD' A, %1 DESCR_HEX, CAST(:NUMERO_CAIXA AS text) CAIXA")
                            .arg(LiteralTeste(HexUtf16(QStringLiteral("Coxão €"))));
    Layout(610, sql,
           {{1, false, {{"V", "A"}, {"U", "DESCR_HEX"}}},
            {2, true, {{"C", "^FS^FD", {}, 6}, {"V", "CAIXA", {}, 5}}}});
    bool dll = false;
    const TConteudoListaCampos conteudo = Gera(610, sql, dll);
    EXPECT_TRUE(dll);
    EXPECT_EQ(conteudo.texto, QStringLiteral("^XA^FDCoxão €^FS^FDCX1  "));
    EXPECT_TRUE(conteudo.linhas.isEmpty());
}

// Covers three ways building fails: an absent column, a mask the database rejects, and a parameter
// the routine does not supply. Database errors are caught first and matched only by type, since
// their text comes from the server.
TEST_F(EtiquetaListaCamposTest, FalhasAoMontar) {
    Layout(620, kDados, {{1, false, {{"V", "NAO_HA"}}}});
    Layout(621, kDados, {{1, false, {{"V", "PESO", "9D9D9"}}}});
    Layout(622, QStringLiteral("select :DATA D"), {});
    const struct {
        int id;
        QString sql, mensagem;
    } casos[] = {
        {620, kDados, "Campo 'NAO_HA' não encontrado"},
        {621, kDados, "<erro do banco>"},
        {622, QStringLiteral("select :DATA D"),
         "Parâmetro (DATA) informado no SQL do Layout de Etiqueta (622) não previsto na Rotina de Impressão"},
    };
    for (const auto& c : casos) {
        bool dll = false;
        try {
            Gera(c.id, c.sql, dll);
            ADD_FAILURE() << c.id << ": sem falha";
        } catch (const EDatabaseError& e) {
            if (c.mensagem != QLatin1String("<erro do banco>")) {
                EXPECT_EQ(e.Message(), c.mensagem);
            }
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.mensagem);
        }
    }
}

TEST_F(EtiquetaListaCamposTest, ParametrosComOTipoDaListaDeCampos) {
    Etiqueta.dataValidade = DateTimeFromQt(QDateTime(QDate(2025, 3, 24), QTime(15, 30)));
    Etiqueta.qtdPC = 3;
    Etiqueta.idLinhaProducao = 999; // no such line: the record's company
    Etiqueta.codigoEmpresa = 7;
    Etiqueta.codigoProdutoSimilar = 42;
    const QString sql =
        QStringLiteral("select pg_typeof(:DATA_VALIDADE)::text || ' ' || CAST(:DATA_VALIDADE AS text) V, "
                       "pg_typeof(:QUANTIDADE)::text Q, CAST(:EMPRESA AS text) E, "
                       "CAST(:PRODUTO_SIMILAR AS text) P");
    TParametrosEtiquetaList parametros;
    MontaParametrosListaCampos(parametros, Etiqueta, ConverteParametrosNomeados(sql).Parametros);
    ASSERT_EQ(parametros.Count(), 4);
    TQuery q;
    q.SQL << sql;
    LigaParametrosEtiqueta(q, ConverteParametrosNomeados(sql).Parametros, parametros, 1);
    q.Open();
    // A date, not a date-time; a number; the record's company when the line has none.
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("timestamp without time zone 2025-03-24 00:00:00"));
    EXPECT_EQ(q.Fields(1).AsString(), QStringLiteral("double precision"));
    EXPECT_EQ(q.Fields(2).AsString(), QStringLiteral("7"));
    EXPECT_EQ(q.Fields(3).AsString(), QStringLiteral("42"));
}

// ---- The job's branch --------------------------------------------------------------------------

TEST_F(EtiquetaListaCamposTest, LinhaImpressaPelaPortaComUsoMarcado) {
    // Port printing writes etiqueta_CX1 under PastaOrvel and sends the lines joined with one CR
    // LF. It leaves the folder empty and sets the layout's data_utilizacao. No slaughter record is
    // marked, because the flag is unset.
    Layout(700, kDados, kCaixa);
    ImpressoraSimulada impressora;
    Etiqueta.portaImpressora = impressora.Endereco();
    const auto r = Imprime(700);
    EXPECT_TRUE(r.impressa);
    EXPECT_TRUE(r.defineEtiquetaImpressa);
    EXPECT_TRUE(Mensagens.isEmpty()) << Mensagens.join('|').toStdString();
    EXPECT_TRUE(Cancelamentos.isEmpty());
    EXPECT_EQ(ArquivoNaImpressao, PastaOrvel() + QStringLiteral("/etiqueta_CX1"));
    // The port takes the file's lines joined, in the workstation's code page, and one line break.
    EXPECT_EQ(impressora.AguardaTrabalhos(1),
              QList<QByteArray>{"CX  CX1   12,500Val: 24/03/2025Cox\xE3o mole \x80\r\n"});
    EXPECT_TRUE(QDir(PastaOrvel()).isEmpty());
    EXPECT_NE(Banco->Valor(QStringLiteral(
                  "SELECT data_utilizacao FROM orvel_ven.layout_exp WHERE id_layout_exp = 700")),
              QStringLiteral("<null>"));
    EXPECT_EQ(MarcasAbate, 0);
}

// A spooler station hands the print file itself to the default printer's queue.
TEST_F(EtiquetaListaCamposTest, LinhaPeloSpoolerEntregaOArquivo) {
    // The port is unreachable, so only the spooler path can print. The spooler gets an empty
    // printer name and the file with a CR LF on each line.
    Layout(705, kDados, kCaixa);
    Etiqueta.usaSpoolImpressora = true;
    Etiqueta.portaImpressora = QStringLiteral("127.0.0.1:1"); // never used
    const auto r = Imprime(705);
    EXPECT_TRUE(r.impressa);
    EXPECT_EQ(ArquivosImpressos, 1);
    EXPECT_EQ(ImpressoraDoSpooler, QString());
    EXPECT_EQ(NoSpooler, QByteArray("CX  CX1   12,500\r\nVal: 24/03/2025Cox\xE3o mole \x80\r\n"));
    EXPECT_TRUE(QDir(PastaOrvel()).isEmpty());
}

// Text mode goes to the printer as one text, even for a spooler station; the print file is not
// printed and does not stay behind.
TEST_F(EtiquetaListaCamposTest, ModoTextoChegaAImpressoraComoUmTexto) {
    // The station uses the spooler, yet the simulated printer receives the text in UTF-8 with one
    // CR LF, and neither file routine is called.
    const QString sql = QStringLiteral("select '^XA^FD' A, %1 DESCR_HEX, '^FS^XZ' Z")
                            .arg(LiteralTeste(HexUtf16(QStringLiteral("Coxão €"))));
    Layout(710, sql, {{1, false, {{"V", "A"}, {"U", "DESCR_HEX"}}}, {2, false, {{"V", "Z"}}}});
    ImpressoraSimulada impressora;
    Etiqueta.portaImpressora = impressora.Endereco();
    Etiqueta.usaSpoolImpressora = true;
    const auto r = Imprime(710);
    EXPECT_TRUE(r.impressa);
    EXPECT_EQ(impressora.AguardaTrabalhos(1),
              QList<QByteArray>{QStringLiteral("^XA^FDCoxão €^FS^XZ\r\n").toUtf8()});
    EXPECT_EQ(ArquivosImpressos, 0);
    EXPECT_FALSE(Impressaodll); // reset for the next label
    EXPECT_TRUE(QDir(PastaOrvel()).isEmpty());
    EXPECT_TRUE(Mensagens.isEmpty());
    EXPECT_TRUE(Cancelamentos.isEmpty());
}

// Every failure shows its message and cancels the label once, with the code of that failure; a
// label whose file was never written is not printed.
TEST_F(EtiquetaListaCamposTest, FalhasCanceladasUmaVezComSeuCodigo) {
    // Layout 720 is inactive, 721 has no data rows, 722 names an unknown column, and 723 is valid
    // but meets a refusing printer. The cancellation prefixes are 03, 02, 03 and 04. Only the
    // no-rows case leaves defineEtiquetaImpressa false, and only the refusal reaches a print
    // routine.
    Layout(720, kDados, kCaixa, 0);
    Layout(721, kDados + QStringLiteral(" where false"), kCaixa);
    Layout(722, kDados, {{1, false, {{"V", "NAO_HA"}}}});
    Layout(723, kDados, kCaixa);
    // The expected texts append the id, " - Lista <id>!", two \r and the cause to this prefix.
    const QString erro = QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r");
    // Each parameter appears as NAME = value, with 12,5 in decimal comma and the date as
    // 24/03/2025, separated by \r and followed by the count.
    const QString semLinhas =
        QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (721) ! Parametros: "
                       "NUMERO_CAIXA = CX1\rPESO = 12,5\rDATA_VALIDADE = 24/03/2025\r"
                       "Total parametros: 3");
    const struct {
        const char* nome;
        int id;
        QString modo; // the printer's
        QStringList mensagens;
        QList<int> fontes;
        QStringList cancelamentos;
        int impressos;
        bool defineImpressa;
    } casos[] = {
        {"inativo",
         720,
         "normal",
         {"O Layout Informado(720) encontra-se inativo! Por favor, verifique!",
          erro + "720 - Lista 720!\r\rOperation aborted"},
         {20, 9},
         {"03-" + erro + "720 - Lista 720!\r\rOperation aborted"},
         0,
         true},
        {"sem linhas", 721, "normal", {semLinhas}, {20}, {"02-" + semLinhas}, 0, false},
        {"coluna desconhecida",
         722,
         "normal",
         {erro + "722 - Lista 722!\r\rCampo 'NAO_HA' não encontrado"},
         {9},
         {"03-" + erro + "722 - Lista 722!\r\rCampo 'NAO_HA' não encontrado"},
         0,
         true},
        {"impressora recusa", 723, "recusa", {"<porta>"}, {20}, {"04-Falha na impressão"}, 1, true},
    };
    // A label of a slaughter classification: its record would be marked printed had one gone out.
    Etiqueta.setaImpressaoClassificacaoFinalRastreabilidade = true;
    // A non-blank badge together with the flag would allow marking, so MarcasAbate staying 0 shows
    // that failures never mark.
    Etiqueta.cracha = QStringLiteral("0042");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Mensagens.clear();
        Fontes.clear();
        Cancelamentos.clear();
        ArquivosImpressos = 0;
        MarcasAbate = 0;
        // A fresh printer per case. "recusa" mode makes opening the port fail, producing the
        // <porta> message and code 04.
        ImpressoraSimulada impressora(c.modo);
        Etiqueta.portaImpressora = impressora.Endereco();
        const auto r = Imprime(c.id);
        EXPECT_FALSE(r.impressa);
        EXPECT_EQ(r.defineEtiquetaImpressa, c.defineImpressa);
        QStringList esperadas = c.mensagens;
        // The address is known only once the printer exists, so the placeholder is filled in here.
        esperadas.replaceInStrings(QStringLiteral("<porta>"), QStringLiteral("Problemas ao abrir a porta ") +
                                                                  impressora.Endereco() +
                                                                  QStringLiteral(" da impressora !"));
        EXPECT_EQ(Mensagens, esperadas);
        EXPECT_EQ(Fontes, c.fontes);
        EXPECT_EQ(Cancelamentos, c.cancelamentos);
        EXPECT_EQ(ArquivosImpressos, c.impressos);
        EXPECT_EQ(MarcasAbate, 0);
        EXPECT_TRUE(impressora.Trabalhos().isEmpty());
        EXPECT_TRUE(QDir(PastaOrvel()).isEmpty());
    }
    // The same label that goes out marks its record.
    ImpressoraSimulada impressora;
    // The same layout 723 against an accepting printer prints and marks the slaughter record
    // exactly once.
    Etiqueta.portaImpressora = impressora.Endereco();
    EXPECT_TRUE(Imprime(723).impressa);
    EXPECT_EQ(MarcasAbate, 1);
}

// The text-mode send that fails is the label's failure only: nothing shown, nothing cancelled.
TEST_F(EtiquetaListaCamposTest, ModoTextoQueNaoSaiNaoCancela) {
    // Text mode against a refusing printer: not printed, yet defineEtiquetaImpressa stays true and
    // nothing is shown or cancelled.
    const QString sql = QStringLiteral("select %1 H").arg(LiteralTeste(HexUtf16(QStringLiteral("x"))));
    Layout(730, sql, {{1, false, {{"U", "H"}}}});
    ImpressoraSimulada impressora(QStringLiteral("recusa"));
    Etiqueta.portaImpressora = impressora.Endereco();
    const auto r = Imprime(730);
    EXPECT_FALSE(r.impressa);
    EXPECT_TRUE(r.defineEtiquetaImpressa);
    EXPECT_TRUE(Mensagens.isEmpty());
    EXPECT_TRUE(Cancelamentos.isEmpty());
}

// A file or a link someone placed under the label's file name is neither overwritten nor followed:
// the label is printed from its own file, under the timed name.
TEST_F(EtiquetaListaCamposTest, ArquivoOuLinkComONomeEscolhidoFicamComoEstao) {
    // On each pass the job must print from a file whose name starts with etiqueta_CX1 but differs
    // from it. Afterwards the placed file or link target still holds "de outro", and only the
    // placed entry remains in the folder.
    Layout(740, kDados, kCaixa);
    ASSERT_TRUE(QDir().mkpath(PastaOrvel()));
    QTemporaryDir fora;
    const QString alvo = fora.filePath(QStringLiteral("alvo"));
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "arquivo");
        const QString nome = PastaOrvel() + QStringLiteral("/etiqueta_CX1");
        // Clears the previous pass's file or link, so each pass starts with only what it places.
        QFile::remove(nome);
        {
            QFile f(link ? alvo : nome);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("de outro");
        }
        // The link points outside the folder, so following it would overwrite alvo.
        if (link)
            ASSERT_TRUE(QFile::link(alvo, nome));
        ImpressoraSimulada impressora;
        Etiqueta.portaImpressora = impressora.Endereco();
        EXPECT_TRUE(Imprime(740).impressa);
        EXPECT_TRUE(ArquivoNaImpressao.startsWith(nome) && ArquivoNaImpressao != nome)
            << ArquivoNaImpressao.toStdString();
        EXPECT_EQ(impressora.AguardaTrabalhos(1).value(0).left(16), QByteArray("CX  CX1   12,500"));
        QFile f(link ? alvo : nome);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("de outro"));
        // QDir::System also lists symbolic links, including broken ones, so a leftover link is
        // counted.
        EXPECT_EQ(QDir(PastaOrvel()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("etiqueta_CX1")});
    }
}

// Marking needs both the flag and a badge that is not blank: "   " gives no mark. Only the marking
// count is checked, not whether printing to /dev/null succeeded.
TEST_F(EtiquetaListaCamposTest, RegistroDeAbateMarcadoSoComCracha) {
    Layout(750, kDados, kCaixa);
    const struct {
        bool seta;
        QString cracha;
        int marcas;
    } casos[] = {{true, "1234AB", 1}, {true, "   ", 0}, {false, "1234AB", 0}};
    for (const auto& c : casos) {
        MarcasAbate = 0;
        Etiqueta.setaImpressaoClassificacaoFinalRastreabilidade = c.seta;
        Etiqueta.cracha = c.cracha;
        Etiqueta.portaImpressora = QStringLiteral("/dev/null");
        Imprime(750);
        EXPECT_EQ(MarcasAbate, c.marcas) << c.seta << " " << c.cracha.toStdString();
    }
}

// ---- orvel-diag zpl ----------------------------------------------------------------------------

namespace {

struct SaidaDiag {
    // Stays -1 unless the process result is filled in.
    int codigo = -1;
    QByteArray saida, erro;
};

// Runs the diagnostic tool's zpl command against the test database and waits up to 30 seconds. On
// a timeout the failure is recorded, and whatever output was read is still returned.
SaidaDiag RodaDiag(const QString& conninfo, const QStringList& argumentos) {
    QProcess p;
    p.start(QStringLiteral(ORVEL_DIAG),
            QStringList{QStringLiteral("zpl"), QStringLiteral("--db"), conninfo} + argumentos);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

// The technician's tool prints a field-list layout exactly as it would reach the printer: the bytes
// the port receives of the print file (the demo plant's layout 104: Windows-1252, its lines joined,
// one CR LF), the one text of text mode, or through the station's routine to a port.
TEST_F(EtiquetaListaCamposTest, OrvelDiagMostraLayoutsDeListaDeCampos) {
    // Parameters for demo layout 104, with the weights in decimal comma and the dates as
    // dd/MM/yyyy.
    const QStringList demo = {"--layout", "104",
                              "--param",  "CODIGO_PRODUTO=1001",
                              "--param",  "NUMERO_CAIXA=00000052001",
                              "--param",  "PESO_LIQUIDO=12,5",
                              "--param",  "PESO_BRUTO=13,02",
                              "--param",  "CODIGO_EMPRESA=1",
                              "--param",  "DATA_PRODUCAO=24/03/2025",
                              "--param",  "DATA_VALIDADE=23/04/2025"};
    const QString linhas = QStringLiteral("Empresa: Frigorífico Demonstração Ltda\r\n"
                                          "SIF 1234\r\n"
                                          "Produto   1001  Picanha bovina resfriada\r\n"
                                          "Produção  24/03/2025  Validade  23/04/2025\r\n"
                                          "Peso líq. 12,500   kg   Peso bruto 13,020   kg\r\n"
                                          "Caixa 00000052001\r\n");
    // What the port receives: the lines without their breaks and one CR LF, in Windows-1252.
    QString juntas = linhas;
    // Removing each CR LF joins the lines. The accented letters here lie where Latin-1 and
    // Windows-1252 agree, so toLatin1 gives the port's bytes.
    juntas.remove(QStringLiteral("\r\n"));
    const QByteArray naPorta = juntas.toLatin1() + "\r\n";
    SaidaDiag r = RodaDiag(Banco->Conninfo(), demo);
    EXPECT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(r.saida, naPorta);

    // Text mode through the tool prints the decoded text, the constant and the box in UTF-8 with
    // one CR LF.
    const QString sql = QStringLiteral("select %1 H, CAST(:NUMERO_CAIXA AS text) C")
                            .arg(LiteralTeste(HexUtf16(QStringLiteral("Coxão €"))));
    Layout(900, sql, {{1, false, {{"U", "H"}, {"C", "/"}, {"V", "C"}}}});
    r = RodaDiag(Banco->Conninfo(), {"--layout", "900", "--param", "NUMERO_CAIXA=CX9"});
    EXPECT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.saida), QStringLiteral("Coxão €/CX9\r\n"));

    ImpressoraSimulada impressora;
    // --porta sends the same joined bytes to the simulated printer.
    r = RodaDiag(Banco->Conninfo(), demo + QStringList{"--porta", impressora.Endereco()});
    EXPECT_EQ(r.codigo, 0) << r.erro.toStdString();
    EXPECT_EQ(impressora.AguardaTrabalhos(1), QList<QByteArray>{naPorta});

    Layout(901, kDados, kCaixa, 0);
    // The tool exits with 1 and writes the inactive-layout message to standard error.
    r = RodaDiag(Banco->Conninfo(), {"--layout", "901"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(QString::fromUtf8(r.erro).trimmed(),
              QStringLiteral("O Layout Informado(901) encontra-se inativo! Por favor, verifique!"));

    // With PESO 12,5 the where clause excludes the row, so there are no lines. The tool separates
    // the parameter list with \n, where the job's message uses \r.
    Layout(902, QStringLiteral("select 1 A where CAST(:PESO AS numeric) > 100"), {{1, false, {{"V", "A"}}}});
    r = RodaDiag(Banco->Conninfo(), {"--layout", "902", "--param", "PESO=12,5"});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(QString::fromUtf8(r.erro).trimmed(),
              QStringLiteral(
                  "Etiqueta não impressa, faça a pesagem novamente.Layout (902) ! Parametros: PESO = 12,5\n"
                  "Total parametros: 1"));
}
