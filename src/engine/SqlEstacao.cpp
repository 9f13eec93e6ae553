/*
 * Builds the rows a station works from for one production line, and reads that station's time
 * limits. ContextoEstacaoDaLinha reads the line's row first and stops there when it is empty.
 * Otherwise the line id selects its first hand-weighed process, and the line's company selects the
 * company parameters and the station's default peripheral setup. LimitesDaEstacao then takes that
 * context's company and station name to read the scale limits, turning seconds into milliseconds.
 */
#include "SqlEstacao.h"

#include "ComandosMotor.h"
#include "Query.h"
#include "Rotinas.h"

#include <algorithm>

// Joins the company's production parameters, label numbering row and company row by
// codigo_empresa, so a company missing any of the three yields no row.
const QString SqlParametros = QStringLiteral(
    "select t.producao producao, t.reprocessamento reprocessamento, t.reclassificacao reclassificacao,\n"
    "       t.miudos, t.desossa, to_char(t.hora_inicio_dia, 'HH24:MI') hora_inicio_dia,\n"
    "       to_char(localtimestamp(0), 'HH24:MI') hora_transacao, localtimestamp(0) data_transacao,\n"
    "       t.atualiza_tara_embalagem,\n"
    "       t.informar_layout_reprocesso, t.impressao_automatica_producao, t.impressao_automatica_miudos,\n"
    "       t.impressao_automatica_tendal, t.sql_carne_com_osso, t.utiliza_estocagem_producao,\n"
    "       t.utiliza_estocagem_miudos, t.tipo_mov_industrializado, t.tara_carretilha, t.tara_gancheira,\n"
    "       t.desmontar_pallet_ler_etq_exp,\n"
    "       (select coalesce(po.habilitado_ue, 0) from orvel_pec.parametros po\n"
    "         where po.codigo_empresa = t.codigo_empresa) habilitado_ue,\n"
    "       t.imprime_lote_abate_testeira, t.utiliza_controle_paradas, t.id_motivo_estorno,\n"
    "       p.imprime_empresa, coalesce(e.sif, 0) sif\n"
    "  from orvel_pcp.parametros t, orvel_pcp.parametro_numero_etiqueta p, orvel_fis.empresa e\n"
    " where t.codigo_empresa = e.codigo_empresa\n"
    "   and p.codigo_empresa = e.codigo_empresa\n"
    "   and e.codigo_empresa = :codigo_empresa");

// Ordered by SEQUENCIA, so the first row PrimeiraLinha keeps is the lowest-sequence process with
// manual output weighing.
const QString SqlProcesso = QStringLiteral(
    "SELECT LP.ID_LINHA_PRODUCAO_PROCESSO, LP.ID_LINHA_PRODUCAO, P.ID_PROCESSO, P.DESCRICAO DESCRICAO_PROCESSO,\n"
    "       LP.SEQUENCIA, LP.PESAGEM_ENTRADA,\n"
    "       CASE WHEN LP.PESAGEM_ENTRADA = 'A' THEN 'Automática' ELSE 'Manual' END DESCRICAO_ENTRADA,\n"
    "       LP.PESAGEM_SAIDA,\n"
    "       CASE WHEN LP.PESAGEM_SAIDA = 'A' THEN 'Automática' ELSE 'Manual' END DESCRICAO_SAIDA,\n"
    "       LP.AGRUPAR, LP.IMPRIMIR_ETIQUETA, LP.CODIGO_ALMOXARIFADO,\n"
    "       (SELECT COUNT(1) FROM ORVEL_PCP.LINHA_PRODUCAO_PROCESSO L2\n"
    "         WHERE LP.ID_LINHA_PRODUCAO = L2.ID_LINHA_PRODUCAO AND LP.AGRUPAR = L2.AGRUPAR) POSSUI_PROCESSO_IRMAO\n"
    "  FROM ORVEL_PCP.PROCESSO P, ORVEL_PCP.LINHA_PRODUCAO_PROCESSO LP\n"
    " WHERE P.ID_PROCESSO = LP.ID_PROCESSO\n"
    "   AND LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO\n"
    "   AND LP.PESAGEM_SAIDA = 'M'\n"
    " ORDER BY LP.SEQUENCIA");

