#pragma once
// Pieces shared by the equipment simulators: escapes in texts typed on a command line, the weights
// a simulated scale sends, the frame it builds, and the pseudo-terminal pair a serial simulator can
// create for itself.

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QtCore/qtestsupport_core.h>

#include <optional>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace sim {

// "\x02", "\r", "\n", "\t", "\\" and "\e" (ESC) become their bytes; other text stays as typed.
inline QByteArray DecodificaEscapes(const QString& texto) {
    const QByteArray t = texto.toLatin1();
    QByteArray r;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] != '\\' || i + 1 >= t.size()) {
            r += t[i];
            continue;
        }
        const char c = t[++i];
        switch (c) {
        case 'r': r += '\r'; break;
        case 'n': r += '\n'; break;
        case 't': r += '\t'; break;
        case 'e': r += '\x1b'; break;
        case '\\': r += '\\'; break;
        case 'x': {
            qsizetype n = 0;
            while (n < 2 && i + 1 + n < t.size() && isxdigit(static_cast<unsigned char>(t[i + 1 + n])))
                ++n;
            if (n == 0) {
                r += "\\x";
                break;
            }
            r += char(t.mid(i + 1, n).toInt(nullptr, 16));
            i += n;
            break;
        }
        default: r += '\\'; r += c; break;
        }
    }
    return r;
}

// The weights, in grams: a list sent in a loop, or random values in a range.
class FontePesos {
  public:
    bool Configura(const QString& lista, const QString& faixa, QString& erro) {
        if (!faixa.isEmpty()) {
            const auto partes = faixa.split(QLatin1Char(':'));
            bool ok1 = false, ok2 = false;
            if (partes.size() == 2) {
                FMin = partes[0].toInt(&ok1);
                FMax = partes[1].toInt(&ok2);
            }
            if (!ok1 || !ok2 || FMin > FMax || FMin < 0) {
                erro = QStringLiteral("--aleatorio espera MIN:MAX em gramas");
                return false;
            }
            FAleatorio = true;
            return true;
        }
        for (const auto& p : lista.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int v = p.trimmed().toInt(&ok);
            if (!ok || v < 0) {
                erro = QStringLiteral("--pesos espera gramas separados por vírgula: ") + p;
                return false;
            }
            FLista << v;
        }
        if (FLista.isEmpty())
            FLista << 12345;
        return true;
    }
    int Proximo() {
        if (FAleatorio)
            return int(QRandomGenerator::global()->bounded(qint64(FMin), qint64(FMax) + 1));
        const int v = FLista[FIndice % FLista.size()];
        ++FIndice;
        return v;
    }

  private:
    QList<int> FLista;
    qsizetype FIndice = 0;
    bool FAleatorio = false;
    int FMin = 0, FMax = 0;
};

// The frame with "{peso}" replaced by the weight, zero-padded to `digitos`.
inline QByteArray MontaQuadro(const QByteArray& modelo, int peso, int digitos) {
    QByteArray r = modelo;
    r.replace("{peso}", QByteArray::number(peso).rightJustified(digitos, '0'));
    return r;
}

// A few bytes of noise: what a scale with a loose cable sends.
inline QByteArray Lixo() {
    QByteArray r;
    const int n = 3 + int(QRandomGenerator::global()->bounded(8));
    for (int i = 0; i < n; ++i)
        r += char(QRandomGenerator::global()->bounded(256));
    return r;
}

// Starts socat with DIR/COMn (the station's side) and DIR/peerN (the simulator's side) and returns
// the simulator's side once both links exist, or nothing.
inline std::optional<QString> CriaPty(QProcess& socat, const QString& ladoEstacao, QString& erro) {
    const QFileInfo info(ladoEstacao);
    QString nome = info.fileName();
    const QString peer = QDir(info.absolutePath()).filePath(QStringLiteral("peer") + nome.remove(QStringLiteral("COM"), Qt::CaseInsensitive));
    QDir().mkpath(info.absolutePath());
    socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // socat must not outlive the simulator, however the simulator ends.
    socat.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + info.absoluteFilePath(),
                                          QStringLiteral("pty,raw,echo=0,link=") + peer});
    if (!socat.waitForStarted(5000)) {
        erro = QStringLiteral("socat não iniciou: ") + socat.errorString();
        return std::nullopt;
    }
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(info.absoluteFilePath()) && QFileInfo::exists(peer); }, 5000)) {
        erro = QStringLiteral("socat não criou ") + info.absoluteFilePath();
        return std::nullopt;
    }
    return peer;
}

// SIGTERM and SIGINT end the event loop, so the simulator closes its port and its socat like on a
// normal exit instead of dying on the spot.
inline void TerminaComSinais() {
    static int fds[2] = {-1, -1};
    if (::pipe(fds) != 0)
        return;
    auto* avisador = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(avisador, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
    struct sigaction sa {};
    sa.sa_handler = [](int) {
        const char c = 1;
        [[maybe_unused]] auto n = ::write(fds[1], &c, 1);
    };
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace sim
