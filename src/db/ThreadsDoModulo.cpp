/*
 * Starts named threads and tracks each one with a shared atomic flag, set only after its body and
 * the body's captures are gone. Ended threads are joined and removed under FMutex, on each Inicia
 * and on each pass of TerminaTodos, which first sends every stop request and then polls until the
 * list is empty or the deadline passes.
 */
#include "ThreadsDoModulo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>

#include <pthread.h>

TThreadsDoModulo::~TThreadsDoModulo() {
    for (auto& t : FThreads)
        if (t.Thread.joinable())
            t.Fim->load() ? t.Thread.join() : t.Thread.detach();
}

void TThreadsDoModulo::Inicia(std::function<void()> corpo, std::function<void()> pedeTermino, const char* nome) {
    auto fim = std::make_shared<std::atomic<bool>>(false);
    std::thread t([corpo = std::move(corpo), fim, nome]() mutable {
        if (nome)
            pthread_setname_np(pthread_self(), nome);
        corpo();
        corpo = nullptr; // what the body holds goes before the thread counts as ended
        fim->store(true);
    });
    // The entry is added after the thread has started; a body that ends at once is simply joined
    // by a later harvest.
    std::lock_guard<std::mutex> trava(FMutex);
    ColheTerminados();
    FThreads.push_back({std::move(t), std::move(pedeTermino), fim});
}

void TThreadsDoModulo::ColheTerminados() {
    for (auto it = FThreads.begin(); it != FThreads.end();) {
        if (it->Fim->load()) {
            it->Thread.join();
            it = FThreads.erase(it);
        } else {
            ++it;
        }
    }
}

bool TThreadsDoModulo::TerminaTodos(int ms) {
    std::vector<std::function<void()>> pedidos;
    {
        std::lock_guard<std::mutex> trava(FMutex);
        for (auto& t : FThreads)
            if (t.PedeTermino)
                pedidos.push_back(t.PedeTermino);
    }
    // The requests run outside the lock, so a request that itself calls Inicia does not deadlock
    // on FMutex.
    for (auto& p : pedidos)
        p();
    QDeadlineTimer prazo(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> trava(FMutex);
            ColheTerminados();
            // The list is checked before the deadline, so a zero `ms` still harvests threads that
            // have already ended.
            if (FThreads.empty())
                return true;
        }
        if (prazo.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
