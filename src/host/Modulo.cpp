#include "Modulo.h"

#include "Aplicacao.h"
#include "DataModule_Library.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "ModeloEventos.h"
#include "ServicoMensagens.h"
#include "U_Erro.h"
#include "ServicoMensagensGui.h"
#include "ThreadLeitura.h"
#include "U_GeraEtiquetaProducao.h"
#include "U_ORVEL.h"
#include "U_ProducaoAutomatizada.h"

#include <QApplication>
#include <QLoggingCategory>
#include <cmath>
#include <cstdio>
#include <memory>

Q_LOGGING_CATEGORY(lcHost, "orvel.host", QtInfoMsg)

namespace Modulo {
std::function<TDateTime()> RelogioLocal = [] { return Now(); };

namespace {
// Interactive dialogs when there is a screen; a recorder that writes to standard error otherwise.
std::unique_ptr<IServicoMensagens> servico;
// Receives calls queued onto the user-interface thread for the module.
std::unique_ptr<QObject> janelaAplicacao;
} // namespace

bool SemTela() {
    return qEnvironmentVariableIsSet("ORVEL_SEM_TELA") ||
           QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

bool RelogiosCompativeis(TDateTime servidor, TDateTime local) {
    // The server's clock comes rounded to the second (its dates carry no fraction): the
    // workstation's is rounded the same way, so that two clocks exactly three hours apart compare
    // as exactly three hours whatever the milliseconds of the moment.
    const auto segundos = [](TDateTime d) { return std::llround(d * 86400.0); };
    return std::llabs(segundos(servidor) - segundos(local)) <= 3LL * 3600;
}

void Carrega() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Exception(QStringLiteral("O módulo precisa do objeto de aplicação do programa hospedeiro"));
    if (SemTela())
        servico = std::make_unique<TServicoMensagensRegistro>(true);
    else
        servico = std::make_unique<TServicoMensagensGui>();
    DefineServicoMensagens(servico.get());
    F_Erro = new TF_Erro();
    DataModule_Library = new TDataModule_Library();
    FormatoModulo().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    DefineFabricaMotor(&TThreadLeitura::Cria);
    qCInfo(lcHost) << "module loaded";
}

void DBSync(pg_conn* handle) {
    if (!janelaAplicacao) {
        janelaAplicacao = std::make_unique<QObject>();
        janelaAplicacao->setObjectName(QStringLiteral("AplicacaoModulo"));
    }
    Application::SetOnException([](QObject* sender, const Exception& e) {
        if (F_Erro)
            F_Erro->Translate(sender, e);
    });
    if (!DataModule_Library)
        throw Exception(QStringLiteral("O módulo não foi carregado"));
    TDatabase& db = DataModule_Library->Database1;
    db.CloseDataSets();
    db.Close();
    db.SetHandle(handle);
    const QString parametros = LeParametrosSessao();
    // The parameter list cannot change while a handle is held.
    db.SetHandle(nullptr);
    db.SetParamsText(parametros);
    db.SetHandle(handle);
    const int idioma = StrToIntDef(db.ParamValue(QStringLiteral("LANGUAGE")), 1);
    DataModule_Library->siLangDispatcher_Main.SetActiveLanguage(idioma);
    qCInfo(lcHost) << "DBSync: language" << idioma;
}

void Ex_F_ProducaoAutomatizada(bool modal) {
    auto* janela = new TF_ProducaoAutomatizada();
    F_ProducaoAutomatizada = janela;
    if (SemTela())
        // Without a screen the grid is read on standard output, one line per event as it appears;
        // flushed at once so a pipe sees each event when it happens.
        janela->MainTable->SaidaLinhasNovas = [](const QString& linha) {
            const QByteArray bytes = linha.toUtf8();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
    std::unique_ptr<TF_ProducaoAutomatizada> dono(janela); // until it is shown modelessly
    // The server read its clock at some moment between these two readings of the workstation's;
    // the clocks agree when the server's time is within three hours of either.
    const TDateTime antes = RelogioLocal();
    const TDateTime servidor = DataServidor();
    const TDateTime depois = RelogioLocal();
    if (modal) {
        if (!RelogiosCompativeis(servidor, antes) && !RelogiosCompativeis(servidor, depois)) {
            qCInfo(lcHost) << "station refused: server clock" << DateTimeToStr(servidor) << "local clock"
                           << DateTimeToStr(depois);
            MostraAdvertencia(QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
            return;
        }
        janela->exec();
        return;
    }
    janela->setAttribute(Qt::WA_DeleteOnClose);
    janela->show();
    dono.release();
}

void LibExit() {
    // The host unloads the library after this: no engine thread may still run its code.
    TThreadLeitura::TerminaTodos(10000);
    // Label jobs an engine left running (a box's label outlives a stopped station by moments).
    TGeraEtiquetaTesteira::TerminaTodos(10000);
    Application::SetOnException({});
    if (TF_Erro* erro = F_Erro) {
        F_Erro = nullptr;
        delete erro;
    }
    if (TDataModule_Library* dm = DataModule_Library) {
        DataModule_Library = nullptr;
        delete dm;
    }
    janelaAplicacao.reset();
    DefineServicoMensagens(nullptr);
    servico.reset();
    // Calls queued for the module (by engines that ended, by deleteLater) carry the module's code:
    // they must run now, while the library is still loaded, not when the host's application ends.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    qCInfo(lcHost) << "LibExit";
}
} // namespace Modulo
