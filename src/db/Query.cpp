/*
 * Runs the statement held in TQuery::SQL and exposes its rows. Prepara turns the joined text into
 * positional form and keeps one TParam per name. Executa binds each parameter's text and sends it
 * on the connection that Databases::Busca returns for DatabaseName. It waits within that
 * connection's limit and turns any failure into EDatabaseError. The result is owned by a
 * unique_ptr that frees it with PQclear, FLinha is the row cursor, and TField reads one cell of
 * the current row, converting it by the column's type oid.
 */
#include "Query.h"

#include "Database.h"
#include "EsperaLimitada.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "ParametrosNomeados.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMutex>
#include <atomic>
#include <cmath>
#include <libpq-fe.h>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace {
// PostgreSQL type oids the conversions care about.
constexpr Oid kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700, kText = 25, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

// A failed statement's SQLSTATE. A connection lost under it has no answer from the server, so no
// state of its own: it is the server's failure (connection_failure), whichever connection it was.
QString EstadoDaFalha(const QString& estado, PGconn* c) {
    // A result that has its own SQLSTATE keeps it; only an empty state on a connection now marked
    // bad becomes 08006.
    return estado.isEmpty() && PQstatus(c) == CONNECTION_BAD ? QStringLiteral("08006") : estado;
}

bool Numerico(Oid t) {
    return t == kInt2 || t == kInt4 || t == kInt8 || t == kFloat4 || t == kFloat8 || t == kNumeric || t == kOid;
}
bool DataHora(Oid t) { return t == kDate || t == kTimestamp || t == kTimestampTz; }

// ISO text from the server ("2026-12-16 07:49:44[.123][+00]") to a date-time.
TDateTime DeTextoIso(const QString& s) {
    // Reads fixed positions of the server's ISO text: the first 10 characters are the date and
    // characters 11 to 18 the time. A zone suffix is ignored.
    const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    QTime t(0, 0);
    if (s.size() >= 19)
        t = QTime::fromString(s.mid(11, 8), QStringLiteral("HH:mm:ss"));
    // Fractional digits are cut or padded to milliseconds: .5 adds 500 ms, and .123456 adds 123
    // ms.
    if (s.size() > 20 && s[19] == QLatin1Char('.')) {
        int j = 20;
        QString frac;
        while (j < s.size() && s[j].isDigit())
            frac += s[j++];
        t = t.addMSecs(frac.leftJustified(3, QLatin1Char('0')).left(3).toInt());
    }
    return DateTimeFromQt(QDateTime(d, t));
}

QString ParaTextoIso(TDateTime v) {
    // Always written with '.' and three decimals, whatever the module's separators are, in a form
    // the server reads as a timestamp.
    return DateTimeToQt(v).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// An unquoted alias comes back from the server as codigo and is shown as CODIGO; a name with mixed
// case keeps it.
QString Rotulo(const char* nome) {
    const QString s = QString::fromUtf8(nome);
    // Upper-case labels when the server folds them to lower case, as the layouts expect.
    return s == s.toLower() ? s.toUpper() : s;
}
} // namespace

namespace {
// The blocking calls' forms, waiting within the connection's limit (EsperaLimitada.h). A null
// result (nothing could be sent) is reported like a failed statement, from the connection's message.
PGresult* ExecutaParametros(PGconn* c, int limiteMs, const QByteArray& texto, int n, const unsigned int* tipos,
                            const char* const* valores) {
    // A null return reaches Executa. There PQresultStatus of a null result is PGRES_FATAL_ERROR,
    // and the message comes from PQerrorMessage.
    if (!PQsendQueryParams(c, texto.constData(), n, tipos, valores, nullptr, nullptr, 0))
        return nullptr;
    return ResultadoLimitado(c, limiteMs);
}

PGresult* ExecutaPreparado(PGconn* c, int limiteMs, const QByteArray& nome, int n, const char* const* valores) {
    if (!PQsendQueryPrepared(c, nome.constData(), n, valores, nullptr, nullptr, 0))
        return PQmakeEmptyPGresult(c, PGRES_FATAL_ERROR);
    return ResultadoLimitado(c, limiteMs);
}
} // namespace

namespace {
QMutex& mutexMonitor() {
    static QMutex m;
    return m;
}
TMonitorComandos& monitorComandos() {
    static TMonitorComandos m;
    return m;
}
} // namespace

