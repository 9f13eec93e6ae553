/*
 * Tests the module's helper routines, some without a database and most against the test database.
 * Covered are hex decoding, station naming, lookups of company names, configuration values and
 * sequences, the per-session IN-list table, session parameters kept per connection, the company
 * logo, layout use stamps, and how the query class describes and converts fields. ComandosEnviados
 * installs a statement monitor for its lifetime, so a test can check the exact SQL a routine
 * sends, or that it sends none. Banco reads and writes on the fixture's own connection, TQuery and
 * the routines use the module's connection, and raw libpq connections act as other hosts.
 */
#include "BancoDeTeste.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "Query.h"
#include "Transacao.h"
#include "U_ORVEL.h"

#include <QBuffer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace {
// Records the statements the routines send, as written.
class ComandosEnviados {
public:
    // The monitor is given two strings; only the second, the statement text, is kept, in the order
    // the statements are sent.
    ComandosEnviados() {
        DefineMonitorComandos([this](const QString&, const QString& c) { Lista << c; });
    }
    // An empty function removes the monitor, so the lambda holding this never runs once the object
    // is gone.
    ~ComandosEnviados() { DefineMonitorComandos({}); }
    QStringList Lista;
};
} // namespace

using UOrvel = TesteComBanco;

// DecodificaHex reads the digits in pairs as bytes and every two bytes, low byte first, as one
// UTF-16 code unit: "410062" gives bytes 41 00 62, the pair 41 00 becomes 'A' and the lone 62 is
// dropped.
TEST(UOrvelSemBanco, DecodificaHex) {
    struct {
        const char* hex;
        QString esperado;
    } casos[] = {
        {"", QString()},
        {"41", QString()},                                 // one byte is no code unit
        {"4100620063", QStringLiteral("Ab")},              // trailing single byte dropped
        {"410062", QStringLiteral("A")},
        {"e900", QString(QChar(0x00E9))},                  // lower-case digits
        {"41006200", QStringLiteral("Ab")},
        {"410062006", QStringLiteral("Ab")},               // odd digit ignored
        {"3D0427", QString(QChar(0x043D))},                // the last byte pair is incomplete
    };
    // Streaming c.hex names the failing case in the report.
    for (const auto& c : casos)
        EXPECT_EQ(DecodificaHex(QByteArray(c.hex)), c.esperado) << c.hex;
    // A pair that is not hexadecimal stops the conversion; what came before is kept.
    EXPECT_EQ(DecodificaHex(QByteArray("4100ZZ00")).left(1), QStringLiteral("A"));
}

// NomeEstacao takes ClientName upper-cased when the value passes the checks in these cases, and
// otherwise the computer name upper-cased.
TEST(UOrvelSemBanco, NomeEstacao) {
    const QString computador = NomeComputador().toUpper();
    struct {
        const char* clientName; // nullptr = unset
        QString esperado;
    } casos[] = {
        {nullptr, computador},
        {"", computador},
        {"   ", computador},
        {"ABC", computador},                  // three characters are too few
        {"Console", computador},
        {"MS Sans Serif", computador},
        {"tab?let", computador},
        {"tablet01", QStringLiteral("TABLET01")},
        {" tablet01 ", QStringLiteral(" TABLET01 ")}, // used as read, blanks included
        {"ABCD", QStringLiteral("ABCD")},
    };
    // Each case sets or removes ClientName first, so no case depends on the environment left by
    // the one before.
    for (const auto& c : casos) {
        if (c.clientName)
            qputenv("ClientName", c.clientName);
        else
            qunsetenv("ClientName");
        EXPECT_EQ(NomeEstacao(), c.esperado) << (c.clientName ? c.clientName : "<unset>");
    }
    // A name ending in U+00FF, written in the local 8-bit encoding, is refused as well and the
    // computer name is used.
    qputenv("ClientName", QString(QStringLiteral("caixa") + QChar(0x00FF)).toLocal8Bit());
    EXPECT_EQ(NomeEstacao(), computador);
    // ClientName is removed again so later tests do not see it.
    qunsetenv("ClientName");
    // The computer name never exceeds 15 characters.
    EXPECT_LE(NomeComputador().size(), 15);
}

