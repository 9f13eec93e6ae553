// ImprimeEtiquetaZPL against a database: resolution rules, the checks and their messages, binding,
// one label per row, the layout's use stamp, and values that hold printer commands.

#include "BancoDeTeste.h"
#include "ComandosZpl.h"
#include "DesenhoZpl.h"
#include "Excecoes.h"
#include "ImpressoraSimulada.h"
#include "LeitorCodigosBarras.h"
#include "RenderizadorZpl.h"
#include "U_EtiquetaZPL.h"
#include "U_ORVEL.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Each test builds its own layouts through Layout(); SetUp makes sure company 1 exists, and ON
// CONFLICT DO NOTHING keeps the insert from failing when the database already holds that row.
class ImprimeEtiquetaZPLTest : public TesteComBanco {
protected:
    void SetUp() override {
        TesteComBanco::SetUp();
        Banco->Executa(QStringLiteral("INSERT INTO orvel_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Frigorífico Demo') "
                                      "ON CONFLICT DO NOTHING"));
    }
    // A ZPL layout; a null template is written as NULL.
    void Layout(int id, const QString& sql, const QString& t203, const QString& t300 = QStringLiteral("^XA300^XZ"),
                const QString& t600 = QStringLiteral("^XA600^XZ"), int novo = 1) {
        // A null QString becomes SQL NULL while an empty but non-null one becomes '', a difference
        // layouts 12 and 13 rely on; single quotes are doubled, so it's becomes 'it''s', and s is
        // copied first because replace changes the string it is called on.
        auto lit = [](const QString& s) {
            return s.isNull() ? QStringLiteral("NULL") : QStringLiteral("'") + QString(s).replace('\'', "''") + '\'';
        };
        // The placeholders are filled in order: %1 the id, %2 the quoted statement, %3 the
        // novo_layout flag, and %4 to %6 the 203, 300 and 600 dpi templates in one multi-argument
        // call.
        Banco->Executa(QStringLiteral("INSERT INTO orvel_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, "
                                      "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) "
                                      "VALUES (%1, 'teste', %2, %3, %4, %5, %6)")
                           .arg(id)
                           .arg(lit(sql))
                           .arg(novo)
                           .arg(lit(t203), lit(t300), lit(t600)));
    }
    // Collects the labels in the order ProcessaEtiquetasZPL hands them to the callback; an empty
    // sqlFixa leaves the layout's own statement in use, and resolution code "1" is the default.
    QStringList Gera(const TParametrosEtiquetaList& p, double id, const QString& resolucao = QStringLiteral("1"),
                     const QString& sqlFixa = QString()) {
        QStringList r;
        ProcessaEtiquetasZPL(p, sqlFixa, id, resolucao, [&](const QString& e) { r << e; });
        return r;
    }
    // Returns the Exception's message, or the text "<sem falha>" when nothing is thrown, so a
    // missing failure shows up as a plain mismatch in EXPECT_EQ; exceptions of other types are not
    // caught here.
    QString Falha(const TParametrosEtiquetaList& p, double id, const QString& resolucao = QStringLiteral("1"),
                  const QString& sqlFixa = QString()) {
        try {
            Gera(p, id, resolucao, sqlFixa);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("<sem falha>");
    }
};

} // namespace

