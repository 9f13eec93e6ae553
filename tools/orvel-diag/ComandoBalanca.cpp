// orvel-diag balanca: runs the station's scale parser over frames and prints, per frame,
// "Peso PesoEstavel StringProcessada" (weight in its shortest form with the decimal comma, flags 0/1).
//
// The parser's settings come from options named after its properties. The frames come from a
// FonteQuadros; today that is standard input, one frame per line. A live port or the settings of a
// station row are further sources and configurations of the same shape.

#include "FormatoModulo.h"
#include "Subcomandos.h"
#include "U_RotinaBalanca.h"

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Returns the next frame, or nothing when the source is exhausted.
using FonteQuadros = std::function<std::optional<QString>()>;

// One frame per line. Bytes are taken one to one as characters (Latin-1), as a scale's serial
// line delivers them, so positions count bytes. Only the line ending is removed; any other
// control character stays part of the frame.
FonteQuadros linhasDaEntrada(std::istream& entrada) {
    return [&entrada]() -> std::optional<QString> {
        std::string linha;
        if (!std::getline(entrada, linha))
            return std::nullopt;
        if (!linha.empty() && linha.back() == '\r')
            linha.pop_back();
        return QString::fromLatin1(linha.data(), qsizetype(linha.size()));
    };
}

bool inteiro16(const QString& texto, std::int16_t& valor) {
    bool ok = false;
    const int v = texto.toInt(&ok);
    if (!ok || v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        return false;
    valor = static_cast<std::int16_t>(v);
    return true;
}

struct OpcaoBalanca {
    const char* nome; // the parser property it sets
    const char* descricao;
    std::function<bool(TBalanca&, const QString&)> aplicar; // false: the value is not acceptable
};

// An int16 property of the parser.
std::function<bool(TBalanca&, const QString&)> inteiro(void (TBalanca::*definir)(std::int16_t)) {
    return [definir](TBalanca& b, const QString& texto) {
        std::int16_t v = 0;
        if (!inteiro16(texto, v))
            return false;
        (b.*definir)(v);
        return true;
    };
}

const std::vector<OpcaoBalanca>& opcoes() {
    static const std::vector<OpcaoBalanca> lista = {
        {"PosicaoCaracterEstabilizacao", "posição (a partir de 1) do caractere de estabilização",
         inteiro(&TBalanca::setPosicaoCaracterEstabilizacao)},
        {"CaracterPesoEstavel", "caractere que indica peso estável",
         [](TBalanca& b, const QString& t) {
             b.setCaracterPesoEstavel(t);
             return true;
         }},
        {"PosicaoInicioPeso", "posição (a partir de 1) do campo de peso",
         inteiro(&TBalanca::setPosicaoInicioPeso)},
        {"TamanhoPeso", "tamanho do campo de peso", inteiro(&TBalanca::setTamanhoPeso)},
        {"CasasDecimaisPeso", "casas decimais implícitas do peso", inteiro(&TBalanca::setCasasDecimaisPeso)},
        {"UtilizaEstabilizacaoBalanca", "1 = estabilidade pelo caractere; 0 = por leituras repetidas",
         inteiro(&TBalanca::setUtilizaEstabilizacaoBalanca)},
        {"QuantidadeVerificacoesPeso", "leituras repetidas iguais que tornam o peso estável",
         inteiro(&TBalanca::setQuantidadeVerificacoesPeso)},
        {"UtilizaProtocoloPrt1", "1 = todo peso lido é estável",
         [](TBalanca& b, const QString& t) {
             if (t != QLatin1String("0") && t != QLatin1String("1"))
                 return false;
             b.setUtilizaProtocoloPrt1(t == QLatin1String("1"));
             return true;
         }},
        {"ProtocoloCapturaPeso", "2 = peso entre colchetes, confirmado três vezes; outro = posições fixas",
         inteiro(&TBalanca::setProtocoloCapturaPeso)},
        {"TamanhoBuffer", "tamanho do texto; mais curto é rejeitado, mais longo é cortado (0 = livre)",
         inteiro(&TBalanca::setTamanhoBuffer)},
        {"FormaEnvioPeso", "1 = o texto traz o indicador de sequência de pesagem",
         inteiro(&TBalanca::setFormaEnvioPeso)},
        {"PosicaoInicioIndicadorPesagem", "posição (a partir de 1) do indicador de sequência de pesagem",
         inteiro(&TBalanca::setPosicaoInicioIndicadorPesagem)},
    };
    return lista;
}

// --Nome=valor for every argument; the first problem is reported and ends the run.
bool aplicaOpcoes(TBalanca& balanca, const QStringList& argumentos, QTextStream& erro) {
    for (const QString& argumento : argumentos) {
        const qsizetype igual = argumento.indexOf(QLatin1Char('='));
        const QString nome = argumento.startsWith(QLatin1String("--"))
                                 ? argumento.mid(2, igual < 0 ? -1 : igual - 2)
                                 : QString();
        const OpcaoBalanca* opcao = nullptr;
        for (const auto& o : opcoes())
            if (!nome.isEmpty() && nome == QLatin1String(o.nome))
                opcao = &o;
        if (!opcao) {
            erro << "orvel-diag balanca: opção desconhecida: " << argumento
                 << " (veja orvel-diag balanca --help)\n";
            return false;
        }
        if (igual < 0) {
            erro << "orvel-diag balanca: falta o valor de --" << nome << " (use --" << nome << "=VALOR)\n";
            return false;
        }
        const QString valor = argumento.mid(igual + 1);
        if (!opcao->aplicar(balanca, valor)) {
            erro << "orvel-diag balanca: valor inválido para --" << nome << ": " << valor << '\n';
            return false;
        }
    }
    return true;
}

QString linhaResultado(const TBalanca& b) {
    return FloatToStr(b.Peso()) + (b.PesoEstavel() ? QLatin1String(" 1") : QLatin1String(" 0")) +
           (b.StringProcessada() ? QLatin1String(" 1") : QLatin1String(" 0"));
}

} // namespace

void ajudaBalanca(QTextStream& saida) {
    saida << "orvel-diag balanca [--Propriedade=VALOR ...] < textos\n"
             "  Interpreta cada linha da entrada como um texto da balança e escreve\n"
             "  \"Peso PesoEstavel StringProcessada\" (peso com vírgula decimal, indicadores 0 ou 1).\n"
             "  Opções (propriedades do interpretador):\n";
    for (const auto& o : opcoes())
        saida << "    --" << QString::fromUtf8(o.nome).leftJustified(31) << QString::fromUtf8(o.descricao)
              << '\n';
}

int executaBalanca(const QStringList& argumentos, Terminal& terminal) {
    TBalanca balanca;
    if (!aplicaOpcoes(balanca, argumentos, terminal.erro))
        return csUsoIncorreto;
    const FonteQuadros proximo = linhasDaEntrada(terminal.entrada);
    while (const auto quadro = proximo()) {
        balanca.processarString(QVariant(*quadro));
        terminal.saida << linhaResultado(balanca) << '\n';
    }
    terminal.saida.flush();
    return csSucesso;
}