void Monitora(const QString& banco, const QString& comando) {
    // The callback runs with this lock held, and QMutex is not recursive, so the callback must not
    // call Monitora or DefineMonitorComandos.
    QMutexLocker l(&mutexMonitor());
    if (monitorComandos())
        monitorComandos()(banco, comando);
    qCDebug(lcDb).noquote() << banco << ":" << comando;
}

void DefineMonitorComandos(TMonitorComandos monitor) {
    QMutexLocker l(&mutexMonitor());
    monitorComandos() = std::move(monitor);
}

// ---- TParam ----
void TParam::SetAsString(const QString& v) {
    // Every setter stores the value's text form and a type tag; Executa sends the text and picks
    // the server type from the tag.
    FTipo = Tipo::Texto;
    FTexto = v;
}
void TParam::SetAsInteger(int v) {
    FTipo = Tipo::Inteiro;
    FTexto = QString::number(v);
}
void TParam::SetAsLargeInt(qint64 v) {
    FTipo = Tipo::InteiroLongo;
    FTexto = QString::number(v);
}
void TParam::SetAsFloat(double v) {
    FTipo = Tipo::Real;
    // Written with 17 significant digits and '.', enough for the server to read back the same
    // double.
    FTexto = QString::number(v, 'g', 17);
}
void TParam::SetAsDateTime(TDateTime v) {
    FTipo = Tipo::DataHora;
    FTexto = ParaTextoIso(v);
}
void TParam::Clear() {
    FTipo = Tipo::Nulo;
    FTexto.clear();
}
void TParam::SetAsVariant(const QVariant& v) {
    if (v.isNull() || !v.isValid()) {
        Clear();
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::UShort:
        SetAsInteger(v.toInt());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
    // 64-bit and unsigned integers go through SetAsFloat and are sent as float8.
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        SetAsFloat(v.toDouble());
        break;
    case QMetaType::QDateTime:
        SetAsDateTime(DateTimeFromQt(v.toDateTime()));
        break;
    case QMetaType::QDate:
        SetAsDateTime(DateFromQt(v.toDate()));
        break;
    case QMetaType::Bool:
        SetAsInteger(v.toBool() ? 1 : 0);
        break;
    default:
        SetAsString(v.toString());
    }
}

// ---- TField ----
QString TField::FieldName() const { return Rotulo(PQfname(FResult, FColuna)); }
// Reads straight from the PGresult given at construction, so a TField is usable only while its
// query still holds that result.
bool TField::IsNull() const { return PQgetisnull(FResult, FLinha, FColuna); }
unsigned int TField::TypeOid() const { return PQftype(FResult, FColuna); }
QString TField::TextoBruto() const { return QString::fromUtf8(PQgetvalue(FResult, FLinha, FColuna)); }

QString TField::AsString() const {
    if (IsNull())
        return {};
    const Oid t = TypeOid();
    // Float and numeric columns are reformatted with the module's separator, so 1.5 from the
    // server shows as 1,5.
    if (t == kFloat4 || t == kFloat8 || t == kNumeric)
        return FloatToStr(AsFloat());
    if (DataHora(t))
        return DateTimeToStr(AsDateTime());
    if (t == kBool)
        return TextoBruto() == QLatin1String("t") ? QStringLiteral("True") : QStringLiteral("False");
    return TextoBruto();
}

double TField::AsFloat() const {
    if (IsNull())
        return 0;
    const Oid t = TypeOid();
    if (Numerico(t)) {
        bool ok = false;
        const double v = TextoBruto().toDouble(&ok);
        if (ok)
            return v;
    }
    // A date column gives the TDateTime number itself.
    if (DataHora(t))
        return AsDateTime();
    if (t == kBool)
        return TextoBruto() == QLatin1String("t") ? 1 : 0;
    return StrToFloat(TextoBruto());
}

int TField::AsInteger() const {
    if (IsNull())
        return 0;
    const double v = AsFloat();
    // Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(std::llround(v));
}

TDateTime TField::AsDateTime() const {
    if (IsNull())
        return 0;
    if (DataHora(TypeOid()))
        return DeTextoIso(TextoBruto());
    // A text column must read as dd/mm/yyyy [hh:nn[:ss]]; otherwise StrToDateTime throws.
    return StrToDateTime(TextoBruto());
}

