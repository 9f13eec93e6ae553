#pragma once
// TEstadoBalanca: the station's scale as the plant overview shows it, in the words the station
// publishes (orvel_pcp.estado_estacao.estado_balanca):
//   "conectada"       the port (or network connection) is open and the scale sent something lately
//   "sem leitura"     open, but nothing came for SemLeituraMs
//   "erro: <motivo>"  the port could not be opened, or the device went away
// and nothing (an empty text) on a line whose weight comes from its controller.
//
// Threads: the equipment's thread reports (Conectada, Erro, Leitura: a frame arrives several times
// a second, so Leitura costs one atomic store and takes no lock unless the scale was silent);
// the station's heartbeat thread reads Texto. FAviso is called on the reporting thread when the
// text changes by a report, under FMutex, so it is never running once DefineAviso(nullptr) returns.

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class TEstadoBalanca {
public:
    // A scale that sends nothing for this long is shown without reading: a working scale sends
    // several frames a second; the heartbeat writes every 10 s.
    static constexpr qint64 SemLeituraMs = 5000;

    // `agoraMs`: a monotonic clock in milliseconds (tests give their own).
    explicit TEstadoBalanca(std::function<qint64()> agoraMs = {});

    void Conectada();
    void Erro(const QString& motivo);
    void Leitura();

    QString Texto() const;

    // Told when a report changes the text (a scale that comes or goes, one that speaks again after
    // a silence); the silence itself is only seen when Texto is read.
    void DefineAviso(std::function<void()> aviso);

private:
    enum class TConexao { SemBalanca, Aberta, Falha };
    void Avisa();
    qint64 Agora() const;

    const std::function<qint64()> FAgoraMs;
    std::atomic<qint64> FUltimaLeitura{-1}; // -1: nothing since the port opened
    std::atomic<qint64> FAberta{0};         // when the port opened
    mutable std::mutex FMutex;              // guards the fields below
    TConexao FConexao = TConexao::SemBalanca;
    QString FMotivo;
    std::function<void()> FAviso;
};
