/*
 * Tracks a label job's completion for whoever waits on it: Sinaliza sets the finished and printed
 * flags under FMutex and wakes every waiter through FCondicao. AguardaAte picks a plain wait or an
 * event-pumping wait by calling thread, and on its deadline or stop flag asks the job to
 * terminate. Notices reach their receiver under a separate lock.
 */
#include "ConclusaoEtiqueta.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

bool TConclusaoEtiqueta::Terminado() const {
    std::lock_guard l(FMutex);
    return FTerminado;
}

bool TConclusaoEtiqueta::Aguarda(int milissegundos) const {
    std::unique_lock l(FMutex);
    return FCondicao.wait_for(l, std::chrono::milliseconds(milissegundos), [this] { return FTerminado; });
}

bool TConclusaoEtiqueta::AguardaProcessandoEventos(int milissegundos) const {
    QDeadlineTimer prazo(milissegundos);
    // Each pass pumps events for up to 5 ms, then waits up to 5 ms, so the deadline is checked
    // about every 10 ms and may be overrun by one pass.
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A short wait so the job's blocking hand-overs to this thread are picked up promptly.
        if (Aguarda(5))
            return true;
        if (prazo.hasExpired())
            return Terminado();
    }
}

bool TConclusaoEtiqueta::AguardaAte(const std::atomic<bool>& parar, int tempoLimiteMs) {
    return AguardaAte(&parar, tempoLimiteMs);
}

bool TConclusaoEtiqueta::AguardaConclusao(int tempoLimiteMs) {
    return AguardaAte(nullptr, tempoLimiteMs);
}

bool TConclusaoEtiqueta::AguardaAte(const std::atomic<bool>* parar, int tempoLimiteMs) {
    // The job may hand screen steps to the user-interface thread: a caller on that thread serves them.
    const QCoreApplication* app = QCoreApplication::instance();
    const bool naTela = app && QThread::currentThread() == app->thread();
    const QDeadlineTimer prazo(tempoLimiteMs);
    // Short slices so the stop flag and deadline are rechecked often: a 1000 ms limit takes
    // roughly a hundred slices before PedeTermino.
    while (!(naTela ? AguardaProcessandoEventos(10) : Aguarda(10))) {
        if ((parar && parar->load()) || prazo.hasExpired()) {
            PedeTermino();
            return false;
        }
    }
    return true;
}

bool TConclusaoEtiqueta::Impressa() const {
    std::lock_guard l(FMutex);
    return FTerminado && FImpressa;
}

void TConclusaoEtiqueta::Sinaliza(bool impressa) {
    {
        std::lock_guard l(FMutex);
        // Both flags change under the lock before notify_all, so a woken waiter's predicate sees
        // FTerminado and Impressa then reads the matching result.
        FImpressa = impressa;
        FTerminado = true;
    }
    FCondicao.notify_all();
}

void TConclusaoEtiqueta::DefineAvisos(std::function<void(const QString&)> receptor) {
    std::lock_guard l(FMutexAvisos);
    FAvisos = std::move(receptor);
}

void TConclusaoEtiqueta::Avisa(const QString& texto) {
    std::lock_guard l(FMutexAvisos);
    if (FAvisos)
        FAvisos(texto);
}