QByteArray TField::AsBytes() const {
    if (IsNull())
        return {};
    if (TypeOid() == kBytea) {
        size_t n = 0;
        // Decodes the server's escaped bytea text into a buffer that libpq allocates, copies it,
        // then releases it with PQfreemem.
        unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(FResult, FLinha, FColuna)), &n);
        QByteArray r(reinterpret_cast<const char*>(b), qsizetype(n));
        PQfreemem(b);
        return r;
    }
    return QByteArray(PQgetvalue(FResult, FLinha, FColuna));
}

QVariant TField::AsVariant() const {
    if (IsNull())
        return QVariant();
    const Oid t = TypeOid();
    switch (t) {
    case kInt2:
    case kInt4:
        return QVariant(TextoBruto().toInt());
    case kInt8:
        // int8 becomes qlonglong, so large values keep every digit.
        return QVariant(TextoBruto().toLongLong());
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return QVariant(AsFloat());
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return QVariant(DateTimeToQt(AsDateTime()));
    case kBytea:
        return QVariant(AsBytes());
    case kBool:
        return QVariant(TextoBruto() == QLatin1String("t"));
    default:
        return QVariant(TextoBruto());
    }
}

// ---- TQuery ----
void TQuery::LiberaResult::operator()(PGresult* r) const { PQclear(r); }

TQuery::TQuery(QString databaseName) : DatabaseName(std::move(databaseName)) {}

TQuery::~TQuery() { Close(); }

void TQuery::Prepara() {
    // Joins the lines with newlines; the text is parsed again only when it differs from the last
    // one parsed.
    const QString texto = SQL.join(QLatin1Char('\n'));
    if (FPreparado && texto == FTextoPreparado)
        return;
    const TComandoPosicional c = ConverteParametrosNomeados(texto);
    FTextoPreparado = texto;
    FPreparado = true;
    FTextoEnviado = c.Texto;
    FNomesPosicionais = c.Parametros;
    // Keep values of parameters whose names survive a text change, as the module's queries rebind.
    std::vector<std::unique_ptr<TParam>> novos;
    for (const QString& nome : c.Parametros) {
        std::unique_ptr<TParam> p;
        // Moving an entry out leaves a null in the old list, hence the null check. Kept objects
        // keep their address, so references from ParamByName stay valid for names that remain.
        for (auto& antigo : FParams)
            if (antigo && antigo->Nome == nome)
                p = std::move(antigo);
        novos.push_back(p ? std::move(p) : std::make_unique<TParam>(nome));
    }
    // FParams now follows $n order, so FParams[i] is bound to $(i+1).
    FParams = std::move(novos);
}

TParam& TQuery::ParamByName(const QString& nome) {
    Prepara();
    // Names are stored upper-cased, so :id in the text and ParamByName("Id") find the same
    // parameter.
    const QString chave = nome.toUpper();
    for (auto& p : FParams)
        if (p->Nome == chave)
            return *p;
    throw EDatabaseError(QStringLiteral("Parâmetro '%1' não encontrado").arg(nome), {}, FTextoPreparado);
}

int TQuery::ParamCount() {
    Prepara();
    return int(FParams.size());
}

