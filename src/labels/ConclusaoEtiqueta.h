#pragma once
// How a caller follows a label job it started: the job signals the completion as its very last
// act, after it has freed itself, so the waiter never reads the job object. The caller owns it
// (shared with the job); it also carries the caller's termination request, honoured between labels.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class TConclusaoEtiqueta {
  public:
    void PedeTermino() { FTermino = true; }
    bool TerminoPedido() const { return FTermino; }

    bool Terminado() const;
    // Waits until the job is over or the deadline passes; true when over. Never call it on the
    // user-interface thread while the job may still need that thread (see AguardaProcessandoEventos).
    bool Aguarda(int milissegundos) const;
    // For the user-interface thread (and tests): services the job's synchronized steps while waiting.
    bool AguardaProcessandoEventos(int milissegundos) const;
    // Waits for the job on any thread (serving the user-interface thread's queue when called on it)
    // until it is over, `parar` is set or `tempoLimiteMs` passes; then the job is asked to stop.
    // True when the job is over.
    bool AguardaAte(const std::atomic<bool>& parar, int tempoLimiteMs);
    // The same without `parar`: a job that has started is let finish, within the limit.
    bool AguardaConclusao(int tempoLimiteMs);

    // Every label the job was asked to print reached its printer (read once the job is over).
    bool Impressa() const;

    // The job's last act; `impressa`: every label it was asked to print reached its printer.
    void Sinaliza(bool impressa = false);

    // Where the job's printer notices go (a paused printer: the label is not lost, but the
    // station's monitor log should say why it has not come out yet). Called on the job's thread;
    // the caller clears it (an empty function) before it stops caring, e.g. when its wait ends.
    void DefineAvisos(std::function<void(const QString&)> receptor);
    void Avisa(const QString& texto);

  private:
    bool AguardaAte(const std::atomic<bool>* parar, int tempoLimiteMs);

    mutable std::mutex FMutex; // guards FTerminado and FImpressa
    mutable std::condition_variable FCondicao;
    bool FTerminado = false;
    bool FImpressa = false;
    std::atomic<bool> FTermino{false};
    std::mutex FMutexAvisos; // guards FAvisos: a notice is never delivered after DefineAvisos cleared it
    std::function<void(const QString&)> FAvisos;
};
