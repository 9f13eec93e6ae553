/*
 * Implements the recording message service and the process-wide choice of service.
 * ServicoMensagens returns the installed pointer or, failing that, a static recorder that echoes
 * to stderr. MostraMensagem runs the service directly when called on the application's thread or
 * when no application exists. Otherwise it queues the call to that thread and blocks until the
 * answer comes back.
 */
#include "ServicoMensagens.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>

TRespostaMensagem TServicoMensagensRegistro::Mostra(const TMensagem& m, const std::function<TRespostaMensagem()>&) {
    {
        QMutexLocker l(&FMutex);
        FMensagens << m;
    }
    if (FEco) {
        const QByteArray linha = (m.Titulo + QStringLiteral(": ") + m.Texto + QLatin1Char('\n')).toUtf8();
        std::fputs(linha.constData(), stderr);
        std::fflush(stderr);
    }
    return TRespostaMensagem::Ok;
}

void TServicoMensagensRegistro::Avisa(const TMensagem& m) {
    Mostra(m, {});
    // The lock is taken only after Mostra returns, because Mostra locks FMutex itself and a QMutex
    // is not recursive.
    QMutexLocker l(&FMutex);
    FAvisos << m.Texto;
}

QStringList TServicoMensagensRegistro::Avisos() const {
    QMutexLocker l(&FMutex);
    return FAvisos;
}

QList<TMensagem> TServicoMensagensRegistro::Mensagens() const {
    QMutexLocker l(&FMutex);
    return FMensagens;
}

QStringList TServicoMensagensRegistro::Textos() const {
    QMutexLocker l(&FMutex);
    QStringList r;
    for (const TMensagem& m : FMensagens)
        r << m.Texto;
    return r;
}

void TServicoMensagensRegistro::Limpa() {
    QMutexLocker l(&FMutex);
    FMensagens.clear();
    FAvisos.clear();
}

namespace {
TServicoMensagensRegistro& padrao() {
    static TServicoMensagensRegistro r(true);
    return r;
}
IServicoMensagens* instalado = nullptr;
} // namespace

IServicoMensagens& ServicoMensagens() { return instalado ? *instalado : padrao(); }

void DefineServicoMensagens(IServicoMensagens* servico) { instalado = servico; }

TRespostaMensagem MostraMensagem(const TMensagem& m, const std::function<TRespostaMensagem()>& exibe) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return ServicoMensagens().Mostra(m, exibe);
    TRespostaMensagem r = TRespostaMensagem::Ok;
    // The call blocks until the lambda has run on the application thread, which is why m, exibe
    // and r can be captured by reference.
    QMetaObject::invokeMethod(
        app, [&] { r = ServicoMensagens().Mostra(m, exibe); }, Qt::BlockingQueuedConnection);
    return r;
}

void AvisaMensagem(const TMensagem& m) { ServicoMensagens().Avisa(m); }

void MostraAdvertencia(const QString& texto, const QString& titulo) {
    TMensagem m;
    m.Tipo = TTipoMensagem::Advertencia;
    m.Titulo = titulo.isEmpty() ? QStringLiteral(".:: Advertência ::.") : titulo;
    m.Texto = texto;
    MostraMensagem(m);
}
