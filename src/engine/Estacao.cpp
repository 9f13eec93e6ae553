/*
 * Keeps the engine factory behind a mutex and implements TVinculoEstacao, the forwarding station
 * the engine holds. FabricaMotor hands back a copy of the installed factory, or one that throws,
 * so a caller never receives an empty function; DefineFabricaMotor replaces the installed one.
 * Each TVinculoEstacao call takes FMutex and forwards to the window only while FAlvo is set.
 * Desliga clears FAlvo under the same mutex, so it waits for a forwarded call in progress, and
 * every later call answers with its default. The mailboxes are fetched once at construction and
 * kept, so they stay reachable after Desliga.
 */
#include "Estacao.h"

#include "Excecoes.h"

#include <QMutexLocker>

#include <atomic>

namespace {
// Function-local statics: the factory is installed while the library loads, from another unit's
// static constructor, whatever order the units' globals are initialised in.
QMutex& MutexFabrica() { // guards Fabrica()
    static QMutex m;
    return m;
}
TFabricaMotor& Fabrica() {
    static TFabricaMotor f;
    return f;
}

// Stands in while no factory is installed: every call throws, so the window stays stopped and
// shows this message.
std::shared_ptr<IMotorProducao> FabricaIndisponivel(std::shared_ptr<IEstacao>) {
    throw Exception(QStringLiteral("O motor de produção automática ainda não está disponível nesta versão."));
}
} // namespace

TFabricaMotor FabricaMotor() {
    QMutexLocker trava(&MutexFabrica());
    // The copy is taken under the lock, so the caller runs the factory without holding
    // MutexFabrica, and a later DefineFabricaMotor does not change the copy already handed out.
    return Fabrica() ? Fabrica() : TFabricaMotor(&FabricaIndisponivel);
}

void DefineFabricaMotor(TFabricaMotor fabrica) {
    QMutexLocker trava(&MutexFabrica());
    // Moving in an empty function makes FabricaMotor fall back to FabricaIndisponivel.
    Fabrica() = std::move(fabrica);
}

// With a null window, or one that gives no mailboxes, a private empty set is made, so
// CaixasPostais never returns null.
TVinculoEstacao::TVinculoEstacao(IEstacao* alvo) : FAlvo(alvo), FCaixas(alvo ? alvo->CaixasPostais() : nullptr) {
    if (!FCaixas)
        FCaixas = std::make_shared<TCaixasPostais>();
}

void TVinculoEstacao::Desliga() {
    QMutexLocker trava(&FMutex);
    FAlvo = nullptr;
}

// Runs f with FMutex held and returns f's value, or padrao once Desliga has cleared FAlvo. Void
// calls pass 0 and return 0, so this one template serves them too.
template <class R, class F> R TVinculoEstacao::Encaminha(R padrao, F&& f) {
    QMutexLocker trava(&FMutex);
    return FAlvo ? f(*FAlvo) : padrao;
}

std::shared_ptr<TCaixasPostais> TVinculoEstacao::CaixasPostais() { return FCaixas; }
TRegistro TVinculoEstacao::LinhaEmpresa() {
    return Encaminha(TRegistro(), [](IEstacao& e) { return e.LinhaEmpresa(); });
}
TRegistro TVinculoEstacao::LinhaParametros() {
    return Encaminha(TRegistro(), [](IEstacao& e) { return e.LinhaParametros(); });
}
TRegistro TVinculoEstacao::LinhaParametrosProducao() {
    return Encaminha(TRegistro(), [](IEstacao& e) { return e.LinhaParametrosProducao(); });
}
TRegistro TVinculoEstacao::LinhaProcesso() {
    return Encaminha(TRegistro(), [](IEstacao& e) { return e.LinhaProcesso(); });
}
QString TVinculoEstacao::NomeEstacaoTrabalho() {
    return Encaminha(QString(), [](IEstacao& e) { return e.NomeEstacaoTrabalho(); });
}
TRegistro TVinculoEstacao::LinhaTodasLinhas(const QString& fornecedor) {
    return Encaminha(TRegistro(), [&](IEstacao& e) { return e.LinhaTodasLinhas(fornecedor); });
}
void TVinculoEstacao::DefineStatus(const QString& texto) {
    Encaminha(0, [&](IEstacao& e) { e.DefineStatus(texto); return 0; });
}
void TVinculoEstacao::Monitoragem(const QString& FMsg) {
    Encaminha(0, [&](IEstacao& e) { e.Monitoragem(FMsg); return 0; });
}
void TVinculoEstacao::LimpaMonitoragem() {
    Encaminha(0, [](IEstacao& e) { e.LimpaMonitoragem(); return 0; });
}
void TVinculoEstacao::SolicitaAtualizacao() {
    Encaminha(0, [](IEstacao& e) { e.SolicitaAtualizacao(); return 0; });
}
void TVinculoEstacao::ControlaProcesso(std::int16_t modo) {
    Encaminha(0, [&](IEstacao& e) { e.ControlaProcesso(modo); return 0; });
}
void TVinculoEstacao::DefineErroThread(bool erro) {
    Encaminha(0, [&](IEstacao& e) { e.DefineErroThread(erro); return 0; });
}
bool TVinculoEstacao::ErroThread() {
    return Encaminha(false, [](IEstacao& e) { return e.ErroThread(); });
}
bool TVinculoEstacao::ReiniciaAutomaticamente() {
    return Encaminha(false, [](IEstacao& e) { return e.ReiniciaAutomaticamente(); });
}
void TVinculoEstacao::DefineReiniciaThread(bool reinicia) {
    Encaminha(0, [&](IEstacao& e) { e.DefineReiniciaThread(reinicia); return 0; });
}
void TVinculoEstacao::DefineCodigoSIF(std::int32_t codigo) {
    Encaminha(0, [&](IEstacao& e) { e.DefineCodigoSIF(codigo); return 0; });
}
std::int32_t TVinculoEstacao::CodigoSIF() {
    return Encaminha(std::int32_t(0), [](IEstacao& e) { return e.CodigoSIF(); });
}
std::int32_t TVinculoEstacao::CodControleConexao() {
    return Encaminha(std::int32_t(0), [](IEstacao& e) { return e.CodControleConexao(); });
}
void TVinculoEstacao::NotificaTermino(const IMotorProducao* motor) {
    Encaminha(0, [&](IEstacao& e) { e.NotificaTermino(motor); return 0; });
}

// The counter starts at 1 and is incremented atomically, so engines built on different threads
// never get the same identifier.
std::uint64_t IMotorProducao::NovoIdentificador() {
    static std::atomic<std::uint64_t> proximo{1};
    return proximo.fetch_add(1);
}
