/*
 * Turns the command-line options into a message sequence and hands out its messages one at a time.
 * A script walks its list by index and, when asked to repeat, starts over after the last message.
 * A generated sequence counts its messages, sends an error word at every erroCada-th place, and
 * otherwise builds a reading, an Aplipack message or a serial barcode. It builds them from the
 * product, a pre-label id that grows by one, the pieces and the weights. SequenciaDosArgumentos
 * and GeradorDosArgumentos read the values by the option names that AdicionaOpcoesSequencia and
 * AdicionaOpcoesGerador declare.
 */
#include "SequenciaMensagens.h"

#include <QFile>

namespace linha {

SequenciaMensagens SequenciaMensagens::Roteiro(QList<QByteArray> mensagens, bool repete) {
    SequenciaMensagens s;
    s.FRoteiro = std::move(mensagens);
    // An empty script never repeats, so Proxima returns nothing at once and Continuo stays false.
    s.FRepete = repete && !s.FRoteiro.isEmpty();
    return s;
}

SequenciaMensagens SequenciaMensagens::Continua(Gerador gerador) {
    SequenciaMensagens s;
    s.FGerador = std::move(gerador);
    return s;
}

std::optional<QByteArray> SequenciaMensagens::Proxima() {
    if (!FGerador) {
        // The wrap happens on the call after the last message, not when the last message is sent.
        if (FIndice >= FRoteiro.size() && FRepete)
            FIndice = 0;
        if (FIndice >= FRoteiro.size())
            return std::nullopt;
        return FRoteiro[FIndice++];
    }
    Gerador& g = *FGerador;
    ++FGeradas;
    // With erroCada 3, messages 3, 6, 9… are errors and take the words in turn. For Torfresma,
    // FGeradas 3 gives ERRO1, 6 gives ERRO2, and 15 gives ERRO1 again.
    if (g.erroCada > 0 && FGeradas % g.erroCada == 0) {
        const auto palavras = g.erros.isEmpty() ? PalavrasErro(g.controlador) : g.erros;
        return palavras[(FGeradas / g.erroCada - 1) % palavras.size()];
    }
    // Error words return before this line, so the ids skip no number across them.
    const qint64 id = g.preEtiqueta++;
    if (g.formato == Formato::Serial)
        return MontaCodigoSerial(g.produto, id, g.pecas);
    // Serial returned above, so the weights advance only for formats that carry one.
    const int gramas = g.pesos.Proximo();
    if (g.formato == Formato::Aplipack)
        return MontaMensagemAplipack(g.prefixoAlfa + QByteArray::number(id), g.produto, g.pecas, gramas);
    return MontaLeitura(g.produto, id, g.pecas, gramas);
}

namespace {

// Shared by both option sets; only the description of --erro-cada differs between simulators.
QList<QCommandLineOption> OpcoesGerador(const QString& erroCada) {
    return {
        {"continuo", "Sequência sem fim, gerada a partir das opções abaixo (para a demonstração)."},
        {"produto", "Código do produto das leituras geradas (padrão 123456).", "N", "123456"},
        {"pre-etiqueta", "Primeira pré-etiqueta das leituras geradas; cresce de 1 em 1 (padrão 1).", "N",
         "1"},
        {"pecas", "Peças de cada leitura gerada (padrão 1).", "N", "1"},
        {"erro-cada", erroCada, "N", "0"},
    };
}

} // namespace

void AdicionaOpcoesSequencia(QCommandLineParser& p) {
    p.addOptions({
        {"roteiro",
         "Arquivo com as mensagens do roteiro, uma por linha (linhas vazias e iniciadas por # são "
         "ignoradas; escapes \\r \\n \\t \\e \\\\ \\xHH). As mensagens também podem vir como argumentos.",
         "ARQUIVO"},
        {"repete", "Recomeça o roteiro depois da última mensagem, sem fim."},
    });
    p.addOptions(OpcoesGerador(QStringLiteral(
        "Na sequência gerada, a cada N mensagens envia uma palavra de erro do equipamento (0 = nunca).")));
    p.addOptions({
        {"pesos", "Pesos em gramas, separados por vírgula, usados em ciclo (padrão 12345).", "LISTA"},
        {"aleatorio", "Pesos aleatórios entre MIN e MAX gramas.", "MIN:MAX"},
        {"prefixo-alfa",
         "Aplipack, na sequência gerada: texto antes do número da pré-etiqueta no id alfanumérico "
         "(AP: AP40001).",
         "TEXTO"},
    });
    p.addPositionalArgument(QStringLiteral("mensagens"), QStringLiteral("Mensagens do roteiro, em ordem."),
                            QStringLiteral("[MENSAGEM...]"));
}

void AdicionaOpcoesGerador(QCommandLineParser& p, const QString& erroCada) {
    p.addOptions(OpcoesGerador(erroCada));
}

std::optional<Gerador> GeradorDosArgumentos(const QCommandLineParser& p, Controlador c, Formato f,
                                            QString& erro) {
    Gerador g;
    g.controlador = c;
    g.formato = f;
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
    g.produto = p.value("produto").toLongLong(&ok1);
    g.preEtiqueta = p.value("pre-etiqueta").toLongLong(&ok2);
    g.pecas = p.value("pecas").toInt(&ok3);
    g.erroCada = p.value("erro-cada").toInt(&ok4);
    // A text that is not a number fails the conversion, and a negative number is refused as well.
    if (!ok1 || !ok2 || !ok3 || !ok4 || g.produto < 0 || g.preEtiqueta < 0 || g.pecas < 0 || g.erroCada < 0) {
        erro = QStringLiteral("--produto, --pre-etiqueta, --pecas e --erro-cada esperam números inteiros");
        return std::nullopt;
    }
    // The serial reader declares neither weights nor an id prefix.
    if (f == Formato::Serial)
        return g;
    // Called without the scale flag, so a negative weight or an "m" marker is an error here.
    if (!g.pesos.Configura(p.value("pesos"), p.value("aleatorio"), erro))
        return std::nullopt;
    if (p.isSet("prefixo-alfa") && f != Formato::Aplipack) {
        erro = QStringLiteral("--prefixo-alfa é só das mensagens Aplipack");
        return std::nullopt;
    }
    g.prefixoAlfa = p.value("prefixo-alfa").toLatin1();
    return g;
}

std::optional<SequenciaMensagens> SequenciaDosArgumentos(const QCommandLineParser& p, Controlador c,
                                                         Formato f, QString& erro) {
    // --continuo wins: the script file and the positional messages are then ignored.
    if (p.isSet("continuo")) {
        auto g = GeradorDosArgumentos(p, c, f, erro);
        if (!g)
            return std::nullopt;
        return SequenciaMensagens::Continua(std::move(*g));
    }
    QList<QByteArray> mensagens;
    if (p.isSet("roteiro")) {
        QFile arquivo(p.value("roteiro"));
        if (!arquivo.open(QIODevice::ReadOnly)) {
            erro = QStringLiteral("não foi possível ler o roteiro ") + arquivo.fileName() +
                   QStringLiteral(": ") + arquivo.errorString();
            return std::nullopt;
        }
        mensagens = LeRoteiro(arquivo.readAll());
    }
    // The positional messages go after the file's and are decoded the same way.
    for (const QString& m : p.positionalArguments())
        mensagens << sim::DecodificaEscapes(m);
    if (mensagens.isEmpty()) {
        erro = QStringLiteral("nada a enviar: use --roteiro, mensagens como argumentos ou --continuo");
        return std::nullopt;
    }
    return SequenciaMensagens::Roteiro(std::move(mensagens), p.isSet("repete"));
}

} // namespace linha