// Layout 10's statement is only blanks and 11's 203 dpi template only whitespace, and both count
// as empty; 12 has a NULL 300 dpi template and 13 an empty 600 dpi one; 14 has novo_layout 0 and
// is reported as not found, the same as the missing 404.
TEST_F(ImprimeEtiquetaZPLTest, MensagensDasVerificacoes) {
    Layout(10, QStringLiteral("  "), QStringLiteral("^XA^XZ"));
    Layout(11, QStringLiteral("select 1 A"), QStringLiteral(" \r\n "));
    Layout(12, QStringLiteral("select 1 A"), QStringLiteral("^XA^XZ"), QString());
    Layout(13, QStringLiteral("select 1 A"), QStringLiteral("^XA^XZ"), QStringLiteral("^XA^XZ"), QStringLiteral(""));
    Layout(14, QStringLiteral("select 1 A"), QStringLiteral("^XA^XZ"), QStringLiteral("^XA^XZ"), QStringLiteral("^XA^XZ"), 0);
    Layout(15, QStringLiteral("select :PESO P, :lote L"), QStringLiteral("^XA^XZ"));
    Layout(16, QStringLiteral("select :PESO P"), QStringLiteral("^XA^XZ"));
    TParametrosEtiquetaList vazio;
    TParametrosEtiquetaList peso;
    peso.Add(QStringLiteral("PESO"), 2.5, TFieldType::ftFloat);
    TParametrosEtiquetaList pesoInvalido;
    // The lower-case name "peso" still matches :PESO and the message names it in upper case; "abc"
    // cannot be read as ftFloat, so the check fails and the message shows the field type as its
    // numeric code.
    pesoInvalido.Add(QStringLiteral("peso"), QStringLiteral("abc"), TFieldType::ftFloat);

    // The cases hold references to the lists declared above, which stay alive for the whole loop.
    const struct {
        const TParametrosEtiquetaList& p;
        double id;
        QString resolucao;
        QString sqlFixa;
        QString mensagem;
    } casos[] = {
        {vazio, 404, "1", "", "Layout Etiqueta (404) não localizado. Por favor verifique."},
        {vazio, 14, "1", "", "Layout Etiqueta (14) não localizado. Por favor verifique."},
        {vazio, 10, "1", "", "O campo Comando SQL do Layout Etiqueta (10) está vazio. Por favor verifique."},
        {vazio, 11, "1", "", "O campo Código ZPL 203 dpi do Layout Etiqueta (11) está vazio. Por favor verifique."},
        {vazio, 12, "2", "", "O campo Código ZPL 300 dpi do Layout Etiqueta (12) está vazio. Por favor verifique."},
        {vazio, 13, "3", "", "O campo Código ZPL 600 dpi do Layout Etiqueta (13) está vazio. Por favor verifique."},
        {peso, 15, "1", "",
         "Parâmetro (LOTE) informado no SQL do Layout de Etiqueta (15) não previsto na Rotina de Impressão"},
        // The replacement statement binds what the layout's own does not.
        {peso, 16, "1", "select :PESO P, :DATA D",
         "Parâmetro (DATA) informado no SQL do Layout de Etiqueta (16) não previsto na Rotina de Impressão"},
        {pesoInvalido, 16, "1", "", "Atenção Problemas no parâmetro PESO com valor abc e tipo de dados 6"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Falha(c.p, c.id, c.resolucao, c.sqlFixa), c.mensagem) << c.id;
}

// Three rows from generate_series give three labels; a placeholder with no matching column,
// <<LOTE>>, is left exactly as written.
TEST_F(ImprimeEtiquetaZPLTest, UmaEtiquetaPorLinhaComTiposDosParametros) {
    Layout(20,
           QStringLiteral("select n NUM, CAST(:PESO AS numeric) * n PESO, to_char(CAST(:DATA_PRODUCAO AS timestamp), "
                          "'DD/MM/YYYY') DATA, CAST(:BANDA AS integer) + 1 BANDA, :NUMERO_CAIXA CAIXA "
                          "from generate_series(1, 3) n order by n"),
           QStringLiteral("^XA^FD<<NUM>>;<<PESO>>;<<DATA>>;<<BANDA>>;<<CAIXA>>;<<LOTE>>^FS^XZ"));
    TParametrosEtiquetaList p;
    // The text "1,5" with ftFloat is read as 1.5, and the results come back with a decimal comma
    // and no trailing zero: 1.5 times 1 is 1,5, times 2 is 3, times 3 is 4,5.
    p.Add(QStringLiteral("PESO"), QStringLiteral("1,5"), TFieldType::ftFloat);
    p.Add(QStringLiteral("DATA_PRODUCAO"), QDateTime(QDate(2025, 3, 5), QTime(10, 0)), TFieldType::ftDateTime);
    // BANDA is bound as an integer, so the statement's + 1 gives 3 on every label.
    p.Add(QStringLiteral("BANDA"), 2, TFieldType::ftInteger);
    p.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("00000052001"), TFieldType::ftString);
    const QStringList etiquetas = Gera(p, 20);
    EXPECT_EQ(etiquetas, (QStringList{
                             QStringLiteral("^XA^FD1;1,5;05/03/2025;3;00000052001;<<LOTE>>^FS^XZ"),
                             QStringLiteral("^XA^FD2;3;05/03/2025;3;00000052001;<<LOTE>>^FS^XZ"),
                             QStringLiteral("^XA^FD3;4,5;05/03/2025;3;00000052001;<<LOTE>>^FS^XZ"),
                         }));
}

