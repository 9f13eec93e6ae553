/*
 * Writes one audit row per label sent, as a single insert on the job's connection. The insert
 * binds the label's origin keys, the layout, the resolution, the bytes as base64 for the server to
 * decode, the printer and the outcome. PontosPorMmResolucao maps the station's resolution code to
 * the dots per mm a caller puts in TEnvioEtiqueta.
 */
#include "RegistroEtiquetaEnviada.h"

#include "Query.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEtiquetas)

namespace {

// The columns' own limits: a long port name or reason is cut rather than losing the row.
const QString SqlRegistraEtiquetaEnviada = QStringLiteral(
    "insert into orvel_pcp.etiqueta_enviada\n"
    "  (id_producao_automatica, id_lote_entrada, id_linha_producao, id_layout_exp, resolucao, zpl,\n"
    "   impressora, resultado, motivo)\n"
    "values (:id_producao_automatica::bigint, :id_lote_entrada::bigint, :id_linha_producao::bigint,\n"
    "        :id_layout_exp::bigint, :resolucao::smallint, decode(:zpl, 'base64'),\n"
    "        left(:impressora, 200), :resultado, left(:motivo, 4000))");

void Chave(TParam& p, double v) {
    // A key of zero or below names no row and is bound as null rather than 0, so an idLoteEntrada
    // of 0 stores null. A positive key is cut to an integer, so 12.0 becomes 12.
    if (v > 0)
        p.SetAsLargeInt(qint64(v));
    else
        p.Clear();
}

} // namespace

int PontosPorMmResolucao(const QString& resolucao) {
    const QString r = resolucao.trimmed();
    if (r == QLatin1String("1"))
        return 8;
    if (r == QLatin1String("2"))
        return 12;
    if (r == QLatin1String("3"))
        return 24;
    return 0;
}

TRegistroEtiquetaEnviada::TRegistroEtiquetaEnviada(const TEtiqueta& etiqueta, QString banco)
    : FEtiqueta(etiqueta), FBanco(std::move(banco)) {}

bool TRegistroEtiquetaEnviada::Registra(const TEnvioEtiqueta& envio) const {
    const TOrigemEtiqueta& o = FEtiqueta.origem;
    // A label with no automatic-production event or with no bytes writes nothing and returns
    // false, without touching the database.
    if (o.idProducaoAutomatica <= 0 || envio.bytes.isEmpty())
        return false;
    try {
        TQuery q(FBanco);
        q.PreparaNoServidor = true; // once per label, on a connection that prints label after label
        q.SQL << SqlRegistraEtiquetaEnviada;
        Chave(q.ParamByName(QStringLiteral("id_producao_automatica")), o.idProducaoAutomatica);
        Chave(q.ParamByName(QStringLiteral("id_lote_entrada")), o.idLoteEntrada);
        Chave(q.ParamByName(QStringLiteral("id_linha_producao")), o.idLinhaProducao);
        Chave(q.ParamByName(QStringLiteral("id_layout_exp")), envio.idLayout);
        if (envio.pontosPorMm > 0)
            q.ParamByName(QStringLiteral("resolucao")).SetAsInteger(envio.pontosPorMm);
        else
            q.ParamByName(QStringLiteral("resolucao")).Clear();
        // The bytes go as base64 text, and the insert's decode turns them back into the exact
        // bytes, so every byte value survives the text parameter.
        q.ParamByName(QStringLiteral("zpl")).SetAsString(QString::fromLatin1(envio.bytes.toBase64()));
        q.ParamByName(QStringLiteral("impressora")).SetAsString(envio.impressora.trimmed());
        // An empty failure reason means the printer took the label and records "impressa"; any
        // reason records "falhou".
        const bool impressa = envio.falha.isEmpty();
        q.ParamByName(QStringLiteral("resultado")).SetAsString(impressa ? QStringLiteral("impressa")
                                                                        : QStringLiteral("falhou"));
        q.ParamByName(QStringLiteral("motivo")).SetAsString(envio.falha); // empty: null
        q.ExecSQL();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcEtiquetas).noquote() << "etiqueta enviada não registrada (produção automática"
                                         << qint64(o.idProducaoAutomatica) << "):" << e.what();
    }
    return false;
}
