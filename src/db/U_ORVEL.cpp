/*
 * Small database helpers, each running one statement on the "Data_Base" connection (MarcaUsoLayout
 * takes the connection name) and reading at most the first row. Values that vary at run time are
 * bound as text through ValorComoTextoParaBanco, which leaves the server to convert them to the
 * column's type. The module's own TDateTime and formatting carry dates, and library failures reach
 * callers as exceptions, except in LogotipoEmpresa and ProximoSequencial.
 */
#include "U_ORVEL.h"

#include "Excecoes.h"
#include "FormatoModulo.h"
#include "Query.h"

#include <QSysInfo>
#include <QtGlobal>

namespace {
const QString kDataBase = QStringLiteral("Data_Base");

bool TipoNumerico(int t) {
    // smallint, int, single, double (currency has no Qt counterpart) and the unsigned byte. A signed
    // byte and a character are not among them: a value list must not take either as a number.
    return t == QMetaType::Short || t == QMetaType::Int || t == QMetaType::Float || t == QMetaType::Double ||
           t == QMetaType::UChar;
}
bool TipoData(int t) { return t == QMetaType::QDateTime || t == QMetaType::QDate; }
bool TipoTexto(int t) { return t == QMetaType::QString || t == QMetaType::QByteArray; }
} // namespace

QString ValorComoTextoParaBanco(const QVariant& Valor) {
    // Null or invalid input gives empty text, which TParam sends as null.
    if (Valor.isNull() || !Valor.isValid())
        return {};
    const int t = Valor.typeId();
    if (TipoData(t)) {
        const TDateTime d = t == QMetaType::QDate ? DateFromQt(Valor.toDate()) : DateTimeFromQt(Valor.toDateTime());
        return DateTimeToStr(d);
    }
    // Wider integers and signed bytes are formatted as numbers here, although TipoNumerico
    // excludes them. Fifteen significant digits keep 0.1 as "0.1" but turn 123456789012345678 into
    // "1.23456789012346e+17".
    if (TipoNumerico(t) || t == QMetaType::LongLong || t == QMetaType::ULongLong || t == QMetaType::UInt ||
        t == QMetaType::UShort || t == QMetaType::SChar || t == QMetaType::Char)
        return QString::number(Valor.toDouble(), 'g', 15);
    return Valor.toString();
}

QString DecodificaHex(const QByteArray& Hex) {
    // An odd trailing hex digit is ignored.
    const int n = int(Hex.size() / 2);
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        const int v = Hex.mid(2 * i, 2).toInt(&ok, 16);
        // A pair that is not two hexadecimal digits ends the conversion; the rest stays zero.
        if (!ok || !isxdigit(static_cast<unsigned char>(Hex[2 * i])) || !isxdigit(static_cast<unsigned char>(Hex[2 * i + 1])))
            break;
        bytes[i] = static_cast<char>(v);
    }
    // Pairs of bytes become little-endian UTF-16 units: the bytes 41 00 42 00 give "AB", and an
    // odd last byte is dropped.
    const int unidades = n / 2;
    QString r;
    r.reserve(unidades);
    for (int i = 0; i < unidades; ++i) {
        const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        r.append(QChar(u));
    }
    return r;
}