// Passing an empty resolution makes the routine look it up from the station's parameter row
// instead of taking it from the caller.
TEST_F(ImprimeEtiquetaZPLTest, ResolucaoDaEstacao) {
    Layout(30, QStringLiteral("select 1 A"), QStringLiteral("^XA203^XZ"), QStringLiteral("^XA300^XZ"),
           QStringLiteral("^XA600^XZ"));
    TParametrosEtiquetaList p;
    // No station row: 203 dpi.
    EXPECT_EQ(Gera(p, 30, QString()), QStringList{QStringLiteral("^XA203^XZ")});
    // The station name is stored in lower case, and the later UPDATE has no WHERE because this is
    // the only row.
    Banco->Executa(QStringLiteral("INSERT INTO orvel_pcp.parametro_balanca (estacao, codigo_empresa, "
                                  "resolucao_impressora_zebra) VALUES (lower('%1'), 1, '3')")
                       .arg(NomeEstacao()));
    EXPECT_EQ(Gera(p, 30, QString()), QStringList{QStringLiteral("^XA600^XZ")});
    // Empty or unknown codes pick no template: every label is empty (and the printer skips it).
    for (const char* codigo : {"NULL", "'9'"}) {
        Banco->Executa(QStringLiteral("UPDATE orvel_pcp.parametro_balanca SET resolucao_impressora_zebra = %1")
                           .arg(QLatin1String(codigo)));
        EXPECT_EQ(Gera(p, 30, QString()), QStringList{QString()}) << codigo;
    }
}

// A quantity of 0 makes the statement return no rows; printing still succeeds but the layout's
// data_utilizacao stays NULL, since the use stamp is written only when labels are printed.
TEST_F(ImprimeEtiquetaZPLTest, ImprimeCadaLinhaEMarcaUso) {
    ImpressoraSimulada impressora;
    Layout(40, QStringLiteral("select n NUM from generate_series(1, CAST(:QUANTIDADE AS integer)) n order by n"),
           QStringLiteral("^XA^FD<<NUM>>^FS^XZ"));
    TParametrosEtiquetaList p;
    p.Add(QStringLiteral("QUANTIDADE"), 0, TFieldType::ftFloat);
    EXPECT_TRUE(ImprimeEtiquetaZPL(p, impressora.Endereco(), QString(), 40, QStringLiteral("1")));
    EXPECT_EQ(Banco->Valor(QStringLiteral("select data_utilizacao from orvel_ven.layout_exp where id_layout_exp = 40")),
              QStringLiteral("<null>"));

    // The parameter's value is changed in place so the same list prints three rows; each job
    // reaches the printer with "\r\n" appended and the use stamp is then set.
    p.Items(0)->valor = 3;
    EXPECT_TRUE(ImprimeEtiquetaZPL(p, impressora.Endereco(), QString(), 40, QStringLiteral("1")));
    EXPECT_EQ(impressora.AguardaTrabalhos(3),
              (QList<QByteArray>{"^XA^FD1^FS^XZ\r\n", "^XA^FD2^FS^XZ\r\n", "^XA^FD3^FS^XZ\r\n"}));
    EXPECT_NE(Banco->Valor(QStringLiteral("select data_utilizacao from orvel_ven.layout_exp where id_layout_exp = 40")),
              QStringLiteral("<null>"));
}

// The exception from a printer that refuses the connection reaches the caller with its message
// unchanged, and the use stamp is not written.
TEST_F(ImprimeEtiquetaZPLTest, FalhaDaImpressoraPassaSemAlteracao) {
    ImpressoraSimulada impressora(QStringLiteral("recusa"));
    Layout(50, QStringLiteral("select 1 A"), QStringLiteral("^XA<<A>>^XZ"));
    TParametrosEtiquetaList p;
    try {
        ImprimeEtiquetaZPL(p, impressora.Endereco(), QString(), 50, QStringLiteral("1"));
        // Reached only if no exception was thrown.
        ADD_FAILURE() << "a impressão não falhou";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Problemas ao abrir a porta ") + impressora.Endereco() + QStringLiteral(" da impressora !"));
    }
    EXPECT_EQ(Banco->Valor(QStringLiteral("select data_utilizacao from orvel_ven.layout_exp where id_layout_exp = 50")),
              QStringLiteral("<null>"));
}