// A known code gives the company name upper-cased with its accents, and an unknown code gives an
// empty string.
TEST_F(UOrvel, NomeEmpresaEUsuario) {
    Banco->Executa("insert into orvel_fis.empresa (codigo_empresa, razao_social) values (7, 'Frigorífico Sul')");
    {
        // The scope keeps the monitor to the two calls for all companies, which must send nothing.
        ComandosEnviados enviados;
        EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
        EXPECT_EQ(NomeEmpresa(-1), QStringLiteral("<Todas>"));
        EXPECT_TRUE(enviados.Lista.isEmpty()); // no query for "all companies"
    }
    EXPECT_EQ(NomeEmpresa(7), QStringLiteral("FRIGORÍFICO SUL"));
    EXPECT_EQ(NomeEmpresa(99), QString());
    // UsuarioBanco agrees with the server's session_user.
    EXPECT_EQ(UsuarioBanco(), Banco->Valor("select session_user"));
}

// PesquisaValor builds SELECT field FROM table WHERE key = :1 from its arguments as written and
// binds the value; an extra filter goes on a new line as AND (filter).
TEST_F(UOrvel, PesquisaValorComESemFiltro) {
    Banco->Executa("insert into orvel_fis.empresa (codigo_empresa, razao_social) values (7, 'A'), (8, 'B')");
    ComandosEnviados enviados;
    EXPECT_EQ(PesquisaValor("ORVEL_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", 8).toString(), QStringLiteral("B"));
    EXPECT_EQ(enviados.Lista.last(), QStringLiteral("SELECT RAZAO_SOCIAL FROM ORVEL_FIS.EMPRESA WHERE CODIGO_EMPRESA = :1"));
    // Company 8 fails the filter CODIGO_EMPRESA = 7, so no row is found and the result is null.
    EXPECT_TRUE(PesquisaValor("ORVEL_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", 8, "CODIGO_EMPRESA = 7").isNull());
    EXPECT_EQ(enviados.Lista.last(),
              QStringLiteral("SELECT RAZAO_SOCIAL FROM ORVEL_FIS.EMPRESA WHERE CODIGO_EMPRESA = :1\nAND (CODIGO_EMPRESA = 7)"));
    // The key may be an expression; the value is bound as text.
    EXPECT_EQ(PesquisaValor("ORVEL_FIS.EMPRESA", "CODIGO_EMPRESA", "lower(RAZAO_SOCIAL)", QStringLiteral("a")).toInt(), 7);
    // A null key value gives a null result, not an error.
    EXPECT_TRUE(PesquisaValor("ORVEL_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", QVariant()).isNull());
    // An unknown column comes back from the server and surfaces as EDatabaseError.
    EXPECT_THROW(PesquisaValor("ORVEL_FIS.EMPRESA", "NAO_EXISTE", "CODIGO_EMPRESA", 8), EDatabaseError);
}

// ValorConfiguracao reads one column of orvel.config_orvel: null while the table is empty, the
// value once a row exists, EDatabaseError for a column that does not exist.
TEST_F(UOrvel, ValorConfiguracaoEEmpresaAtual) {
    Banco->Executa("delete from orvel.config_orvel");
    EXPECT_TRUE(ValorConfiguracao("utiliza_rendimento").isNull());
    Banco->Executa("insert into orvel.config_orvel (utiliza_rendimento) values (1)");
    EXPECT_EQ(ValorConfiguracao("utiliza_rendimento").toInt(), 1);
    EXPECT_THROW(ValorConfiguracao("coluna_que_nao_existe"), EDatabaseError);
    EXPECT_EQ(EmpresaAtual().toInt(), 1);
}

