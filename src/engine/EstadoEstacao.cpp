/*
 * Publishes the station's row in orvel_pcp.estado_estacao from a thread of its own. Callers change
 * FSituacao, FTemCaixa or FMudanca under FMutex and wake that thread. Executa waits up to the
 * interval, takes a snapshot of the state, writes it through Grava without holding the lock, and
 * loops until Termina sets FFim. Inicia must come first, and an Inicia after Termina does not
 * start the thread.
 */
#include "EstadoEstacao.h"

#include "Database.h"
#include "Excecoes.h"
#include "Query.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

#ifndef ORVEL_VERSAO
#define ORVEL_VERSAO "desenvolvimento"
#endif

namespace {

// One statement for the state and the heartbeat: the state's start time moves only when the state
// changes; a value not known now (printer, scale, last box) keeps what was last published.
// The last box's time is computed on the server from how long ago it was, so a station whose clock
// differs from the server's still publishes the server's time.
const QString SqlGravaEstado = QStringLiteral(
    "insert into orvel_pcp.estado_estacao as e\n"
    "  (nome_estacao, id_linha_producao, codigo_empresa, estado, desde, ultima_caixa,\n"
    "   estado_impressora, estado_balanca, versao, batimento)\n"
    "values\n"
    "  (:nome_estacao, :id_linha_producao::bigint, :codigo_empresa::integer, :estado, localtimestamp(3),\n"
    "   localtimestamp(0) - make_interval(secs => (:ms_desde_caixa)::bigint / 1000.0),\n"
    "   :estado_impressora, :estado_balanca, :versao, localtimestamp(3))\n"
    "on conflict (nome_estacao, id_linha_producao) do update set\n"
    "   codigo_empresa = excluded.codigo_empresa,\n"
    "   desde = case when e.estado = excluded.estado then e.desde else excluded.desde end,\n"
    "   estado = excluded.estado,\n"
    "   ultima_caixa = coalesce(excluded.ultima_caixa, e.ultima_caixa),\n"
    "   estado_impressora = coalesce(excluded.estado_impressora, e.estado_impressora),\n"
    "   estado_balanca = coalesce(excluded.estado_balanca, e.estado_balanca),\n"
    "   versao = excluded.versao,\n"
    "   batimento = excluded.batimento");

// An empty text becomes SQL null, so the statement's coalesce keeps the printer or scale state
// that was last published.
QVariant NuloSeVazio(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

} // namespace

QString TextoSituacaoEstacao(TSituacaoEstacao s) {
    switch (s) {
    case TSituacaoEstacao::Iniciando:
        return QStringLiteral("iniciando");
    case TSituacaoEstacao::Executando:
        return QStringLiteral("executando");
    case TSituacaoEstacao::Parada:
        return QStringLiteral("parada");
    case TSituacaoEstacao::Falha:
        return QStringLiteral("falha");
    }
    // Reached only by a value outside the enumerators; such a value is published as a fault.
    return QStringLiteral("falha");
}

QString TEstadoEstacao::Versao() { return QStringLiteral(ORVEL_VERSAO); }

TEstadoEstacao::TEstadoEstacao(TIdentidadeEstacao identidade, std::unique_ptr<TDatabase> banco, int intervaloMs)
    : FIdentidade(std::move(identidade)), FBanco(std::move(banco)), FIntervaloMs(intervaloMs) {}

TEstadoEstacao::~TEstadoEstacao() { Termina(); }

void TEstadoEstacao::Inicia(TSituacaoEstacao s) {
    std::lock_guard<std::mutex> trava(FMutex);
    // A second Inicia, or one after Termina, does nothing. FMudanca is set so that the first row
    // is written at once instead of after a full interval.
    if (FThread.joinable() || FFim)
        return;
    FSituacao = s;
    FMudanca = true;
    FThread = std::thread([this] { Executa(); });
}

void TEstadoEstacao::DefineEstado(TSituacaoEstacao s) {
    {
        std::lock_guard<std::mutex> trava(FMutex);
        // Setting the same state again does not wake the thread for an extra write.
        if (FSituacao == s)
            return;
        FSituacao = s;
        FMudanca = true;
    }
    FMudou.notify_all();
}

void TEstadoEstacao::CaixaRegistrada() {
    std::lock_guard<std::mutex> trava(FMutex);
    FTemCaixa = true;
    // Restarting the timer measures from now. The elapsed time is read at the next write and sent
    // as milliseconds, and the server turns it into a time on its own clock.
    FDesdeCaixa.start();
}

void TEstadoEstacao::Atualiza() {
    {
        std::lock_guard<std::mutex> trava(FMutex);
        FMudanca = true;
    }
    FMudou.notify_all();
}

void TEstadoEstacao::Termina() {
    {
        std::lock_guard<std::mutex> trava(FMutex);
        FFim = true;
    }
    FMudou.notify_all();
    // Joining from the writer thread itself would deadlock, so that case skips the join.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
}

void TEstadoEstacao::Executa() {
    // The connection is bound to this thread for all of its statements, and it is unbound before
    // the thread frees it at the end.
    Databases::VinculaThread(FBanco.get());
    std::unique_lock<std::mutex> trava(FMutex);
    for (;;) {
        // A change is written at once; otherwise the row is written again when the interval ends.
        FMudou.wait_for(trava, std::chrono::milliseconds(FIntervaloMs), [this] { return FMudanca || FFim; });
        // The snapshot is taken under the lock, and the write below runs without it, so
        // DefineEstado, CaixaRegistrada and Atualiza never wait for the database.
        const bool fim = FFim;
        FMudanca = false;
        const TSituacaoEstacao s = FSituacao;
        const std::optional<qint64> desdeCaixa =
            FTemCaixa ? std::optional<qint64>(FDesdeCaixa.elapsed()) : std::nullopt;
        trava.unlock();
        Grava(s, desdeCaixa);
        trava.lock();
        // At the end, a state set while the last write ran is written too.
        if (fim && !FMudanca)
            break;
    }
    trava.unlock();
    Databases::DesvinculaThread(FBanco->DatabaseName());
    FBanco.reset(); // the connection belongs to this thread
}

void TEstadoEstacao::Grava(TSituacaoEstacao s, std::optional<qint64> msDesdeCaixa) {
    try {
        // A new TQuery is made on this object's connection for each beat. It is prepared on the
        // server because the same statement repeats every interval.
        TQuery q(FBanco->DatabaseName());
        q.SQL = QStringList{SqlGravaEstado};
        q.PreparaNoServidor = true;
        q.ParamByName(QStringLiteral("nome_estacao")).SetAsString(FIdentidade.nomeEstacao);
        q.ParamByName(QStringLiteral("id_linha_producao")).SetAsLargeInt(qint64(FIdentidade.idLinhaProducao));
        q.ParamByName(QStringLiteral("codigo_empresa")).SetAsInteger(FIdentidade.codigoEmpresa);
        q.ParamByName(QStringLiteral("estado")).SetAsString(TextoSituacaoEstacao(s));
        // Null until a box has been registered, so ultima_caixa keeps its earlier value through
        // the coalesce.
        q.ParamByName(QStringLiteral("ms_desde_caixa"))
            .SetAsVariant(msDesdeCaixa ? QVariant(qlonglong(*msDesdeCaixa)) : QVariant());
        q.ParamByName(QStringLiteral("estado_impressora"))
            .SetAsVariant(NuloSeVazio(EstadoImpressora ? EstadoImpressora() : QString()));
        q.ParamByName(QStringLiteral("estado_balanca"))
            .SetAsVariant(NuloSeVazio(EstadoBalanca ? EstadoBalanca() : QString()));
        q.ParamByName(QStringLiteral("versao")).SetAsString(Versao());
        q.ExecSQL();
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "estado da estação não publicado:" << e.what();
        if (Monitora)
            Monitora(QStringLiteral("Estado da estação não publicado: ") + QString::fromUtf8(e.what()));
    }
}
