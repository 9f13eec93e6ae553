#pragma once
// The messages a line simulator sends: a script (a file, one message per line, or the messages on
// the command line), which ends or starts over (--repete), or an endless sequence for the demo, generated from a product,
// a first pre-label id, pieces and weights, with an error word every N messages. The options are
// the same for every line simulator, so they are declared and read here.

#include "MensagensLinha.h"
#include "Simulacao.h"

#include <QCommandLineParser>

#include <optional>

namespace linha {

// Leitura: a controller's reading string, with the weight. Aplipack: its message. Serial: a serial
// reader's barcode, without a weight (the station's own scale weighs the box).
enum class Formato { Leitura, Aplipack, Serial };

struct Gerador {
    Controlador controlador = Controlador::Torfresma;
    Formato formato = Formato::Leitura;
    qint64 produto = 123456;
    qint64 preEtiqueta = 1;
    int pecas = 1;
    int erroCada = 0; // every N-th message is an error word (0 = never)
    // What is sent in turn as the error: empty = the controller's error words.
    QList<QByteArray> erros;
    // Aplipack: text before the pre-label number in the alphanumeric id (the plant's ids are "AP40001").
    QByteArray prefixoAlfa;
    sim::FontePesos pesos;
};

class SequenciaMensagens {
  public:
    static SequenciaMensagens Roteiro(QList<QByteArray> mensagens, bool repete = false);
    static SequenciaMensagens Continua(Gerador gerador);

    // The next message, or nothing when the script is over (an endless sequence never ends).
    std::optional<QByteArray> Proxima();
    bool Continuo() const { return FGerador.has_value() || FRepete; }

  private:
    QList<QByteArray> FRoteiro;
    qsizetype FIndice = 0;
    bool FRepete = false;
    std::optional<Gerador> FGerador;
    qint64 FGeradas = 0;
};

// --roteiro, --continuo and the generator's options; the messages of a script may also be the
// positional arguments.
void AdicionaOpcoesSequencia(QCommandLineParser& p);
std::optional<SequenciaMensagens> SequenciaDosArgumentos(const QCommandLineParser& p, Controlador c,
                                                         Formato f, QString& erro);

// For a simulator without weights or scripts (the serial reader): --continuo, --produto,
// --pre-etiqueta, --pecas and --erro-cada, the last one described by `erroCada`.
void AdicionaOpcoesGerador(QCommandLineParser& p, const QString& erroCada);
// The generator the options ask for (the weights only for a format that carries them); nothing, with
// `erro` set, when a value is not valid.
std::optional<Gerador> GeradorDosArgumentos(const QCommandLineParser& p, Controlador c, Formato f,
                                            QString& erro);

} // namespace linha