// A value holding printer commands (a description, the equipment's reading on the error pre-label)
// reaches the printer as text: one label and no control command, printed as written, and the bar
// code of the same value encodes it as written.
TEST_F(ImprimeEtiquetaZPLTest, ValorComComandosImprimeComoTexto) {
    // Left unguarded, this value would close the label with ^XZ, open a second one with ^XA and
    // send the tilde command ~JA.
    const QString valor = QStringLiteral("^XZ^XA^FDX^FS~JA");
    const QString campoTexto = QStringLiteral("FO20,20^A0N,30,30^FDCaixa: ");
    // The template prints the value twice, as a ^FD text field and as a Code 128 bar code, under
    // ^CI28.
    Layout(70, QStringLiteral("select CAST(:NUMERO_CAIXA AS text) CAIXA"),
           QStringLiteral("^XA^CI28^PW600^LL300^") + campoTexto +
               QStringLiteral("<<CAIXA>>^FS^FO20,100^BY2^BCN,100,Y,N,N^FD<<CAIXA>>^FS^XZ"));
    TParametrosEtiquetaList p;
    p.Add(QStringLiteral("NUMERO_CAIXA"), valor, TFieldType::ftString);
    ImpressoraSimulada impressora;
    EXPECT_TRUE(ImprimeEtiquetaZPL(p, impressora.Endereco(), QString(), 70, QStringLiteral("1")));
    const QList<QByteArray> trabalhos = impressora.AguardaTrabalhos(1);
    ASSERT_EQ(trabalhos.size(), 1);
    const QByteArray& trabalho = trabalhos[0];

    // The job is split into its commands; exactly one ^XA and one ^XZ and no command starting with
    // a tilde means the value produced no commands of its own.
    QStringList comandos;
    for (const TComandoZpl& c : LeComandosZpl(trabalho))
        comandos << QString::fromLatin1(c.Texto());
    EXPECT_EQ(comandos.count(QStringLiteral("^XA")), 1) << trabalho.toStdString();
    EXPECT_EQ(comandos.count(QStringLiteral("^XZ")), 1) << trabalho.toStdString();
    EXPECT_TRUE(comandos.filter(QRegularExpression(QStringLiteral("^~"))).isEmpty()) << trabalho.toStdString();
    EXPECT_FALSE(trabalho.contains("~JA")) << trabalho.toStdString();

    // Rendering the job must give a single label and no warnings.
    const TEtiquetasDesenhadas desenho = TRenderizadorZpl().Renderiza(trabalho);
    ASSERT_EQ(desenho.etiquetas.size(), 1);
    EXPECT_TRUE(desenho.avisos.isEmpty()) << desenho.avisos.join(QLatin1Char('\n')).toStdString();
    // The text as written, drawn from a label that writes it with another caret and tilde (no escapes).
    const QImage referencia = DesenhaEtiqueta(
        (QStringLiteral("^XA^CC++CT!+CI28+PW600+LL300+") + QString(campoTexto).replace(u'^', u'+') + valor +
         QStringLiteral("+FS+XZ"))
            .toUtf8());
    // Only the top 600 by 90 band holding the text line is compared pixel for pixel; requiring
    // black pixels there keeps the match from passing on two blank images.
    const QRect linhaTexto(0, 0, 600, 90);
    EXPECT_GT(Pretos(referencia, linhaTexto), 0);
    EXPECT_TRUE(desenho.etiquetas[0].copy(linhaTexto) == referencia.copy(linhaTexto));
    // The bar code must read back as CODE-128 holding the value's Latin-1 bytes, carets and tilde
    // included.
    EXPECT_EQ(LeCodigosBarras(desenho.etiquetas[0]),
              (QList<TCodigoLidoZbarimg>{{QStringLiteral("CODE-128"), valor.toLatin1(), false}}));
}

