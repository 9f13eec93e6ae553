/*
 * Rewrites a statement in one left-to-right pass. Literals, quoted identifiers, comments and
 * dollar-quoted bodies are copied whole, so a colon inside them is never taken for a parameter.
 * Each :name outside them becomes $n, where n is the position of the upper-cased name in the list
 * of names in order of first use.
 */
#include "ParametrosNomeados.h"

namespace {
bool CaracterDeNome(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }
} // namespace

TComandoPosicional ConverteParametrosNomeados(const QString& comando) {
    TComandoPosicional r;
    QString& out = r.Texto;
    out.reserve(comando.size() + 8);
    const int n = int(comando.size());
    int i = 0;
    // Appends the text from i up to fim and moves i there; every branch advances either through
    // this or by setting i itself.
    auto copiaAte = [&](int fim) {
        out += comando.mid(i, fim - i);
        i = fim;
    };
    while (i < n) {
        const QChar c = comando[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text or identifier; a doubled quote stands for itself.
            int j = i + 1;
            while (j < n) {
                if (comando[j] == c) {
                    // 'it''s' stays one literal because the doubled quote is skipped as a pair; an
                    // unclosed quote runs to the end of the text.
                    if (j + 1 < n && comando[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            copiaAte(qMin(j, n));
        } else if (c == QLatin1Char('-') && i + 1 < n && comando[i + 1] == QLatin1Char('-')) {
            // Copies up to the newline but not including it; the next pass copies the newline as
            // an ordinary character.
            int j = int(comando.indexOf(QLatin1Char('\n'), i));
            copiaAte(j < 0 ? n : j);
        } else if (c == QLatin1Char('/') && i + 1 < n && comando[i + 1] == QLatin1Char('*')) {
            int profundidade = 1;
            int j = i + 2;
            while (j < n && profundidade > 0) {
                if (comando[j] == QLatin1Char('/') && j + 1 < n && comando[j + 1] == QLatin1Char('*')) {
                    ++profundidade;
                    j += 2;
                } else if (comando[j] == QLatin1Char('*') && j + 1 < n && comando[j + 1] == QLatin1Char('/')) {
                    --profundidade;
                    j += 2;
                } else {
                    ++j;
                }
            }
            copiaAte(j);
        } else if (c == QLatin1Char('$') && (i == 0 || !CaracterDeNome(comando[i - 1]))) {
            // Dollar quote $tag$ ... $tag$ (a bare $n is left as it is).
            int j = i + 1;
            // A tag must start with a letter or underscore. For $1 the scan stops at once, only
            // the $ is copied, and the digit follows as plain text. $$ gives an empty tag.
            while (j < n && (comando[j].isLetter() || comando[j] == QLatin1Char('_') || (j > i + 1 && comando[j].isDigit())))
                ++j;
            if (j < n && comando[j] == QLatin1Char('$')) {
                const QString marca = comando.mid(i, j - i + 1);
                const int fim = int(comando.indexOf(marca, j + 1));
                copiaAte(fim < 0 ? n : fim + int(marca.size()));
            } else {
                copiaAte(i + 1);
            }
        } else if (c == QLatin1Char(':')) {
            // x::int and v := 1 keep both characters, so the second one never starts a name.
            if (i + 1 < n && (comando[i + 1] == QLatin1Char(':') || comando[i + 1] == QLatin1Char('='))) {
                copiaAte(i + 2);
                continue;
            }
            int j = i + 1;
            while (j < n && CaracterDeNome(comando[j]))
                ++j;
            if (j == i + 1) {
                copiaAte(i + 1);
                continue;
            }
            const QString nome = comando.mid(i + 1, j - i - 1).toUpper();
            // Reusing the first position makes :id and :ID both $1.
            int pos = int(r.Parametros.indexOf(nome));
            if (pos < 0) {
                r.Parametros << nome;
                pos = int(r.Parametros.size()) - 1;
            }
            out += QLatin1Char('$') + QString::number(pos + 1);
            i = j;
        } else {
            copiaAte(i + 1);
        }
    }
    return r;
}