std::unique_ptr<PGresult, TQuery::LiberaResult> TQuery::Executa(bool esperaLinhas) {
    // Close runs first and releases any previous result, so the query is left closed if anything
    // below throws.
    Close();
    Prepara();
    TDatabase& db = Databases::Busca(DatabaseName);
    PGconn* c = db.ConexaoParaComando();
    Monitora(db.DatabaseName(), FTextoPreparado);

    const int n = int(FParams.size());
    // valores owns the bytes that ponteiros points into. Both are sized once and never grow, so
    // the pointers stay valid for the whole call.
    std::vector<QByteArray> valores(n);
    std::vector<const char*> ponteiros(n, nullptr);
    std::vector<Oid> tipos(n, 0);
    for (int i = 0; i < n; ++i) {
        const TParam& p = *FParams[i];
        switch (p.DataType()) {
        case TParam::Tipo::Nulo:
            // A null pointer sends SQL NULL; cleared parameters and empty texts both travel this
            // way.
            continue;
        case TParam::Tipo::Texto:
            // An empty text is a null, as the plant database has always treated it.
            if (p.AsString().isEmpty())
                continue;
            tipos[i] = 0; // let the server infer the type, as text binds were converted implicitly
            break;
        case TParam::Tipo::Inteiro:
            tipos[i] = kInt4;
            break;
        case TParam::Tipo::InteiroLongo:
            tipos[i] = kInt8;
            break;
        case TParam::Tipo::Real:
            tipos[i] = kFloat8;
            break;
        case TParam::Tipo::DataHora:
            tipos[i] = kTimestamp;
            break;
        }
        valores[i] = p.AsString().toUtf8();
        ponteiros[i] = valores[i].constData();
    }
    const QByteArray texto = FTextoEnviado.toUtf8();
    std::unique_ptr<PGresult, LiberaResult> r;
    try {
        r.reset(PreparaNoServidor ? ExecutaNoServidor(db, texto, n, tipos.data(), ponteiros.data())
                                  : ExecutaParametros(c, db.LimiteEspera(), texto, n, tipos.data(), ponteiros.data()));
    } catch (EDatabaseError& e) {
        // The server did not answer within the connection's limit, or the connection went.
        qCWarning(lcDb) << "statement failed:" << e.Message() << "|" << FTextoEnviado;
        e.Comando = FTextoEnviado;
        e.SqlState = EstadoDaFalha(e.SqlState, c);
        throw;
    }
    const ExecStatusType st = PQresultStatus(r.get());
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        QString msg;
        const char* primario = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
        msg = primario ? QString::fromUtf8(primario) : QString::fromUtf8(PQerrorMessage(c)).trimmed();
        if (const char* detalhe = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_DETAIL))
            msg += QLatin1Char('\n') + QString::fromUtf8(detalhe);
        const char* estado = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        if (PQstatus(c) == CONNECTION_BAD && msg.isEmpty())
            msg = QStringLiteral("Conexão com o banco de dados perdida");
        qCWarning(lcDb) << "statement failed:" << msg << "|" << FTextoEnviado;
        // An empty state on a connection that is now bad becomes 08006, the same state as a lost
        // server.
        throw EDatabaseError(msg, EstadoDaFalha(QString::fromLatin1(estado), c), FTextoEnviado);
    }
    // PQcmdTuples gives an empty string when the command reports no count, and toInt turns that
    // into 0.
    FLinhasAfetadas = QString::fromLatin1(PQcmdTuples(r.get())).toInt();
    // Open on a command that returns no rows fails here; the unique_ptr still frees the result as
    // the exception leaves.
    if (esperaLinhas && st != PGRES_TUPLES_OK)
        throw EDatabaseError(QStringLiteral("O comando não retornou um conjunto de registros"), {}, FTextoEnviado);
    // Set only on success; Open uses it to register the query with its database.
    FDatabase = &db;
    return r;
}

PGresult* TQuery::ExecutaNoServidor(TDatabase& db, const QByteArray& texto, int n, const unsigned int* tipos,
                                   const char* const* valores) {
    static std::atomic<unsigned long long> proximo{0};
    PGconn* c = db.Handle();
    // One prepared statement per text and parameter types on a connection, whichever query runs it.
    QByteArray chave = texto;
    // The key is the text, a NUL, then the raw bytes of the type oids, so the same text with other
    // parameter types gets its own prepared statement.
    chave.append('\0').append(reinterpret_cast<const char*>(tipos), qsizetype(n * sizeof(unsigned int)));
    QByteArray nome = db.NomePreparado(chave);
    const auto prepara = [&]() -> PGresult* {
        if (nome.isEmpty())
            nome = "orvel_q" + QByteArray::number(++proximo);
        PGresult* p = PQsendPrepare(c, nome.constData(), texto.constData(), n, tipos)
                          ? ResultadoLimitado(c, db.LimiteEspera())
                          : nullptr;
        if (!p) // nothing sent: the connection's own message tells why
            return PQmakeEmptyPGresult(c, PGRES_FATAL_ERROR);
        if (PQresultStatus(p) != PGRES_COMMAND_OK)
            return p; // the caller reports it like any failed statement
        PQclear(p);
        // The name is recorded only after the server has accepted the prepare.
        db.GuardaPreparado(chave, nome);
        return nullptr;
    };
    if (nome.isEmpty())
        if (PGresult* falha = prepara())
            return falha;
    PGresult* r = ExecutaPreparado(c, db.LimiteEspera(), nome, n, valores);
    const char* estado = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    // A server that no longer knows the name (a pooler handing over another session): prepare anew.
    if (estado && qstrcmp(estado, "26000") == 0 && PQtransactionStatus(c) == PQTRANS_IDLE) {
        PQclear(r);
        // nome is not empty here, so the same name is prepared again.
        if (PGresult* falha = prepara())
            return falha;
        r = ExecutaPreparado(c, db.LimiteEspera(), nome, n, valores);
    }
    return r;
}