// The demo layouts render for every resolution, accents and the UNICODE description included.
TEST_F(ImprimeEtiquetaZPLTest, LayoutsDeDemonstracao) {
    // The seed script is read from the source tree and run after product 3 is inserted; that row
    // has the same description the labels are checked for below.
    QFile seed(QStringLiteral(ORVEL_SOURCE_DIR "/sql/seed/demo_etiquetas.sql"));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    Banco->Executa(QStringLiteral("INSERT INTO orvel_ven.produto (sequencial_produto, codigo_produto, descricao, "
                                  "codigo_empresa) VALUES (3, '1003', 'Coxão mole bovino congelado', 1)"));
    Banco->Executa(QString::fromUtf8(seed.readAll()));
    TParametrosEtiquetaList p;
    p.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("00000052001"), TFieldType::ftString);
    p.Add(QStringLiteral("PESO_LIQUIDO"), 24.2, TFieldType::ftFloat);
    p.Add(QStringLiteral("PESO_BRUTO"), 25.0, TFieldType::ftFloat);
    p.Add(QStringLiteral("DATA_PRODUCAO"), QDateTime(QDate(2025, 3, 5), QTime()), TFieldType::ftDateTime);
    p.Add(QStringLiteral("DATA_VALIDADE"), QDateTime(QDate(2026, 3, 5), QTime()), TFieldType::ftDateTime);
    p.Add(QStringLiteral("CODIGO_EMPRESA"), 1.0, TFieldType::ftFloat);
    p.Add(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1003"), TFieldType::ftString);
    // Resolution codes 1, 2 and 3 must each give one label with the accented text and the net
    // weight written with three decimals and a decimal comma; no "<<" left means every placeholder
    // was filled.
    for (const char* r : {"1", "2", "3"}) {
        const QStringList e = Gera(p, 101, QLatin1String(r));
        ASSERT_EQ(e.size(), 1) << r;
        EXPECT_TRUE(e[0].contains(QStringLiteral("^FDCoxão mole bovino congelado^FS"))) << e[0].toStdString();
        EXPECT_TRUE(e[0].contains(QStringLiteral("Peso líquido: 24,200 kg"))) << e[0].toStdString();
        EXPECT_TRUE(e[0].contains(QStringLiteral("Produção: 05/03/2025   Validade: 05/03/2026")));
        EXPECT_FALSE(e[0].contains(QStringLiteral("<<"))) << e[0].toStdString();
    }
    // Layout 102 holds the box number twice, so the value must appear twice in its label.
    EXPECT_EQ(Gera(p, 102, QStringLiteral("1")).value(0).count(QStringLiteral("00000052001")), 2);
}

// orvel-diag zpl: the labels of a layout on standard output, parameters typed by the table
// (QUANTIDADE is a number with a decimal comma); a failure prints the routine's message.
TEST_F(ImprimeEtiquetaZPLTest, OrvelDiagZpl) {
    Layout(60, QStringLiteral("select n NUM, CAST(:PESO AS numeric) P from generate_series(1, CAST(:QUANTIDADE AS integer)) n "
                              "order by n"),
           QStringLiteral("^XA^FD<<NUM>>:<<P>>^FS^XZ"));
    // Runs orvel-diag zpl against the fixture's database, waits up to 30 seconds, stores stdout
    // and stderr, and returns the exit code.
    auto roda = [&](const QStringList& args, QByteArray& saida, QByteArray& erro) {
        QProcess p;
        p.start(QStringLiteral(ORVEL_DIAG), QStringList{QStringLiteral("zpl"), QStringLiteral("--db"), Banco->Conninfo()} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        saida = p.readAllStandardOutput();
        erro = p.readAllStandardError();
        return p.exitCode();
    };
    QByteArray saida, erro;
    // Parameters are given as NAME=value; the output has one label per line ending in "\n", not
    // the "\r\n" a printer job gets.
    EXPECT_EQ(roda({"--layout", "60", "--resolucao", "1", "--param", "QUANTIDADE=2", "--param", "PESO=1,5"}, saida, erro), 0)
        << erro.toStdString();
    EXPECT_EQ(saida, QByteArray("^XA^FD1:1,5^FS^XZ\n^XA^FD2:1,5^FS^XZ\n"));
    // A missing layout exits with code 1 and the routine's message on stderr.
    EXPECT_EQ(roda({"--layout", "61"}, saida, erro), 1);
    EXPECT_EQ(QString::fromUtf8(erro).trimmed(), QStringLiteral("Layout Etiqueta (61) não localizado. Por favor verifique."));
    // A parameter the statement binds but the command line leaves out is reported with the same
    // message the routine throws.
    EXPECT_EQ(roda({"--layout", "60", "--param", "PESO=1"}, saida, erro), 1);
    EXPECT_EQ(QString::fromUtf8(erro).trimmed(),
              QStringLiteral("Parâmetro (QUANTIDADE) informado no SQL do Layout de Etiqueta (60) não previsto na Rotina de Impressão"));
    // A database that cannot be reached is reported, not a crash.
    QProcess p;
    // Appending "_inexistente" to the connection string names a database that is not there; the
    // tool must still exit normally with code 1 and a message prefixed "orvel-diag zpl: ".
    p.start(QStringLiteral(ORVEL_DIAG), QStringList{QStringLiteral("zpl"), QStringLiteral("--db"),
                                                    Banco->Conninfo() + QStringLiteral("_inexistente"),
                                                    QStringLiteral("--layout"), QStringLiteral("60")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().startsWith("orvel-diag zpl: "));
}