// A sequence created with start 41 yields 41 on its first nextval.
TEST_F(UOrvel, ProximoSequencial) {
    Banco->Executa("create sequence orvel_pcp.sq_teste start 41");
    ComandosEnviados enviados;
    EXPECT_EQ(ProximoSequencial("  orvel_pcp.sq_teste "), 41);
    // Blanks around the name are trimmed before it is placed in the statement.
    EXPECT_EQ(enviados.Lista.last(), QStringLiteral("SELECT nextval('orvel_pcp.sq_teste') SEQUENCIAL FROM DUAL"));
    try {
        // A missing sequence is reported with the trimmed name in the routine's own message.
        ProximoSequencial(" SQ_X ");
        FAIL() << "no error for a missing sequence";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sequence SQ_X não existe!"));
    }
}

TEST_F(UOrvel, DataServidorEhORelogioDoServidor) {
    const TDateTime servidor = DataServidor();
    // Banco reads the server's local time to the second, so both values come from the server's
    // clock.
    const TDateTime esperado = StrToDateTime(Banco->Valor("select to_char(localtimestamp(0), 'DD/MM/YYYY HH24:MI:SS')"));
    // TDateTime counts days, so 2.0 / 86400 is two seconds of slack for the time between the two
    // reads.
    EXPECT_NEAR(servidor, esperado, 2.0 / 86400);
}

// Each kind of value lands in the column of its type; every other kind is refused with the routine's
// own message and inserts nothing. A signed byte and a character are not numbers here.
TEST_F(UOrvel, ClausulaInPorTipoDeValor) {
    // The lists belong to the session that filled them: read them back on the module's connection.
    auto linhas = [](int chave) {
        // Each row reads number|text|date, with '-' for a null column, so one row per value shows
        // which column it filled.
        TQuery q;
        q.SQL << "select coalesce(numero::text,'-') || '|' || coalesce(caracter,'-') || '|' ||"
              << "  coalesce(to_char(data,'DD/MM/YYYY HH24:MI:SS'),'-') linha"
              << "from orvel.clausula_in where chave = :chave order by 1";
        q.ParamByName("chave").SetAsInteger(chave);
        q.Open();
        QStringList r;
        for (; !q.Eof(); q.Next())
            r << q.FieldByName("linha").AsString();
        return r;
    };
    // A null linha marks a case the routine must refuse.
    const char* const recusado = nullptr;
    const struct {
        const char* tipo;
        QVariant valor;
        const char* linha; // the row written, or recusado
    } casos[] = {
        {"int", QVariant(12), "12|-|-"},
        {"short", QVariant::fromValue<short>(-7), "-7|-|-"},
        {"double", QVariant(2.5), "2.5|-|-"},
        {"float", QVariant::fromValue<float>(0.5f), "0.5|-|-"},
        {"unsigned byte", QVariant::fromValue<uchar>(200), "200|-|-"},
        {"text", QVariant(QStringLiteral("ABC")), "-|ABC|-"},
        {"one-byte text", QVariant(QByteArray("XY")), "-|XY|-"},
        {"date-time", QVariant(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9))), "-|-|05/03/2025 14:07:09"},
        {"date", QVariant(QDate(2025, 3, 6)), "-|-|06/03/2025 00:00:00"},
        {"signed byte", QVariant::fromValue<signed char>(-5), recusado},
        {"char", QVariant::fromValue<char>('A'), recusado},
        {"QChar", QVariant(QChar(u'A')), recusado},
        {"bool", QVariant(true), recusado},
        {"null", QVariant(), recusado},
        {"64-bit integer", QVariant(qlonglong(5)), recusado},
        {"unsigned 64-bit integer", QVariant(qulonglong(5)), recusado},
        {"unsigned 32-bit integer", QVariant(5u), recusado},
        {"unsigned 16-bit integer", QVariant::fromValue<ushort>(5), recusado},
        {"string list", QVariant(QStringList{QStringLiteral("A")}), recusado},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tipo);
        // Every case starts with key 9 empty, so a refused value can be shown to have inserted
        // nothing.
        LimpaClausulaIn(9);
        if (c.linha) {
            EXPECT_NO_THROW(InsereClausulaIn(9, c.valor));
            EXPECT_EQ(linhas(9), QStringList{QString::fromUtf8(c.linha)});
            continue;
        }
        try {
            InsereClausulaIn(9, c.valor);
            // typeName names the type that was wrongly accepted.
            ADD_FAILURE() << "accepted " << c.valor.typeName();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Tipo de dado inválido!"));
        }
        // A refusal leaves no row behind.
        EXPECT_TRUE(linhas(9).isEmpty());
    }

    // A key's rows build up, and clearing one key leaves the others.
    LimpaClausulaIn(9);
    InsereClausulaIn(9, QVariant(12));
    InsereClausulaIn(9, QVariant(2.5));
    InsereClausulaIn(9, QVariant(QStringLiteral("ABC")));
    InsereClausulaIn(8, QVariant(1));
    // Rows come back ordered by their text, so the text row sorts before the two numbers.
    EXPECT_EQ(linhas(9), QStringList({"-|ABC|-", "12|-|-", "2.5|-|-"}));
    LimpaClausulaIn(9);
    EXPECT_TRUE(linhas(9).isEmpty());
    // Key 8's single row survives the clearing of key 9.
    EXPECT_EQ(linhas(8).size(), 1);
}