namespace {

// The part of the window's selected line (Q_Empresa) the engine reads.
const QString SqlLinhaSelecionada = QStringLiteral(
    "select l.id_linha_producao, l.codigo_empresa, l.descricao, l.fornecedor_esteira_automat,\n"
    "       l.imprime_etiqueta_erro, l.id_layout_pre_etq_erro\n"
    "  from orvel_pcp.linha_producao l\n"
    " where l.id_linha_producao = :id_linha_producao");

// Runs one statement with a single float bind and keeps only what CopiaRegistro takes from the
// opened query; each call uses its own TQuery.
TRegistro PrimeiraLinha(const QString& sql, const QString& parametro, double valor) {
    TQuery q;
    q.SQL << sql;
    q.ParamByName(parametro).SetAsFloat(valor);
    q.Open();
    return CopiaRegistro(q);
}

} // namespace

TContextoEstacao ContextoEstacaoDaLinha(double idLinha, const QString& nomeEstacao) {
    TContextoEstacao c;
    c.Empresa = PrimeiraLinha(SqlLinhaSelecionada, QStringLiteral("id_linha_producao"), idLinha);
    // An unknown line leaves every other part of the context at its default, including an empty
    // NomeEstacao.
    if (c.Empresa.Vazio())
        return c;
    c.Processo = PrimeiraLinha(SqlProcesso, QStringLiteral("ID_LINHA_PRODUCAO"), idLinha);
    // The company code comes from the line's row, converted to double because PrimeiraLinha binds
    // a float.
    c.Parametros = PrimeiraLinha(SqlParametros, QStringLiteral("codigo_empresa"),
                                 c.Empresa.Valor(QStringLiteral("codigo_empresa")).toDouble());
    {
        TQuery q;
        // The appended condition keeps only the default peripheral binding, with a null PADRAO
        // counted as the default.
        q.SQL << ComandoParametrizacaoPeriferico(false) + QStringLiteral("\n   AND COALESCE(PBI.PADRAO, 1) = 1");
        q.ParamByName(QStringLiteral("codigo_empresa")).SetAsVariant(c.Empresa.Valor(QStringLiteral("codigo_empresa")));
        q.ParamByName(QStringLiteral("NOME_ESTACAO")).SetAsString(nomeEstacao);
        q.Open();
        c.ParametrosProducao = CopiaRegistro(q);
    }
    // The conveyor supplier is copied from the line's row as text.
    c.Esteira = c.Empresa.Valor(QStringLiteral("fornecedor_esteira_automat")).toString();
    c.NomeEstacao = nomeEstacao;
    return c;
}

TLimitesEstacao LimitesDaEstacao(const TContextoEstacao& estacao) {
    TQuery q;
    q.SQL << QStringLiteral("select tempo_limite_etiqueta, tempo_limite_comando, verifica_etiqueta from orvel_pcp.parametro_balanca"
                            " where codigo_empresa = :codigo_empresa::integer and estacao = :estacao::text");
    q.ParamByName(QStringLiteral("codigo_empresa")).SetAsVariant(estacao.Empresa.Valor(QStringLiteral("codigo_empresa")));
    q.ParamByName(QStringLiteral("estacao")).SetAsString(estacao.NomeEstacao);
    q.Open();
    TLimitesEstacao l;
    // Without a row for this company and station, the defaults stay: 60000 ms, 5000 ms and label
    // checking on.
    if (!q.IsEmpty()) {
        // At least one second: a stored 0 becomes 1000 ms, and 30 becomes 30000 ms.
        l.etiquetaMs = std::max(1, q.FieldByName(QStringLiteral("tempo_limite_etiqueta")).AsInteger()) * 1000;
        // Negative values become 0, which means no statement limit, so both wait helpers also
        // return 0.
        l.comandoMs = std::max(0, q.FieldByName(QStringLiteral("tempo_limite_comando")).AsInteger()) * 1000;
        // Any nonzero value turns label checking on.
        l.verificaEtiqueta = q.FieldByName(QStringLiteral("verifica_etiqueta")).AsInteger() != 0;
    }
    return l;
}
