// The module's only visible symbols. Nothing thrown inside crosses into the host: a failure is
// shown to the operator the way every other failure of the module is.

#include "Aplicacao.h"
#include "Modulo.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHost)

#define ORVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
template <class F> void Fronteira(const char* nome, F&& f) {
    try {
        f();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        qCWarning(lcHost) << nome << "failed:" << e.Message();
        Application::HandleException(nullptr, e);
    } catch (const std::exception& e) {
        qCWarning(lcHost) << nome << "failed:" << e.what();
        Application::HandleException(nullptr, Exception(QString::fromUtf8(e.what())));
    } catch (...) {
        qCWarning(lcHost) << nome << "failed";
        Application::HandleException(nullptr, Exception(QStringLiteral("Erro desconhecido")));
    }
}

// The load sequence runs when the host loads the library. The order in which the units' globals are
// initialised is not fixed, so everything it touches is created on first use.
struct CargaDoModulo {
    CargaDoModulo() { Fronteira("load", [] { Modulo::Carrega(); }); }
} carga;
} // namespace

ORVEL_EXPORT void DBSync(void*, void* handle, void*) {
    Fronteira("DBSync", [handle] { Modulo::DBSync(static_cast<pg_conn*>(handle)); });
}

ORVEL_EXPORT void Ex_F_ProducaoAutomatizada(void*, bool modal) {
    Fronteira("Ex_F_ProducaoAutomatizada", [modal] { Modulo::Ex_F_ProducaoAutomatizada(modal); });
}

ORVEL_EXPORT void LibExit() {
    Fronteira("LibExit", [] { Modulo::LibExit(); });
}
