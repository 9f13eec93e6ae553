#include "U_RotinaBalanca.h"

#include "FormatoModulo.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// Scales end their frames with CR/LF (sometimes in the middle of what a splitter handed over);
// positions are counted without them.
QString semQuebras(const QString& s) {
    if (!s.contains(QLatin1Char('\r')) && !s.contains(QLatin1Char('\n')))
        return s;
    QString t = s;
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    return t;
}

// `tamanho` characters from the 1-based `posicao`, fewer at the end of the text. A position below 1
// reads from the first character; a negative length or a position past the end gives empty text.
QStringView trecho(QStringView t, int posicao, int tamanho) {
    if (posicao < 1)
        posicao = 1;
    if (tamanho <= 0 || posicao > t.size())
        return QStringView();
    return t.mid(posicao - 1, tamanho);
}

void removePrimeiro(QString& s, QChar c) {
    const qsizetype i = s.indexOf(c);
    if (i >= 0)
        s.remove(i, 1);
}

bool digitoAscii(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A scale field is digits with blanks around them and at most one comma and one point (the
// scale's own separators, which the implied decimals make meaningless). The first comma and the
// first point are dropped; what is left may hold digits, blanks and one more point - anything else
// (a sign, a letter, a second comma) makes the field unusable - and must then convert as a number
// in the module's format, which refuses a blank between digits and the remaining point.
// One pass without intermediate copies: the parser runs for every frame a scale sends.
bool converteCampo(QStringView campo, double& valor) {
    QString w;
    w.reserve(campo.size());
    bool virgula = false, ponto = false, segundoPonto = false;
    for (QChar c : campo) {
        if (c == QLatin1Char(',') && !virgula) {
            virgula = true;
            continue;
        }
        if (c == QLatin1Char('.') && !ponto) {
            ponto = true;
            continue;
        }
        if (c == QLatin1Char('.') && !segundoPonto)
            segundoPonto = true;
        else if (!digitoAscii(c) && c != QLatin1Char(' '))
            return false;
        w += c;
    }
    return TryStrToFloat(w, valor);
}

// The bracketed format allows one pair of brackets, one point and a U only as the first character.
bool protocolo2Aceitavel(QString t) {
    removePrimeiro(t, QLatin1Char('['));
    removePrimeiro(t, QLatin1Char(']'));
    if (t.contains(QLatin1Char('[')) || t.contains(QLatin1Char(']')))
        return false;
    removePrimeiro(t, QLatin1Char('.'));
    if (t.contains(QLatin1Char('.')))
        return false;
    if (t.indexOf(QLatin1Char('U')) > 0)
        return false;
    removePrimeiro(t, QLatin1Char('U'));
    return !t.contains(QLatin1Char('U'));
}

// Whether a minus sign stands before the field that starts at the 1-based `posicao`, right before
// it or separated from it only by blanks (scales pad the digits after their sign).
bool sinalAntesDoCampo(QStringView t, int posicao) {
    for (qsizetype i = std::min<qsizetype>(posicao - 1, t.size()) - 1; i >= 0; --i) {
        if (t.at(i) == QLatin1Char('-'))
            return true;
        if (t.at(i) != QLatin1Char(' '))
            return false;
    }
    return false;
}

// Repeat counters stop at the top instead of wrapping: a scale that shows the same weight for
// years must not suddenly lose its stability.
void contaRepeticao(std::int32_t& contador, bool repetiu) {
    if (!repetiu)
        contador = 0;
    else if (contador < std::numeric_limits<std::int32_t>::max())
        ++contador;
}

} // namespace

QStringView TBalanca::lerCaracterEstabilizacao(QStringView t) const {
    if (FPosicaoCaracterEstabilizacao < 1 || FPosicaoCaracterEstabilizacao > t.size())
        return QStringView();
    return t.mid(FPosicaoCaracterEstabilizacao - 1, 1);
}

double TBalanca::divisorCasasDecimais() const {
    return std::pow(10.0, FCasasDecimaisPeso);
}

double TBalanca::extrairPeso(QStringView t, bool* lido) const {
    double valor = 0;
    if (lido)
        *lido = false;
    if (!converteCampo(trecho(t, FPosicaoInicioPeso, FTamanhoPeso), valor))
        return FPesoAnterior;
    // The field holds only the digits; a scale that weighs below zero puts its sign in front of it.
    // Read without that sign, -21.000 would come out as a positive 21.000: such a text is no weight.
    if (sinalAntesDoCampo(t, FPosicaoInicioPeso))
        return FPesoAnterior;
    // An absurd number of decimals would give infinity or NaN; that is no weight either.
    const double peso = valor / divisorCasasDecimais();
    if (!std::isfinite(peso))
        return FPesoAnterior;
    if (lido)
        *lido = true;
    return peso;
}

double TBalanca::extrairSequenciaPesagem(QStringView t) {
    const int inicio = FPosicaoInicioIndicadorPesagem < 1 ? 1 : FPosicaoInicioIndicadorPesagem;
    // The indicator ends with the first blank after its start; the weight field follows that blank.
    const qsizetype branco = inicio <= t.size() ? t.indexOf(QLatin1Char(' '), inicio - 1) : -1;
    FTamanhoIndicadorPesagem = static_cast<std::int16_t>(branco < 0 ? 0 : branco - (inicio - 1) + 1);
    FPosicaoInicioPeso = static_cast<std::int16_t>(inicio + FTamanhoIndicadorPesagem);
    double valor = 0;
    if (!converteCampo(trecho(t, inicio, FTamanhoIndicadorPesagem), valor))
        return vSeqPesagemAnterior;
    return valor;
}

double TBalanca::extrairPesoProtocolo2(QStringView texto, bool* lido) {
    if (lido)
        *lido = false;
    QString t = texto.toString();
    removePrimeiro(t, QLatin1Char('['));
    removePrimeiro(t, QLatin1Char(']'));
    t.replace(QLatin1Char('.'), FormatoModulo().DecimalSeparator);
    // Empty brackets have no first character: not stable, and the conversion below fails.
    const QChar primeiro = t.isEmpty() ? QChar() : t.front();
    FPesoEstavel = digitoAscii(primeiro) || primeiro == QLatin1Char('-');
    if (primeiro == QLatin1Char('U'))
        t.remove(0, 1);
    double r = 0;
    if (!TryStrToFloat(t, r))
        return FPesoAnterior;
    contaRepeticao(QuantidadeVezesPesoVerificado, r == FPesoAnterior);
    if (FUtilizaEstabilizacaoBalanca == 0 && QuantidadeVezesPesoVerificado < FQuantidadeVerificacoesPeso)
        FPesoEstavel = false;
    if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0)
        FPesoEstavel = false;
    FPesoAnterior = FPeso;
    if (lido)
        *lido = true;
    return r;
}