void TQuery::Open() {
    auto r = Executa(true);
    FResult = std::move(r);
    FLinha = 0;
    FDatabase->RegistraDataset(this);
}

void TQuery::ExecSQL() {
    // The returned result is a temporary and is freed at once; only FLinhasAfetadas remains from
    // it.
    Executa(false);
    FDatabase = nullptr;
}

void TQuery::Close() {
    // Only a query with an open result was registered by Open, so only then is it removed.
    if (FDatabase && FResult)
        FDatabase->RemoveDataset(this);
    FResult.reset();
    FDatabase = nullptr;
    FLinha = 0;
}

// Clears the query like Close, but without calling RemoveDataset.
void TQuery::FechaPelaConexao() {
    FResult.reset();
    FDatabase = nullptr;
    FLinha = 0;
}

int TQuery::RecordCount() const { return FResult ? PQntuples(FResult.get()) : 0; }
// With no result RecordCount is 0, so a closed query is always at Eof.
bool TQuery::Eof() const { return FLinha >= RecordCount(); }
void TQuery::Next() {
    if (FLinha < RecordCount())
        ++FLinha;
}
// Clamped to 0 through RecordCount: with 3 rows, MoveTo(-5) gives 0 and MoveTo(9) gives 3, which
// is Eof.
void TQuery::MoveTo(int linha) { FLinha = qBound(0, linha, RecordCount()); }

int TQuery::FieldCount() const { return FResult ? PQnfields(FResult.get()) : 0; }

QStringList TQuery::FieldNames() const {
    QStringList nomes;
    for (int i = 0; i < FieldCount(); ++i)
        nomes << Rotulo(PQfname(FResult.get(), i));
    return nomes;
}

int TQuery::IndiceCampo(const QString& nome) const {
    for (int i = 0; i < FieldCount(); ++i)
        if (QString::fromUtf8(PQfname(FResult.get(), i)).compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TQuery::TemCampo(const QString& nome) const { return IndiceCampo(nome) >= 0; }

TQuery::TTipoCampo TQuery::TipoCampo(int indice) const {
    if (!FResult || indice < 0 || indice >= FieldCount())
        throw EDatabaseError(QStringLiteral("Campo de índice %1 inválido").arg(indice));
    switch (PQftype(FResult.get(), indice)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return TTipoCampo::Inteiro;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return TTipoCampo::Real;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return TTipoCampo::DataHora;
    case kChar:
    case kName:
    case kText:
    case kBpchar:
    case kVarchar:
        return TTipoCampo::Texto;
    default:
        return TTipoCampo::Outro;
    }
}

QString TQuery::NomeCampoServidor(int indice) const {
    if (!FResult || indice < 0 || indice >= FieldCount())
        throw EDatabaseError(QStringLiteral("Campo de índice %1 inválido").arg(indice));
    // Returns the server's name unchanged, without the upper-casing that FieldNames applies.
    return QString::fromUtf8(PQfname(FResult.get(), indice));
}

TField TQuery::FieldByName(const QString& nome) const {
    if (!FResult)
        throw EDatabaseError(QStringLiteral("Consulta fechada: campo '%1'").arg(nome));
    const int i = IndiceCampo(nome);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(nome), {}, FTextoEnviado);
    // A field is reachable only on a current row; after Next moves past the last row, this throws.
    if (Eof())
        throw EDatabaseError(QStringLiteral("Sem registro corrente: campo '%1'").arg(nome), {}, FTextoEnviado);
    return TField(FResult.get(), FLinha, i);
}

TField TQuery::Fields(int indice) const {
    if (!FResult || indice < 0 || indice >= FieldCount() || Eof())
        throw EDatabaseError(QStringLiteral("Campo de índice %1 inválido").arg(indice));
    return TField(FResult.get(), FLinha, indice);
}