QString NomeEmpresa(double CodigoEmpresa) {
    // Zero or negative skips the query.
    if (CodigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    TQuery q(kDataBase);
    q.SQL << QStringLiteral("select RAZAO_SOCIAL NOME from ORVEL_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q.ParamByName(QStringLiteral("empresa")).SetAsFloat(CodigoEmpresa);
    q.Open();
    // With no row the result is an empty string; otherwise the name comes back upper-cased.
    return q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("NOME")).AsString().toUpper();
}

std::unique_ptr<QImage> LogotipoEmpresa() {
    try {
        TQuery q(kDataBase);
        q.SQL << QStringLiteral("SELECT LOGOTIPO FROM ORVEL_FIS.EMPRESA")
              << QStringLiteral(" WHERE CODIGO_EMPRESA = PKG_ORVEL.GET_EMPRESA()");
        q.Open();
        // A missing row, a null logo or bytes QImage cannot decode all give null.
        if (q.IsEmpty() || q.FieldByName(QStringLiteral("LOGOTIPO")).IsNull())
            return nullptr;
        auto imagem = std::make_unique<QImage>();
        if (!imagem->loadFromData(q.FieldByName(QStringLiteral("LOGOTIPO")).AsBytes()))
            return nullptr;
        return imagem;
    } catch (const std::exception&) {
        return nullptr; // a logo is decoration: no failure reaches the caller
    }
}

QString UsuarioBanco() {
    TQuery q(kDataBase);
    // session_user: the login user, which SET ROLE does not change (as the plant's user name)
    q.SQL << QStringLiteral("select session_user \"USER\" from dual");
    q.Open();
    return q.FieldByName(QStringLiteral("USER")).AsString();
}

QVariant PesquisaValor(const QString& Tabela, const QString& Campo, const QString& Chave, const QVariant& Valor,
                       const QString& Filtro) {
    TQuery q(kDataBase);
    // Table, column, key and filter are pasted into the text as given; only Valor is bound, under
    // the parameter name "1". The filter is parenthesized so that an OR inside it stays inside the
    // AND.
    q.SQL << QStringLiteral("SELECT ") + Campo + QStringLiteral(" FROM ") + Tabela + QStringLiteral(" WHERE ") + Chave +
                 QStringLiteral(" = :1");
    if (!Filtro.isEmpty())
        q.SQL << QStringLiteral("AND (") + Filtro + QStringLiteral(")");
    q.ParamByName(QStringLiteral("1")).SetAsString(ValorComoTextoParaBanco(Valor));
    q.Open();
    if (q.IsEmpty())
        return QVariant();
    return q.Fields(0).AsVariant();
}

QVariant ValorConfiguracao(const QString& Coluna) {
    TQuery q(kDataBase);
    // The same text is used both as the selected expression and as the field name read back.
    q.SQL << QStringLiteral("SELECT ") + Coluna + QStringLiteral(" FROM ORVEL.CONFIG_ORVEL");
    q.Open();
    if (q.IsEmpty())
        return QVariant();
    return q.FieldByName(Coluna).AsVariant();
}

QVariant EmpresaAtual() {
    TQuery q(kDataBase);
    q.SQL << QStringLiteral("select PKG_ORVEL.Get_Empresa() EMPRESA from dual");
    q.Open();
    // AsInteger rounds, and a null company reads as 0.
    return QVariant(q.FieldByName(QStringLiteral("EMPRESA")).AsInteger());
}

double ProximoSequencial(const QString& Sequencia) {
    const QString nome = Sequencia.trimmed();
    try {
        TQuery q(kDataBase);
        // Single quotes are doubled so the name stays inside the literal. Any failure, including
        // one not caused by a missing sequence, is reported as "Sequence <name> não existe!".
        QString literal = nome;
        literal.replace(QLatin1Char('\''), QLatin1String("''"));
        q.SQL << QStringLiteral("SELECT nextval('") + literal + QStringLiteral("') SEQUENCIAL FROM DUAL");
        q.Open();
        return q.FieldByName(QStringLiteral("SEQUENCIAL")).AsFloat();
    } catch (const std::exception&) {
        throw Exception(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
    }
}

TDateTime DataServidor() {
    TQuery q(kDataBase);
    // The precision 0 drops fractions of a second from the server's local clock.
    q.SQL << QStringLiteral("SELECT LOCALTIMESTAMP(0) \"Data\" FROM DUAL");
    q.Open();
    return q.FieldByName(QStringLiteral("Data")).AsDateTime();
}

void LimpaClausulaIn(int Chave) {
    TQuery q(kDataBase);
    q.SQL << QStringLiteral("DELETE FROM ORVEL.CLAUSULA_IN WHERE CHAVE = :Chave");
    q.ParamByName(QStringLiteral("Chave")).SetAsInteger(Chave);
    q.ExecSQL();
}

void InsereClausulaIn(int Chave, const QVariant& Valor) {
    // A null variant maps to UnknownType, which no branch accepts, so it throws; so does a qint64,
    // which TipoNumerico excludes. `coluna` also closes the column list.
    const int t = Valor.isNull() ? QMetaType::UnknownType : Valor.typeId();
    QString coluna;
    if (TipoNumerico(t))
        coluna = QStringLiteral("NUMERO ) ");
    else if (TipoData(t))
        coluna = QStringLiteral("DATA )");
    else if (TipoTexto(t))
        coluna = QStringLiteral("CARACTER ) ");
    else
        throw Exception(QStringLiteral("Tipo de dado inválido!"));
    TQuery q(kDataBase);
    q.SQL << QStringLiteral("INSERT INTO ORVEL.CLAUSULA_IN ( CHAVE , ") << coluna
          << QStringLiteral("VALUES ( :CHAVE , :DADOS )");
    q.ParamByName(QStringLiteral("CHAVE")).SetAsInteger(Chave);
    // Even a number or date is bound as text, and the server converts it to the chosen column's
    // type.
    q.ParamByName(QStringLiteral("DADOS")).SetAsString(ValorComoTextoParaBanco(Valor));
    q.ExecSQL();
}

QString NomeComputador() {
    // The workstation API fills a buffer of 16 characters: at most 15 plus the terminator.
    return QSysInfo::machineHostName().left(15);
}

QString NomeEstacao() {
    const QString v = qEnvironmentVariable("ClientName");
    const QString t = v.trimmed();
    // The session's client name is used unless it is blank, "Console", a font name, three
    // characters or fewer, or contains '?' or U+00FF. "AB" therefore falls back to the computer
    // name; the untrimmed name is what gets upper-cased.
    const bool usaComputador = t.isEmpty() || t == QLatin1String("Console") || t == QLatin1String("MS Sans Serif") ||
                               t.size() <= 3 || v.contains(QLatin1Char('?')) || v.contains(QChar(0x00FF));
    return (usaComputador ? NomeComputador() : v).toUpper();
}

void MarcaUsoLayout(const QString& Banco, double IdLayoutExp) {
    TQuery q(Banco);
    q.SQL << QStringLiteral("select pkg_layout_exp.setar_data_utilizacao(:id_layout_exp)");
    // ParamByName ignores case, so this binds `:id_layout_exp`. ExecSQL discards the row the
    // function call returns.
    q.ParamByName(QStringLiteral("ID_LAYOUT_EXP")).SetAsFloat(IdLayoutExp);
    q.ExecSQL();
}

QString LeParametrosSessao() {
    TQuery q(kDataBase);
    q.SQL << QStringLiteral("select * from orvel.orvel_session where name like '*BDE*%' order by n_value");
    q.Open();
    QString texto;
    // Rows come in n_value order, and each becomes "name=value\r\n" with the "*BDE*" marker
    // removed.
    for (q.First(); !q.Eof(); q.Next()) {
        QString nome = q.FieldByName(QStringLiteral("name")).AsString();
        nome.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        texto += nome + QLatin1Char('=') + q.FieldByName(QStringLiteral("c_value")).AsString() + QStringLiteral("\r\n");
    }
    q.Close();
    // The list is cleared so that the delete replaces the select instead of being appended to it.
    q.SQL.clear();
    q.SQL << QStringLiteral("delete from orvel.orvel_session where name like '*BDE*%'");
    q.ExecSQL();
    return texto;
}