// Rows are inserted through orvel.orvel_session and counted in orvel.orvel_session_sessao.
TEST_F(UOrvel, LeParametrosSessaoLeEmOrdemEApaga) {
    TQuery q;
    q.SQL << QStringLiteral("insert into orvel.orvel_session (name, c_value, n_value) values "
                            "('*BDE*DEFAULT COMPANY', '5', 2), ('*BDE*LANGUAGE', '2', 1), ('OUTRO', 'x', 0)");
    q.ExecSQL();
    // Only *BDE* rows are returned, as NAME=value lines with the prefix removed and CRLF endings,
    // ordered by n_value: LANGUAGE (1) before DEFAULT COMPANY (2).
    EXPECT_EQ(LeParametrosSessao(), QStringLiteral("LANGUAGE=2\r\nDEFAULT COMPANY=5\r\n"));
    EXPECT_EQ(Banco->Valor("select count(*) from orvel.orvel_session_sessao where name like '*BDE*%'"), "0");
    // The read deletes the *BDE* rows; the unrelated OUTRO row stays.
    EXPECT_EQ(Banco->Valor("select count(*) from orvel.orvel_session_sessao"), "1");
    // A second read finds nothing left.
    EXPECT_EQ(LeParametrosSessao(), QString());
}

namespace {
// A host's language row, written on its connection `c`.
void InsereIdioma(PGconn* c, const char* idioma) {
    // The language code goes inside the quoted literal, with n_value 1.
    const QByteArray sql = QByteArray("insert into orvel.orvel_session (name, c_value, n_value) values "
                                      "('*BDE*LANGUAGE', '") + idioma + "', 1)";
    PGresult* r = PQexec(c, sql.constData());
    // PQerrorMessage explains a failed insert.
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    // The result is freed whether or not the insert succeeded.
    PQclear(r);
}
} // namespace

// Two hosts on two connections: each reads its own rows; a host that died leaves rows nobody reads,
// removed by the next host's insert.
TEST_F(UOrvel, ParametrosSessaoDeOutraConexaoNuncaSaoLidos) {
    // Two extra libpq connections act as two other hosts, each with its own server session.
    PGconn* viva = Banco->NovaConexao();
    PGconn* morta = Banco->NovaConexao();
    InsereIdioma(viva, "2");
    InsereIdioma(morta, "7");
    // The pid is read before PQfinish, because the connection object cannot be used after it.
    const int pidMorta = PQbackendPID(morta);
    PQfinish(morta);
    // The dead connection's server process goes away shortly after it is closed.
    QDeadlineTimer prazo(10000);
    // Polls pg_stat_activity every 10 ms for up to 10 s until the closed connection's process is
    // gone, so later statements see that host as dead.
    while (Banco->Valor(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pidMorta)) != "0"
           && !prazo.hasExpired())
        QThread::msleep(10);
    // The module's connection has written no rows yet, so it reads nothing.
    EXPECT_EQ(LeParametrosSessao(), QString()); // neither the living nor the dead one's
    TQuery q;
    q.SQL << QStringLiteral("insert into orvel.orvel_session (name, c_value, n_value) values ('*BDE*LANGUAGE', '3', 1)");
    // This insert, on the module's connection, is the one that removes the dead host's row.
    q.ExecSQL();
    EXPECT_EQ(LeParametrosSessao(), QStringLiteral("LANGUAGE=3\r\n"));
    // The module's own row was deleted by its read, so only the living host's '2' remains.
    EXPECT_EQ(Banco->Linhas("select c_value from orvel.orvel_session_sessao order by 1"), QStringList{"2"})
        << "the dead connection's rows are gone, the living one's stay";
    PQfinish(viva);
}

