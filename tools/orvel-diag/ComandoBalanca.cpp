// orvel-diag balanca: runs the station's scale parser over frames and prints, per frame,
// "Peso PesoEstavel StringProcessada" (weight in its shortest form with the decimal comma, flags 0/1).
//
// The parser's settings come from a station's row (--db, --estacao, --empresa, --item), as the
// station itself copies them, and then from options named after the parser's properties, which win.
// The frames come from standard input, one per line, or from a live serial port (--porta), framed
// by the station row's start and stop characters.

#include "ComPort.h"
#include "Database.h"
#include "FormatoModulo.h"
#include "Rotinas.h"
#include "Subcomandos.h"
#include "U_RotinaBalanca.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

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

// Where the frames come from and where the settings are read.
struct Origem {
    QString conninfo, estacao, porta;
    int empresa = 1;
    int item = 0;
    int quadros = 0;      // live port: stop after this many frames (0 = no limit)
    double segundos = 10; // live port: stop after this long
};

// Takes the source options out of the argument list; what is left are parser properties.
bool separaOrigem(QStringList& argumentos, Origem& o, QTextStream& erro) {
    QStringList resto;
    for (const QString& a : argumentos) {
        const qsizetype igual = a.indexOf(QLatin1Char('='));
        const QString nome = igual < 0 ? a : a.left(igual);
        const QString valor = a.mid(igual + 1);
        bool ok = true;
        if (nome == QLatin1String("--db"))
            o.conninfo = valor;
        else if (nome == QLatin1String("--estacao"))
            o.estacao = valor;
        else if (nome == QLatin1String("--porta"))
            o.porta = valor;
        else if (nome == QLatin1String("--empresa"))
            o.empresa = valor.toInt(&ok);
        else if (nome == QLatin1String("--item"))
            o.item = valor.toInt(&ok);
        else if (nome == QLatin1String("--quadros"))
            o.quadros = valor.toInt(&ok);
        else if (nome == QLatin1String("--segundos"))
            o.segundos = valor.toDouble(&ok);
        else {
            resto << a;
            continue;
        }
        if (igual < 0 || !ok || valor.isEmpty()) {
            erro << "orvel-diag balanca: valor inválido para " << nome << " (use " << nome << "=VALOR)\n";
            return false;
        }
    }
    if (!o.conninfo.isEmpty() && o.estacao.isEmpty()) {
        erro << "orvel-diag balanca: --db pede também --estacao=NOME\n";
        return false;
    }
    argumentos = resto;
    return true;
}

// The station row, read on a connection of the tool's own named as the module names its own.
std::optional<TParametrizacaoPeriferico> parametrosDaEstacao(const Origem& o, QTextStream& erro) {
    try {
        TDatabase banco(QStringLiteral("Data_Base"));
        banco.SetParams({QStringLiteral("SERVER NAME=") + o.conninfo});
        Databases::Registra(&banco);
        TParametrizacaoPeriferico p = CarregaParametrizacaoPeriferico(o.empresa, o.estacao, o.item);
        Databases::Remove(&banco);
        if (!p.Parametrizado) {
            erro << "orvel-diag balanca: estação " << o.estacao << " da empresa " << o.empresa
                 << " não está parametrizada\n";
            return std::nullopt;
        }
        return p;
    } catch (const Exception& e) {
        erro << "orvel-diag balanca: " << e.Message() << '\n';
        return std::nullopt;
    }
}

QString caracter(int codigo) { return codigo > 0 ? QString(QChar(codigo)) : QString(); }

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

