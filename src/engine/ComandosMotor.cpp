/*
 * Helpers shared by the box steps: a server-prepared statement, a copy of the current row by field
 * name, conversion of row dates to the engine's numeric dates, and the server time read once per
 * box.
 */
#include "ComandosMotor.h"

#include "CaixaProducao.h"
#include "Query.h"
#include "TDateTime.h"
#include "U_ORVEL.h"

std::unique_ptr<TQuery> ComandoPreparado(const QString& sql) {
    auto q = std::make_unique<TQuery>();
    q->SQL << sql;
    q->PreparaNoServidor = true;
    return q;
}

TRegistro CopiaRegistro(const TQuery& q) {
    TRegistro r;
    // An inactive, empty or exhausted query yields an empty record rather than an error.
    if (!q.Active() || q.IsEmpty() || q.Eof())
        return r;
    const QStringList nomes = q.FieldNames();
    for (int i = 0; i < nomes.size(); ++i) {
        const TField f = q.Fields(i);
        // Nulls are stored as invalid variants, which DataDoCampo then returns as null.
        r.Define(nomes[i], f.IsNull() ? QVariant() : f.AsVariant());
    }
    return r;
}

QVariant DataDoCampo(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return DateTimeFromQt(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return DateFromQt(v.toDate());
    return v.toDouble();
}

double AgoraDaTransacao(TCaixaProducao& c) {
    // A zero value means not read yet; after the first read, every later step of the same box gets
    // the same time.
    if (c.agoraTransacao == 0)
        c.agoraTransacao = DataServidor();
    return c.agoraTransacao;
}
