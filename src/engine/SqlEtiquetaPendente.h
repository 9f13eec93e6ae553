#pragma once
// The label a registered box is still owed (orvel_pcp.etiqueta_pendente). The station that registered
// the box holds a session lock on it (ChaveEtiquetaPendente: advisory keys 7301 and the success
// row's id folded into an integer; two boxes sharing a key only wait for each other) from the box's transaction until its
// line is answered, so while that station lives no other reading of the box takes the label over; a
// station that went away released it with its session.

#include <QString>

// The advisory lock's key (its two integers) of the box whose success row id is the SQL expression `id`.
inline QString ChaveEtiquetaPendente(const char* id) {
    return QLatin1String("7301, (") + QLatin1String(id) + QLatin1String(" % 2147483647)::integer");
}

// In the box's transaction: the owed label, and its lock.
inline const QString SqlGuardaEtiquetaPendente = QStringLiteral(
    "with p as (\n"
    "  insert into orvel_pcp.etiqueta_pendente\n"
    "    (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, numero_caixa, etiqueta)\n"
    "  values (:id_producao_automatica::bigint, :id_linha_producao::bigint, :id_pre_etiqueta::bigint,\n"
    "          :id_lote_entrada::bigint, :numero_caixa, decode(:etiqueta, 'base64'))\n"
    "  returning id_producao_automatica)\n"
    "select pg_advisory_lock(") + ChaveEtiquetaPendente("id_producao_automatica") + QLatin1String(") from p");

// The line was answered: the label is owed no more, and its lock goes.
inline const QString SqlConcluiEtiquetaPendente = QStringLiteral(
    "with d as (\n"
    "  delete from orvel_pcp.etiqueta_pendente where id_producao_automatica = :id_producao_automatica::bigint)\n"
    "select pg_advisory_unlock(") + ChaveEtiquetaPendente(":id_producao_automatica::bigint") + QLatin1String(")");

// The box's transaction was undone: the row went with it, only the session lock outlives it.
inline const QString SqlDescartaEtiquetaPendente = QLatin1String("select pg_advisory_unlock(") +
                                                   ChaveEtiquetaPendente(":id_producao_automatica::bigint") +
                                                   QLatin1String(")");

// A registered box read again: its owed label on this line (0 = the station's every line), taken
// over only when no living station holds it (the lock lasts until the reader's transaction ends).
inline const QString SqlTomaEtiquetaPendente = QStringLiteral(
    "select id_producao_automatica, id_lote_entrada, id_linha_producao, numero_caixa, encode(etiqueta, 'base64') etiqueta\n"
    "  from orvel_pcp.etiqueta_pendente\n"
    " where id_pre_etiqueta = :id_pre_etiqueta::bigint\n"
    "   and (:id_linha_producao::bigint = 0 or id_linha_producao = :id_linha_producao::bigint)\n"
    "   and pg_try_advisory_xact_lock(") + ChaveEtiquetaPendente("id_producao_automatica") + QLatin1String(")\n"
    " order by id_producao_automatica\n"
    " limit 1\n"
    "   for update");

inline const QString SqlApagaEtiquetaPendente = QStringLiteral(
    "delete from orvel_pcp.etiqueta_pendente where id_producao_automatica = :id_producao_automatica::bigint");

// The boxes of this line (0 = every line) whose label is owed and no living station is printing,
// oldest first.
inline const QString SqlEtiquetasPendentes = QStringLiteral(
    "select numero_caixa, id_pre_etiqueta, to_char(data_registro, 'DD/MM/YYYY HH24:MI') data_registro\n"
    "  from orvel_pcp.etiqueta_pendente\n"
    " where (:id_linha_producao::bigint = 0 or id_linha_producao = :id_linha_producao::bigint)\n"
    "   and pg_try_advisory_xact_lock(") + ChaveEtiquetaPendente("id_producao_automatica") + QLatin1String(")\n"
    " order by data_registro, id_producao_automatica");
