/*
 * Splits GS1 stretches without brackets into identifier and data using tables keyed by the first
 * two digits. It can optionally supply a missing check digit, and it writes the result in
 * bracketed form.
 */
#include "Gs1Zpl.h"

namespace {

bool Digito(char c) {
    return c >= '0' && c <= '9';
}

bool SoDigitos(const QByteArray& t) {
    for (char c : t)
        if (!Digito(c))
            return false;
    return true;
}

} // namespace

int DigitosAiGs1(int prefixo) {
    // The ranges are tested in this order, so prefix 24 gives 3, 31 gives 4, and 26 or 38 give 0.
    if (prefixo <= 22 || prefixo == 30 || prefixo == 37 || prefixo >= 90)
        return 2;
    if ((prefixo >= 23 && prefixo <= 25) || (prefixo >= 40 && prefixo <= 42) || prefixo == 71)
        return 3;
    if ((prefixo >= 31 && prefixo <= 36) || prefixo == 39 || prefixo == 43 || prefixo == 70 ||
        prefixo == 72 || (prefixo >= 80 && prefixo <= 82))
        return 4;
    return 0;
}

int TamanhoFixoAiGs1(int prefixo) {
    if (prefixo == 0)
        return 18;
    if (prefixo >= 1 && prefixo <= 3)
        return 14;
    if (prefixo == 4)
        return 16;
    if ((prefixo >= 11 && prefixo <= 19) || (prefixo >= 31 && prefixo <= 36))
        return 6;
    if (prefixo == 20)
        return 2;
    if (prefixo == 41)
        return 13;
    return -1;
}

int TamanhoComVerificadorGs1(const QByteArray& ai) {
    if (ai == "00")
        return 18;
    if (ai == "01" || ai == "02")
        return 14;
    if (ai.size() == 3 && ai.startsWith("41") && ai[2] >= '0' && ai[2] <= '7')
        return 13;
    return 0;
}

// Same weighting as DigitoVerificadorChaveGs1: "12345" gives 15+4+9+2+3 = 33, so (10-3)%10 = 7 and
// the result is '7'.
char DigitoVerificadorGs1(const QByteArray& digitos) {
    int soma = 0;
    for (qsizetype i = 0; i < digitos.size(); ++i)
        soma += (digitos[digitos.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return char('0' + (10 - soma % 10) % 10);
}

QList<TElementoGs1> ElementosGs1(const QList<QByteArray>& trechos, bool completaVerificador, bool& ok) {
    QList<TElementoGs1> r;
    // ok stays false on every early return, and each of those returns an empty list. One bad
    // stretch therefore discards everything read before it.
    ok = false;
    for (const QByteArray& trecho : trechos) {
        qsizetype i = 0;
        while (i < trecho.size()) {
            if (i + 2 > trecho.size() || !Digito(trecho[i]) || !Digito(trecho[i + 1]))
                return {};
            const int prefixo = trecho.mid(i, 2).toInt();
            const int digitos = DigitosAiGs1(prefixo);
            // An identifier with no byte after it, at the end of a stretch, fails here.
            if (digitos == 0 || i + digitos >= trecho.size())
                return {};
            const QByteArray ai = trecho.mid(i, digitos);
            if (!SoDigitos(ai))
                return {};
            i += digitos;
            const int fixo = TamanhoFixoAiGs1(prefixo);
            // An identifier without a fixed length takes the whole rest of the stretch, so it can
            // only be the stretch's last element.
            qsizetype tamanho = fixo < 0 ? trecho.size() - i : fixo;
            QByteArray dados = trecho.mid(i, tamanho);
            // A fixed field cut short is completed only when completion was asked for, the
            // identifier's check-digit length equals this fixed length, and exactly one digit is
            // missing. For example, "01" followed by the 13 digits "0950110153000" becomes data
            // "09501101530003". tamanho is then the stretch's remainder, so i lands on its end.
            if (i + tamanho > trecho.size()) {
                const QByteArray resto = trecho.mid(i);
                if (!completaVerificador || TamanhoComVerificadorGs1(ai) != fixo ||
                    resto.size() != fixo - 1 || !SoDigitos(resto))
                    return {};
                dados = resto + DigitoVerificadorGs1(resto);
                tamanho = resto.size();
            }
            r << TElementoGs1{ai, dados};
            i += tamanho;
        }
    }
    ok = true;
    return r;
}

QByteArray ElementosGs1ComColchetes(const QList<TElementoGs1>& elementos) {
    QByteArray r;
    for (const TElementoGs1& e : elementos)
        r += '[' + e.ai + ']' + e.dados;
    return r;
}

QByteArray Gs1ComColchetes(const QList<QByteArray>& trechos) {
    bool ok = false;
    // No check digit is supplied here: any short fixed field makes the result empty.
    const QList<TElementoGs1> elementos = ElementosGs1(trechos, false, ok);
    return ok ? ElementosGs1ComColchetes(elementos) : QByteArray();
}
