/*
 * Tracks the scale's connection state and the time of its last frame, and turns them into the text
 * the heartbeat publishes. Conectada and Erro change the state under FMutex and call the notice
 * only on a real change. Leitura stamps the frame time atomically and takes the lock only for the
 * first frame after a silence. Texto works out "sem leitura" from the clock at the moment it is
 * read.
 */
#include "EstadoBalanca.h"

#include <chrono>

TEstadoBalanca::TEstadoBalanca(std::function<qint64()> agoraMs) : FAgoraMs(std::move(agoraMs)) {}

// Uses the injected clock when one is given, otherwise the steady clock, so a change to the wall
// clock never fakes or hides a silence.
qint64 TEstadoBalanca::Agora() const {
    if (FAgoraMs)
        return FAgoraMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TEstadoBalanca::Conectada() {
    std::lock_guard<std::mutex> trava(FMutex);
    const bool mudou = FConexao != TConexao::Aberta;
    FConexao = TConexao::Aberta;
    FMotivo.clear();
    FAberta = Agora();
    // Reset so that a reopened port is timed from FAberta until its first frame arrives.
    FUltimaLeitura = -1;
    if (mudou)
        Avisa();
}

void TEstadoBalanca::Erro(const QString& motivo) {
    std::lock_guard<std::mutex> trava(FMutex);
    const bool mudou = FConexao != TConexao::Falha || FMotivo != motivo;
    FConexao = TConexao::Falha;
    FMotivo = motivo;
    if (mudou)
        Avisa();
}

void TEstadoBalanca::Leitura() {
    const qint64 agora = Agora();
    // The exchange stores the new time and yields the old one in a single step. With SemLeituraMs
    // at 5000, frames at 1000 and 3000 give a gap of 2000, so there is no notice; a frame at 9000
    // after one at 3000 gives a gap of 6000 and notifies.
    const qint64 anterior = FUltimaLeitura.exchange(agora);
    // The first frame after a silence (or since the port opened) changes what is shown.
    if (anterior >= 0 && agora - anterior < SemLeituraMs)
        return;
    std::lock_guard<std::mutex> trava(FMutex);
    // A frame that arrives after Erro does not turn a failure back into "conectada".
    if (FConexao == TConexao::Aberta)
        Avisa();
}

QString TEstadoBalanca::Texto() const {
    std::lock_guard<std::mutex> trava(FMutex);
    switch (FConexao) {
    case TConexao::SemBalanca:
        return QString();
    case TConexao::Falha:
        return FMotivo.isEmpty() ? QStringLiteral("erro") : QStringLiteral("erro: ") + FMotivo;
    case TConexao::Aberta:
        break;
    }
    const qint64 agora = Agora();
    const qint64 ultima = FUltimaLeitura.load();
    // A port just opened has its first frames' time to speak.
    const qint64 desde = ultima >= 0 ? ultima : FAberta.load();
    return agora - desde < SemLeituraMs ? QStringLiteral("conectada") : QStringLiteral("sem leitura");
}

void TEstadoBalanca::DefineAviso(std::function<void()> aviso) {
    std::lock_guard<std::mutex> trava(FMutex);
    FAviso = std::move(aviso);
}

void TEstadoBalanca::Avisa() {
    if (FAviso)
        FAviso();
}