// Mirrors the stability rules of processarString: the bracketed format decides before the others
// (and ignores UtilizaProtocoloPrt1), the sequence indicator and UtilizaProtocoloPrt1 make every
// reading stable, and the remaining rules need their settings to ever give a stable reading.
bool TBalanca::IndicaEstabilidade() const {
    if (FProtocoloCapturaPeso == 2)
        return !(FUtilizaEstabilizacaoBalanca == 0 && FQuantidadeVerificacoesPeso == 0);
    if (FUtilizaProtocoloPrt1 || FFormaEnvioPeso == 1)
        return false;
    if (FUtilizaEstabilizacaoBalanca == 1)
        return FPosicaoCaracterEstabilizacao >= 1 && !FCaracterPesoEstavel.isEmpty();
    if (FUtilizaEstabilizacaoBalanca == 0)
        return FQuantidadeVerificacoesPeso > 0;
    return false;
}

// An unusable text: the previous weight and stability stay visible.
void TBalanca::rejeitar() {
    FPeso = FPesoAnterior;
    FPesoEstavel = FPesoEstavelAnterior;
}

void TBalanca::processarString(const QVariant& stringBalanca) {
    FStringProcessada = false;
    FPesoLido = false;
    QString s = stringBalanca.toString();

    if (FTamanhoBuffer > 0) {
        if (s.size() < FTamanhoBuffer) {
            rejeitar();
            return;
        }
        s.truncate(FTamanhoBuffer);
    }
    // Positions count without carriage returns and line feeds; every step below works on t.
    const QString t = semQuebras(s);

    if (FFormaEnvioPeso == 1) {
        const double sequencia = extrairSequenciaPesagem(t);
        if (sequencia != vSeqPesagemAnterior) {
            // A new weighing: the scale starts from an empty platform.
            FPesoAnterior = FPeso;
            FPesoEstavel = true;
            FPeso = 0;
            QuantidadeVezesPesoVerificado = 0;
            FStringProcessada = true;
            FPesoLido = true;
            vSeqPesagemAnterior = sequencia;
            return;
        }
    }

    if (FProtocoloCapturaPeso == 2) {
        if (!protocolo2Aceitavel(t)) {
            rejeitar();
            return;
        }
        FStringProcessada = true;
    }

    try {
        if (FProtocoloCapturaPeso == 2) {
            bool lido = false;
            FPeso = extrairPesoProtocolo2(t, &lido);
            // This format is only believed when the same weight arrives three times in a row.
            contaRepeticao(QuantidadeChecagemPeso, FPeso == FPesoAnteriorChecagem);
            FPesoAnteriorChecagem = FPeso;
            if (QuantidadeChecagemPeso >= 2) {
                FStringProcessada = true;
                FPesoLido = lido;
            } else {
                FPeso = FPesoAnterior;
                FPesoEstavelAnterior = FPesoEstavel;
                FStringProcessada = false;
            }
            return;
        }

        bool lido = false;
        FPeso = extrairPeso(t, &lido);
        contaRepeticao(QuantidadeVezesPesoVerificado, FPeso == FPesoAnterior);
        if (FFormaEnvioPeso == 1)
            FPesoEstavel = true;
        else if (FUtilizaEstabilizacaoBalanca == 1 && lerCaracterEstabilizacao(t) == FCaracterPesoEstavel)
            FPesoEstavel = true;
        else if (FUtilizaEstabilizacaoBalanca == 0 &&
                 QuantidadeVezesPesoVerificado >= FQuantidadeVerificacoesPeso)
            FPesoEstavel = true;
        else
            FPesoEstavel = false;
        if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0)
            FPesoEstavel = false;
        if (FUtilizaProtocoloPrt1)
            FPesoEstavel = true;
        FPesoAnterior = FPeso;
        FPesoEstavelAnterior = FPesoEstavel;
        FStringProcessada = true;
        FPesoLido = lido;
    } catch (const std::exception&) {
        FPesoLido = false;
        rejeitar();
    }
}

std::optional<QString> TBalanca::geraStringLeitura(const QString& str) {
    try {
        const qsizetype n = FTamanhoBuffer > 0 ? FTamanhoBuffer : 25;
        FStringSerial += str;
        if (FStringSerial.size() < n)
            return std::nullopt;

        QString resultado;
        qsizetype inicio = -1;
        for (qsizetype i = 0; i < FStringSerial.size(); ++i)
            if (FStringSerial.at(i).unicode() == FCaracterInicioString) {
                inicio = i;
                break;
            }
        if (inicio >= 0) {
            if (FStringSerial.size() - (inicio + 1) >= n) {
                resultado = FStringSerial.mid(inicio + 1, n);
                FStringSerial.remove(0, inicio + 1 + n);
            } else {
                // The frame has begun but not finished: keep it from its start character.
                FStringSerial.remove(0, inicio);
            }
        }
        // A link that never sends the start character must not grow the accumulator without end.
        if (FStringSerial.size() > 200)
            FStringSerial = FStringSerial.right(200);
        return resultado;
    } catch (const std::exception&) {
        FStringSerial.clear();
        return QString();
    }
}