// Frames of a live port, cut by the station row's start and stop characters (or a line end).
int lePortaAoVivo(TBalanca& balanca, const Origem& o, const TParametrizacaoPeriferico& p, Terminal& terminal) {
    TComPort porta;
    TComDataPacket pacote;
    pacote.setComPort(&porta);
    const bool comEstacao = p.Parametrizado;
    pacote.setStartString(comEstacao ? caracter(p.CaracterInicio) : QString());
    pacote.setStopString(comEstacao && p.CaracterFim > 0 ? caracter(p.CaracterFim) : QStringLiteral("\r"));
    pacote.setIncludeStrings(false);
    porta.setPort(o.porta);
    if (comEstacao) {
        porta.setBaudRate(p.BitsSegundos > 0 ? p.BitsSegundos : 9600);
        if (p.BitsDados >= 5 && p.BitsDados <= 8)
            porta.setDataBits(p.BitsDados);
        porta.setParity(p.Paridade);
        porta.setFlowControl(p.ControleFluxo);
    }
    try {
        porta.Open();
    } catch (const Exception& e) {
        terminal.erro << "orvel-diag balanca: " << e.Message() << '\n';
        return csFalha;
    }
    int lidos = 0;
    QObject::connect(&pacote, &TComDataPacket::Packet, [&](const QString& quadro) {
        // One read may carry several frames: stop exactly at the number asked for.
        if (o.quadros > 0 && lidos >= o.quadros)
            return;
        balanca.processarString(QVariant(quadro));
        terminal.saida << linhaResultado(balanca) << '\n';
        terminal.saida.flush();
        ++lidos;
    });
    QDeadlineTimer prazo(qint64(o.segundos * 1000));
    while (!prazo.hasExpired() && (o.quadros == 0 || lidos < o.quadros) && porta.Connected())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    porta.Close();
    if (o.quadros > 0 && lidos < o.quadros) {
        terminal.erro << "orvel-diag balanca: " << lidos << " de " << o.quadros << " quadros recebidos de " << o.porta
                      << '\n';
        return csFalha;
    }
    return csSucesso;
}

} // namespace

void ajudaBalanca(QTextStream& saida) {
    saida << "orvel-diag balanca [--db=CONNINFO --estacao=NOME [--empresa=N] [--item=ID]]\n"
             "                   [--porta=COMn|CAMINHO [--quadros=N] [--segundos=S]] [--Propriedade=VALOR ...]\n"
             "  Interpreta cada texto da balança e escreve \"Peso PesoEstavel StringProcessada\"\n"
             "  (peso com vírgula decimal, indicadores 0 ou 1). Os textos vêm da entrada padrão, um por\n"
             "  linha, ou da porta serial (--porta), cortados pelos caracteres de início e fim da estação\n"
             "  (sem estação: fim em CR). Com --db, o interpretador recebe a configuração da linha da\n"
             "  estação, como na estação; as opções abaixo prevalecem sobre ela.\n"
             "  Opções (propriedades do interpretador):\n";
    for (const auto& o : opcoes())
        saida << "    --" << QString::fromUtf8(o.nome).leftJustified(31) << QString::fromUtf8(o.descricao)
              << '\n';
}

int executaBalanca(const QStringList& argumentosOriginais, Terminal& terminal) {
    QStringList argumentos = argumentosOriginais;
    Origem origem;
    if (!separaOrigem(argumentos, origem, terminal.erro))
        return csUsoIncorreto;
    TBalanca balanca;
    TParametrizacaoPeriferico parametros;
    if (!origem.conninfo.isEmpty()) {
        const auto p = parametrosDaEstacao(origem, terminal.erro);
        if (!p)
            return csFalha;
        parametros = *p;
        // A routine other than generic leaves the parser unset, as on the station.
        if (parametros.TipoRotinaBalanca == QLatin1String("G"))
            CopiaConfiguracaoBalancaGenerica(balanca, parametros);
    }
    if (!aplicaOpcoes(balanca, argumentos, terminal.erro))
        return csUsoIncorreto;
    if (!origem.porta.isEmpty())
        return lePortaAoVivo(balanca, origem, parametros, terminal);
    const FonteQuadros proximo = linhasDaEntrada(terminal.entrada);
    while (const auto quadro = proximo()) {
        balanca.processarString(QVariant(*quadro));
        terminal.saida << linhaResultado(balanca) << '\n';
    }
    terminal.saida.flush();
    return csSucesso;
}