// A host that logs in while another host's insert is under way, its transaction having already
// looked at the server's processes, is alive: that insert leaves its rows alone.
TEST_F(UOrvel, ParametrosSessaoDeConexaoMaisNovaQueAOutraTransacaoFicam) {
    PGconn* antiga = Banco->NovaConexao();
    // begin and the id_sessao call go in one PQexec, leaving the transaction open on antiga.
    PQclear(PQexec(antiga, "begin; select orvel.id_sessao()"));
    PGconn* nova = Banco->NovaConexao();
    InsereIdioma(nova, "2");
    // Runs inside the older transaction, after nova has logged in and written its row.
    InsereIdioma(antiga, "3");
    PQclear(PQexec(antiga, "commit"));
    // Both hosts' rows remain after the commit.
    EXPECT_EQ(Banco->Linhas("select c_value from orvel.orvel_session_sessao order by 1"), (QStringList{"2", "3"}));
    PQfinish(nova);
    PQfinish(antiga);
}

TEST_F(UOrvel, LogotipoEmpresa) {
    // LogotipoEmpresa reads company 1's logotipo and gives null when there is no such row.
    EXPECT_EQ(LogotipoEmpresa(), nullptr); // company 1 not there
    // A 3x2 red picture saved as BMP in memory supplies the bytes to store.
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bmp;
    QBuffer b(&bmp);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    // The bytes go into the bytea column as a \x hex literal.
    Banco->Executa(QStringLiteral("insert into orvel_fis.empresa (codigo_empresa, razao_social, logotipo) values (1, 'X', '\\x%1')")
                       .arg(QString::fromLatin1(bmp.toHex())));
    auto logo = LogotipoEmpresa();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(3, 2));
    // Four bytes that decode as no image.
    Banco->Executa("update orvel_fis.empresa set logotipo = '\\x00010203' where codigo_empresa = 1");
    EXPECT_EQ(LogotipoEmpresa(), nullptr); // not a picture: none, nothing raised
}

TEST_F(UOrvel, MarcaUsoLayout) {
    Banco->Executa("insert into orvel_ven.layout_exp (id_layout_exp, descricao) values (3, 'Caixa')");
    MarcaUsoLayout("data_base", 3);
    // The first stamp fills the empty data_utilizacao.
    EXPECT_EQ(Banco->Valor("select data_utilizacao is not null from orvel_ven.layout_exp where id_layout_exp = 3"), "t");

    // Inside one transaction the clock stands still: the second stamp finds the row stamped and
    // writes no new version of it; an older stamp is replaced.
    const auto versao = [] {
        TQuery q;
        q.SQL << "select ctid::text from orvel_ven.layout_exp where id_layout_exp = 3";
        q.Open();
        return q.Fields(0).AsString();
    };
    // Inside the transaction localtimestamp stays fixed, so every stamp here carries the same
    // time.
    TTransacao t;
    MarcaUsoLayout("data_base", 3);
    const QString primeira = versao();
    MarcaUsoLayout("data_base", 3);
    EXPECT_EQ(versao(), primeira);
    TQuery antiga;
    antiga.SQL << "update orvel_ven.layout_exp set data_utilizacao = timestamp '2020-01-01' where id_layout_exp = 3";
    antiga.ExecSQL();
    // The 2020 stamp differs from the transaction's time, so this call must overwrite it.
    MarcaUsoLayout("data_base", 3);
    TQuery lida;
    lida.SQL << "select (data_utilizacao = localtimestamp(0))::int from orvel_ven.layout_exp where id_layout_exp = 3";
    lida.Open();
    EXPECT_EQ(lida.Fields(0).AsInteger(), 1);
    t.Commit();
}

