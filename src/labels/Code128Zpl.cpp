/*
 * Turns a barcode field's data into Code 128 symbol values. The result also carries the
 * interpretation line (legenda), warnings (aviso) and, for GS1 data, a bracketed element text
 * (gs1). CodificaCode128Zpl dispatches on the mode. U builds a fixed 20-digit GS1 string, D parses
 * GS1 identifiers, and A picks subsets automatically; any other mode follows the subsets and
 * invocation codes written in the data. Explicito walks the data byte by byte. The automatic modes
 * first reduce the data to units (Unidades) and then choose subsets in Automatico. LargurasCode128
 * turns the values into bar and space widths, adding the check character and the stop.
 */
#include "Code128Zpl.h"

#include "Gs1Zpl.h"

#include <QStringList>

#include <algorithm>

namespace {

// Start codes, function characters and subset changes, as symbol values.
constexpr int kInicioA = 103, kInicioB = 104, kInicioC = 105, kParada = 106;
constexpr int kFnc3 = 96, kFnc2 = 97, kShift = 98, kCodigoC = 99, kCodigoB = 100, kCodigoA = 101, kFnc1 = 102;

// The symbology's patterns: widths of bar, space, bar, space, bar and space for the values 0 to 105,
// and the stop's seven elements.
constexpr const char* kPadroes[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213",  "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122",  "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221",  "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313",  "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321",  "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121",  "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421",  "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114",  "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212",  "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311",  "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

enum class TConjunto { A, B, C };

bool Digito(int c) {
    return c >= '0' && c <= '9';
}

// The value an invocation code (the character after ">") stands for; -1 for none.
int ValorInvocacao(char k) {
    // '<' and '0' give value 30, which is '>' in subset B (30 + 32 = 62). '=' gives 94 ('~'), and
    // '1' gives 95 (byte 127).
    switch (k) {
    case '<':
    case '0':
        return 30;
    case '=':
        return 94;
    case '1':
        return 95;
    case '2':
        return kFnc3;
    case '3':
        return kFnc2;
    case '4':
        return kShift;
    case '5':
        return kCodigoC;
    case '6':
        return kCodigoB;
    case '7':
        return kCodigoA;
    case '8':
        return kFnc1;
    default:
        return -1;
    }
}

// What a data value prints in the interpretation line of its subset (control and function
// characters print nothing).
void Escreve(TConjunto conjunto, int valor, QString& legenda) {
    // Subset C prints the value as two digits, e.g. 7 as "07". In A and B a value maps to byte
    // value + 32, so 33 prints 'A'. A's control characters (64 to 95) and every function value
    // print nothing.
    if (conjunto == TConjunto::C) {
        if (valor < 100)
            legenda += QString::number(valor).rightJustified(2, QLatin1Char('0'));
    } else if (valor < (conjunto == TConjunto::A ? 64 : 95)) {
        legenda += QLatin1Char(char(valor + 32));
    }
}

QString Ignorados(int ignorados, int fora) {
    QStringList r;
    if (ignorados > 0)
        r << QStringLiteral("%1 caractere(s) dos dados ignorado(s), como a impressora faz (par de dígitos "
                            "incompleto ou inválido, código de início no meio dos dados)")
                 .arg(ignorados);
    if (fora > 0)
        r << QStringLiteral("%1 byte(s) fora do Code 128 não codificado(s)").arg(fora);
    return r.join(QStringLiteral("; "));
}

// ---- Mode N: the subsets the data asks for ---------------------------------------------------

TCode128Zpl Explicito(const QByteArray& d) {
    // The data may open with >9, >: or >; to choose the start subset A, B or C; without one, the
    // start is B.
    TCode128Zpl r;
    const qsizetype n = d.size();
    TConjunto conjunto = TConjunto::B;
    qsizetype i = 0;
    if (n >= 2 && d[0] == '>' && (d[1] == '9' || d[1] == ':' || d[1] == ';')) {
        conjunto = d[1] == '9' ? TConjunto::A : d[1] == ':' ? TConjunto::B : TConjunto::C;
        i = 2;
    }
    r.valores << (conjunto == TConjunto::A ? kInicioA : conjunto == TConjunto::B ? kInicioB : kInicioC);
    // The data as text, cut at FNC1, for the GS1 check of a symbol that starts with FNC1.
    QList<QByteArray> trechos{QByteArray()};
    bool shift = false;
    int ignorados = 0, fora = 0;
    // A SHIFT covers exactly one emitted value: the text is written in the other of A and B, and
    // the flag is cleared.
    auto emite = [&](int valor) {
        r.valores << valor;
        const TConjunto efetivo = !shift ? conjunto : conjunto == TConjunto::A ? TConjunto::B : TConjunto::A;
        shift = false;
        const qsizetype antes = r.legenda.size();
        Escreve(efetivo, valor, r.legenda);
        trechos.last() += r.legenda.mid(antes).toLatin1();
    };

    while (i < n) {
        const char c = d[i];
        if (c == '>' && i + 1 < n) {
            const char k = d[i + 1];
            const int v = ValorInvocacao(k);
            // The start code and its selector character are both counted as ignored.
            if (k == '9' || k == ':' || k == ';') {
                // A start code is only a start code at the beginning.
                ignorados += 2;
                i += 2;
            } else if (v < 0) {
                // Not an invocation: ">" is text in subset B, not a digit in A and C.
                if (conjunto == TConjunto::B)
                    emite(30);
                else
                    ++ignorados;
                ++i;
            } else if (conjunto == TConjunto::C && v < kCodigoB) {
                ignorados += 2; // subset C has only CODE B, CODE A and FNC1
                i += 2;
            } else {
                i += 2;
                // Function and subset values go straight into the symbol and print nothing. SHIFT
                // sets the flag and skips the reset below, so it still applies to the next value.
                if (v >= kFnc3) {
                    r.valores << v;
                    if (v == kFnc1)
                        trechos << QByteArray();
                    if (v == kShift) {
                        shift = true;
                        continue;
                    }
                    shift = false;
                    if (v == kCodigoC)
                        conjunto = TConjunto::C;
                    else if (v == kCodigoB && conjunto != TConjunto::B)
                        conjunto = TConjunto::B;
                    else if (v == kCodigoA && conjunto != TConjunto::A)
                        conjunto = TConjunto::A;
                } else {
                    emite(v);
                }
            }
            continue;
        }
        // A printable byte from 32 to 127 becomes value b - 32, e.g. 'A' (65) becomes 33. Other
        // bytes are counted as outside Code 128.
        if (conjunto == TConjunto::B && !shift) {
            const int b = static_cast<unsigned char>(c);
            ++i;
            if (b >= 32 && b <= 127)
                emite(b - 32);
            else
                ++fora;
            continue;
        }
        // Control bytes map to b + 64, e.g. carriage return (13) becomes 77, and bytes 32 to 95
        // map to b - 32.
        if (conjunto == TConjunto::B) {
            // SHIFT: one character of subset A, written as text.
            const int b = static_cast<unsigned char>(c);
            ++i;
            if (b < 96)
                emite(b < 32 ? b + 64 : b - 32);
            else
                ++fora;
            continue;
        }
        // Subsets A and C: pairs of digits, each pair one value.
        if (!Digito(c)) {
            ++ignorados;
            ++i;
            continue;
        }
        if (i + 1 >= n || (d[i + 1] == '>' && i + 2 < n)) {
            ++ignorados; // a digit without its pair, at the end or before an invocation code
            ++i;
            continue;
        }
        if (!Digito(d[i + 1])) {
            ignorados += 2;
            i += 2;
            continue;
        }
        // "42" becomes the single value 42.
        const int v = (c - '0') * 10 + (d[i + 1] - '0');
        i += 2;
        if (conjunto == TConjunto::C) {
            emite(v);
            continue;
        }
        // In subset A a pair may also be one of A's function characters.
        if (shift || v < kFnc3) {
            emite(v);
        } else {
            r.valores << v;
            if (v == kShift)
                shift = true;
            else if (v == kCodigoC)
                conjunto = TConjunto::C;
        }
    }
    r.aviso = Ignorados(ignorados, fora);
    // The GS1 check runs only when the value right after the start is FNC1. The piece before that
    // FNC1 is empty and is dropped.
    if (r.valores.size() > 1 && r.valores[1] == kFnc1) {
        trechos.removeFirst();
        r.gs1 = Gs1ComColchetes(trechos);
        if (r.gs1.isEmpty() && !r.Vazio()) {
            const QString aviso = QStringLiteral("dados GS1 sem identificadores de aplicação válidos");
            r.aviso = r.aviso.isEmpty() ? aviso : r.aviso + QStringLiteral("; ") + aviso;
        }
    }
    return r;
}

// ---- Modes A, D and U: subsets chosen by the symbology's rules ----------------------------------

// Text units: a byte from 0 to 127, or a function character.
constexpr int kUnidadeFnc1 = -1, kUnidadeFnc2 = -2, kUnidadeFnc3 = -3;

bool Controle(int u) {
    return u >= 0 && u < 32;
}
// Bytes from 96 up, which only subset B holds.
bool Minuscula(int u) {
    return u >= 96;
}

qsizetype DigitosSeguidos(const QList<int>& u, qsizetype i) {
    qsizetype k = i;
    while (k < u.size() && Digito(u[k]))
        ++k;
    return k - i;
}

// The first character from `i` on that only one of subsets A and B has: A for a control
// character, B for a lower-case one, C (none) when neither comes.
TConjunto Decide(const QList<int>& u, qsizetype i) {
    for (; i < u.size(); ++i) {
        if (Controle(u[i]))
            return TConjunto::A;
        if (Minuscula(u[i]))
            return TConjunto::B;
    }
    return TConjunto::C;
}

// B unless a control character comes before any lower-case one.
TConjunto AouB(const QList<int>& u, qsizetype i) {
    return Decide(u, i) == TConjunto::A ? TConjunto::A : TConjunto::B;
}

int ValorNoConjunto(int unidade, TConjunto conjunto) {
    if (unidade == kUnidadeFnc1)
        return kFnc1;
    if (unidade == kUnidadeFnc2)
        return kFnc2;
    if (unidade == kUnidadeFnc3)
        return kFnc3;
    // Function units map to the same value in every subset. A control byte in A becomes unit + 64,
    // e.g. 13 becomes 77; any other byte becomes unit - 32.
    return conjunto == TConjunto::A && unidade < 32 ? unidade + 64 : unidade - 32;
}

// Leading FNC1 units are skipped only to choose the start subset; the loop still emits them. Start
// in C when four or more digits lead, or when the whole data is exactly two digits. For "12345"
// the symbol is START C, 12, 34, CODE B, '5'.
QList<int> Automatico(const QList<int>& u) {
    QList<int> valores;
    qsizetype p = 0;
    while (p < u.size() && u[p] == kUnidadeFnc1)
        ++p;
    const qsizetype inicio = DigitosSeguidos(u, p);
    TConjunto conjunto = inicio >= 4 || (inicio == 2 && p + 2 == u.size()) ? TConjunto::C : AouB(u, p);
    valores << (conjunto == TConjunto::A ? kInicioA : conjunto == TConjunto::B ? kInicioB : kInicioC);
    qsizetype i = 0;
    while (i < u.size()) {
        const int x = u[i];
        if (conjunto == TConjunto::C) {
            if (x == kUnidadeFnc1) {
                valores << kFnc1;
                ++i;
            } else if (DigitosSeguidos(u, i) >= 2) {
                valores << (x - '0') * 10 + (u[i + 1] - '0');
                i += 2;
            } else {
                conjunto = AouB(u, i);
                valores << (conjunto == TConjunto::A ? kCodigoA : kCodigoB);
            }
            continue;
        }
        // Four or more digits go in subset C; an odd run leaves its first digit where it is.
        const qsizetype digitos = DigitosSeguidos(u, i);
        // Example: "A12345" starts in B and emits 'A'. The digit run of 5 is odd, so '1' stays in
        // B, and the remaining run of 4 gives CODE C, 23, 45.
        if (digitos >= 4 && digitos % 2 == 0) {
            valores << kCodigoC;
            conjunto = TConjunto::C;
            continue;
        }
        // Function units fit either subset. A takes everything but lower-case characters, and B
        // everything but control characters.
        if (x < 0 || (conjunto == TConjunto::A ? !Minuscula(x) : !Controle(x))) {
            valores << ValorNoConjunto(x, conjunto);
            ++i;
            continue;
        }
        // A character of the other subset: SHIFT when the next one of its kind comes after one of
        // this subset's own, else a change of subset.
        const TConjunto outro = conjunto == TConjunto::A ? TConjunto::B : TConjunto::A;
        // In B, for "a\nb", the 'b' after the newline belongs to B, so the newline is sent as
        // SHIFT, 77. When no deciding character follows, Decide returns C and the subset changes.
        if (Decide(u, i + 1) == conjunto) {
            valores << kShift << ValorNoConjunto(x, outro);
            ++i;
        } else {
            valores << (outro == TConjunto::A ? kCodigoA : kCodigoB);
            conjunto = outro;
        }
    }
    return valores;
}

// The field data as text for the automatic modes. The printer picks the subsets: start and subset
// codes are dropped.
QList<int> Unidades(const QByteArray& d, int& fora) {
    QList<int> u;
    for (qsizetype i = 0; i < d.size(); ++i) {
        const int b = static_cast<unsigned char>(d[i]);
        if (b == '>' && i + 1 < d.size()) {
            const char k = d[i + 1];
            const int v = ValorInvocacao(k);
            if (v >= 0 || k == '9' || k == ':' || k == ';') {
                ++i;
                if (v == 30 || v == 94 || v == 95)
                    u << v + 32;
                else if (v == kFnc1)
                    u << kUnidadeFnc1;
                else if (v == kFnc2)
                    u << kUnidadeFnc2;
                else if (v == kFnc3)
                    u << kUnidadeFnc3;
                continue;
            }
        }
        if (b < 128)
            u << b;
        else
            ++fora;
    }
    return u;
}

void AdicionaTexto(QList<int>& u, const QByteArray& t) {
    for (char c : t)
        u << static_cast<unsigned char>(c);
}

// Mode D: FNC1, then the element string the identifiers make.
TCode128Zpl Gs1(const QByteArray& d) {
    TCode128Zpl r;
    int fora = 0;
    const QList<int> u = Unidades(d, fora);
    QList<TElementoGs1> elementos;
    bool ok = false;
    if (u.contains('(')) {
        // (AI)data(AI)data...: the interpretation line is the data as written, check digits added.
        ok = true;
        qsizetype i = 0;
        // Leading spaces and FNC1 units are skipped before the first '('.
        while (i < u.size() && (u[i] == ' ' || u[i] == kUnidadeFnc1))
            ++i;
        while (ok && i < u.size()) {
            QByteArray ai;
            if (u[i] != '(') {
                ok = false;
                break;
            }
            r.legenda += QLatin1Char('(');
            // Spaces are left out of the identifier. A function unit becomes byte 0, which then
            // fails the digit check.
            for (++i; i < u.size() && u[i] != ')'; ++i) {
                if (u[i] >= 32)
                    r.legenda += QLatin1Char(char(u[i]));
                if (u[i] != ' ')
                    ai += char(u[i] < 0 ? 0 : u[i]);
            }
            const bool aiValido = ai.size() >= 2 && ai.size() <= 4 &&
                                  std::all_of(ai.begin(), ai.end(), [](char c) { return Digito(c); });
            if (i >= u.size() || !aiValido) {
                ok = false;
                break;
            }
            r.legenda += QLatin1Char(')');
            QByteArray dados;
            qsizetype fimTexto = r.legenda.size();
            // The data runs up to the next '(' with spaces removed. fimTexto marks where the last
            // data character was written, so a check digit lands right after it and before any
            // trailing spaces.
            for (++i; i < u.size() && u[i] != '('; ++i) {
                if (u[i] >= 32 && u[i] < 127)
                    r.legenda += QLatin1Char(char(u[i]));
                if (u[i] != ' ' && u[i] >= 0) {
                    dados += char(u[i]);
                    fimTexto = r.legenda.size();
                }
            }
            const int comVerificador = TamanhoComVerificadorGs1(ai);
            // When the identifier has a positive length with check digit and the data is one
            // all-digit character short of it, the computed check digit is appended to both the
            // data and the line.
            if (comVerificador > 0 && dados.size() == comVerificador - 1 &&
                std::all_of(dados.begin(), dados.end(), [](char c) { return Digito(c); })) {
                const char verificador = DigitoVerificadorGs1(dados);
                dados += verificador;
                r.legenda.insert(fimTexto, QLatin1Char(verificador));
            }
            elementos << TElementoGs1{ai, dados};
        }
    } else {
        // Spaces and other function units are dropped. When the data starts with FNC1, the empty
        // first piece is removed.
        QList<QByteArray> trechos{QByteArray()};
        for (int x : u) {
            if (x == kUnidadeFnc1)
                trechos << QByteArray();
            else if (x != ' ' && x >= 0)
                trechos.last() += char(x);
        }
        if (trechos.first().isEmpty())
            trechos.removeFirst();
        elementos = ElementosGs1(trechos, true, ok);
        for (const TElementoGs1& e : elementos)
            r.legenda += QLatin1Char('(') + QString::fromLatin1(e.ai) + QLatin1Char(')') +
                         QString::fromLatin1(e.dados);
    }

    // The encoded text begins with FNC1. An FNC1 separates an element from the next one only when
    // TamanhoFixoAiGs1 returns a negative value for the first two digits of its identifier.
    QList<int> texto{kUnidadeFnc1};
    if (ok && !elementos.isEmpty()) {
        for (qsizetype k = 0; k < elementos.size(); ++k) {
            const TElementoGs1& e = elementos[k];
            AdicionaTexto(texto, e.ai + e.dados);
            if (k + 1 < elementos.size() && TamanhoFixoAiGs1(e.ai.left(2).toInt()) < 0)
                texto << kUnidadeFnc1;
        }
        r.gs1 = ElementosGs1ComColchetes(elementos);
    } else {
        // Not split into identifiers: encoded as written, without parentheses and spaces.
        r.legenda.clear();
        for (int x : u) {
            if (x == '(' || x == ')' || x == ' ' || x == kUnidadeFnc1)
                continue;
            texto << x;
            if (x >= 32 && x < 127)
                r.legenda += QLatin1Char(char(x));
        }
        if (texto.size() > 1)
            r.aviso = QStringLiteral("dados GS1 sem identificadores de aplicação válidos");
    }
    // With nothing after the leading FNC1, no values are produced.
    if (texto.size() > 1)
        r.valores = Automatico(texto);
    const QString resto = Ignorados(0, fora);
    if (!resto.isEmpty())
        r.aviso = r.aviso.isEmpty() ? resto : r.aviso + QStringLiteral("; ") + resto;
    return r;
}

} // namespace

// Mode U keeps the first 19 digits of the data and pads them with '0' to 19. It then appends the
// check digit computed from the third digit on, giving 20 digits that are shown as "(first
// two)rest". Every mode other than U, D and A is handled as explicit.
TCode128Zpl CodificaCode128Zpl(const QByteArray& dados, char modo) {
    if (modo == 'U') {
        QByteArray d;
        for (char c : dados)
            if (Digito(c) && d.size() < 19)
                d += c;
        d += QByteArray(19 - d.size(), '0');
        d += DigitoVerificadorGs1(d.mid(2));
        TCode128Zpl r;
        QList<int> texto{kUnidadeFnc1};
        AdicionaTexto(texto, d);
        r.valores = Automatico(texto);
        r.legenda = QLatin1Char('(') + QString::fromLatin1(d.left(2)) + QLatin1Char(')') +
                    QString::fromLatin1(d.mid(2));
        r.gs1 = Gs1ComColchetes(QList<QByteArray>{d});
        return r;
    }
    if (modo == 'D')
        return Gs1(dados);
    if (modo != 'A')
        return Explicito(dados);
    TCode128Zpl r;
    int fora = 0;
    const QList<int> texto = Unidades(dados, fora);
    // Empty data leaves the value list empty.
    if (!texto.isEmpty())
        r.valores = Automatico(texto);
    for (int x : texto)
        if (x >= 32 && x < 127)
            r.legenda += QLatin1Char(char(x));
    r.aviso = Ignorados(0, fora);
    return r;
}

// The check value is the start value plus each value times its position, modulo 103. For START B
// (104) and 'A' (33): 104 + 1 × 33 = 137, and 137 mod 103 = 34. Each value adds six widths and the
// stop adds seven, which is what the reserve counts.
QList<int> LargurasCode128(const QList<int>& valores) {
    QList<int> r;
    if (valores.isEmpty())
        return r;
    int soma = valores[0];
    for (qsizetype i = 1; i < valores.size(); ++i)
        soma += int(i % 103) * valores[i] % 103;
    auto adiciona = [&](int valor) {
        for (const char* p = kPadroes[valor]; *p; ++p)
            r << *p - '0';
    };
    r.reserve(6 * (valores.size() + 1) + 7);
    for (int v : valores)
        adiciona(v);
    adiciona(soma % 103);
    adiciona(kParada);
    return r;
}
