#pragma once
// Threads the module starts and must see end before the host unloads it (engines, label jobs):
// joined, never detached, so no thread still runs the library's code when it goes. A thread that
// has ended is joined by the next start or by TerminaTodos.
//
// Thread-safe; one instance per kind of thread, living as long as the process.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TThreadsDoModulo {
public:
    TThreadsDoModulo() = default;
    // At process exit a thread still running must not terminate the process: it is let go.
    ~TThreadsDoModulo();
    TThreadsDoModulo(const TThreadsDoModulo&) = delete;
    TThreadsDoModulo& operator=(const TThreadsDoModulo&) = delete;

    // Runs `corpo` on a new thread; `pedeTermino` asks it to end (TerminaTodos calls it). `nome`
    // (at most 15 characters) names the thread for the system, so top, perf and a benchmark can
    // tell a station's engine and label jobs from its window.
    void Inicia(std::function<void()> corpo, std::function<void()> pedeTermino, const char* nome = nullptr);
    // Asks every thread to end and waits up to `ms` for them, serving the user-interface thread's
    // events meanwhile (their last steps may need it). False when some are still running.
    bool TerminaTodos(int ms);

private:
    struct TThread {
        std::thread Thread;
        std::function<void()> PedeTermino;
        std::shared_ptr<std::atomic<bool>> Fim;
    };
    void ColheTerminados(); // caller holds FMutex
    std::mutex FMutex;      // guards FThreads
    std::vector<TThread> FThreads;
};