// A statement's columns are described without a row: their kind and the server's own spelling.
TEST_F(UOrvel, CamposDescritosSemLinha) {
    TQuery q;
    // where false returns no row, so kinds and names must come from the statement's description
    // alone.
    q.SQL << "select 1 i, 2::bigint g, 1.5::numeric n, 2.5::float8 f, date '2025-03-05' d,"
          << "       localtimestamp t, 'x'::varchar(3) v, 'y'::text x, true \"MiXto\" where false";
    q.Open();
    ASSERT_TRUE(q.IsEmpty());
    using T = TQuery::TTipoCampo;
    // integer and bigint are Inteiro, numeric and float8 Real, date and timestamp DataHora,
    // varchar and text Texto, boolean Outro.
    const QList<T> tipos = {T::Inteiro,  T::Inteiro, T::Real,  T::Real, T::DataHora,
                            T::DataHora, T::Texto,   T::Texto, T::Outro};
    for (int i = 0; i < tipos.size(); ++i)
        EXPECT_EQ(q.TipoCampo(i), tipos[i]) << i;
    // IndiceCampo ignores case: "N" finds n at 2 and "mixto" finds MiXto at 8; a name with no
    // match gives -1.
    EXPECT_EQ(q.IndiceCampo("N"), 2);
    EXPECT_EQ(q.IndiceCampo("mixto"), 8);
    EXPECT_EQ(q.IndiceCampo("nenhum"), -1);
    // The server lower-cases unquoted names and keeps a quoted one as written.
    EXPECT_EQ(q.NomeCampoServidor(2), QStringLiteral("n"));
    EXPECT_EQ(q.NomeCampoServidor(8), QStringLiteral("MiXto"));
    // Index 9 is one past the last column.
    EXPECT_THROW(q.TipoCampo(9), EDatabaseError);
}

TEST_F(UOrvel, ConsultaCamposEConversoes) {
    TQuery q;
    q.SQL << "select 1.5::numeric valor, null::int nulo, 'x' \"MiXto\", timestamp '2025-03-05 14:07:09' quando"
          << "from dual where :a = :A and :b::int is null";
    q.ParamByName("a").SetAsInteger(1);
    q.ParamByName("B").Clear();
    q.Open();
    // FieldNames upper-cases unquoted names and leaves the quoted MiXto as it is.
    EXPECT_EQ(q.FieldNames(), QStringList({"VALOR", "NULO", "MiXto", "QUANDO"}));
    // AsString writes the number with a decimal comma, and AsInteger rounds 1.5 up to 2.
    EXPECT_EQ(q.FieldByName("valor").AsString(), QStringLiteral("1,5"));
    EXPECT_EQ(q.FieldByName("VALOR").AsInteger(), 2);
    EXPECT_TRUE(q.FieldByName("nulo").IsNull());
    EXPECT_TRUE(q.FieldByName("nulo").AsVariant().isNull());
    // A null field reads as an empty string.
    EXPECT_EQ(q.FieldByName("nulo").AsString(), QString());
    // Timestamps read as DD/MM/YYYY HH:MM:SS.
    EXPECT_EQ(q.FieldByName("quando").AsString(), QStringLiteral("05/03/2025 14:07:09"));
    // An unknown field name, like an unknown parameter name, raises EDatabaseError.
    EXPECT_THROW(q.FieldByName("inexistente"), EDatabaseError);
    EXPECT_THROW(q.ParamByName("c"), EDatabaseError);
    // Server errors carry the server's text and SQLSTATE.
    TQuery erro;
    erro.SQL << "select 1/0 from dual";
    try {
        erro.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        // 22012 is the standard SQLSTATE for division by zero.
        EXPECT_EQ(e.SqlState, QStringLiteral("22012"));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("division by zero"))) << e.Message().toStdString();
    }
}
