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

// The weights, in grams: a list sent in a loop, or random values in a range. A scale's list
// (`balanca`) may also hold negative weights ("-21000") and weights the scale sends while the
// platform still moves, marked with an "m" ("22900m").
class FontePesos {
  public:
    bool Configura(const QString& lista, const QString& faixa, QString& erro, bool balanca = false) {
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
            QString t = p.trimmed();
            const bool movimento = balanca && t.endsWith(QLatin1Char('m'), Qt::CaseInsensitive);
            if (movimento)
                t.chop(1);
            bool ok = false;
            const int v = t.toInt(&ok);
            if (!ok || (v < 0 && !balanca)) {
                erro = balanca ? QStringLiteral("--pesos espera gramas separados por vírgula (-N negativo, Nm em movimento): ") + p
                               : QStringLiteral("--pesos espera gramas separados por vírgula: ") + p;
                return false;
            }
            FLista << v;
            FMovimento << movimento;
        }
        if (FLista.isEmpty()) {
            FLista << 12345;
            FMovimento << false;
        }
        return true;
    }
    int Proximo() {
        FUltimoEmMovimento = false;
        if (FAleatorio)
            return int(QRandomGenerator::global()->bounded(qint64(FMin), qint64(FMax) + 1));
        const qsizetype i = FIndice % FLista.size();
        ++FIndice;
        FUltimoEmMovimento = FMovimento[i];
        return FLista[i];
    }
    // Whether the weight Proximo gave last is one the scale sends in motion.
    bool UltimoEmMovimento() const { return FUltimoEmMovimento; }

  private:
    QList<int> FLista;
    QList<bool> FMovimento;
    qsizetype FIndice = 0;
    bool FAleatorio = false;
    bool FUltimoEmMovimento = false;
    int FMin = 0, FMax = 0;
};

// The frame with "{peso}" replaced by the weight's digits, zero-padded to `digitos`, and "{estab}"
// by the scale's stability character. A negative weight's minus sign takes the place of "{sinal}"
// (a blank for a weight that is not negative), or, in a frame without "{sinal}", goes right before
// the digits.
inline QByteArray MontaQuadro(const QByteArray& modelo, int peso, int digitos, char estabilidade = 'S') {
    QByteArray r = modelo;
    const QByteArray digitosPeso = QByteArray::number(qAbs(qint64(peso))).rightJustified(digitos, '0');
    if (r.contains("{sinal}")) {
        r.replace("{sinal}", peso < 0 ? "-" : " ");
        r.replace("{peso}", digitosPeso);
    } else {
        r.replace("{peso}", (peso < 0 ? QByteArray("-") : QByteArray()) + digitosPeso);
    }
    r.replace("{estab}", QByteArray(1, estabilidade));
    return r;
}

// What a simulated scale sends, with the knobs the serial and the network scale share: the frame's
// template, its weights, and whether each frame shows the platform settled or still moving.
class QuadrosBalanca {
  public:
    // Text for the program's description: what the frame template and the weight list may hold.
    static QString Ajuda() {
        return QStringLiteral(
            "No quadro, {peso} é trocado pelo peso em gramas com zeros à esquerda, {estab} pelo caractere de\n"
            "estabilidade e {sinal} pelo sinal (\"-\" num peso negativo, branco nos outros; sem {sinal} no quadro,\n"
            "o \"-\" vai logo antes dos dígitos); escapes \\xHH \\r \\n \\t \\e \\\\.\n"
            "Plataforma que não estabiliza: --pesos 22900m,21000m,20400 (dois quadros em movimento, um estável)\n"
            "ou --em-movimento; peso abaixo de zero: --pesos=-21000 (envia S-021000).\n");
    }
    static QList<QCommandLineOption> Opcoes() {
        return {
            {"quadro", "Modelo do quadro (padrão \"\\x02{estab}{sinal}{peso}\\r\").", "TEXTO",
             "\\x02{estab}{sinal}{peso}\\r"},
            {"digitos", "Dígitos do peso no quadro (padrão 6).", "N", "6"},
            {"pesos",
             "Pesos em gramas, separados por vírgula, enviados em ciclo (padrão 12345). Um peso negativo sai com\n"
             "sinal; um \"m\" depois do peso (22900m) o envia em movimento.",
             "LISTA"},
            {"aleatorio", "Pesos aleatórios entre MIN e MAX gramas.", "MIN:MAX"},
            {"em-movimento", "Todo quadro sai em movimento: a plataforma nunca estabiliza."},
            {"caracter-estavel", "Caractere de {estab} num peso estável (padrão S).", "C", "S"},
            {"caracter-movimento", "Caractere de {estab} num peso em movimento (padrão M).", "C", "M"},
        };
    }
    bool Configura(const QCommandLineParser& p, QString& erro) {
        if (!FPesos.Configura(p.value("pesos"), p.value("aleatorio"), erro, true))
            return false;
        const QByteArray estavel = DecodificaEscapes(p.value("caracter-estavel")),
                         movimento = DecodificaEscapes(p.value("caracter-movimento"));
        if (estavel.size() != 1 || movimento.size() != 1) {
            erro = QStringLiteral("--caracter-estavel e --caracter-movimento esperam um caractere");
            return false;
        }
        FEstavel = estavel[0];
        FMovimento = movimento[0];
        FModelo = DecodificaEscapes(p.value("quadro"));
        FDigitos = p.value("digitos").toInt();
        FSempreEmMovimento = p.isSet("em-movimento");
        return true;
    }
    QByteArray Proximo() {
        const int peso = FPesos.Proximo();
        const bool emMovimento = FSempreEmMovimento || FPesos.UltimoEmMovimento();
        return MontaQuadro(FModelo, peso, FDigitos, emMovimento ? FMovimento : FEstavel);
    }

  private:
    FontePesos FPesos;
    QByteArray FModelo;
    int FDigitos = 6;
    bool FSempreEmMovimento = false;
    char FEstavel = 'S', FMovimento = 'M';
};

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
