#include "ComandosZpl.h"

#include <cctype>
#include <cmath>

namespace {

bool QuebraDeLinha(char c) {
    return c == '\r' || c == '\n';
}

char Maiuscula(char c) {
    return char(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

QList<QByteArray> TComandoZpl::Parametros(int maximo) const {
    QList<QByteArray> r;
    qsizetype inicio = 0;
    while (true) {
        if (maximo > 0 && r.size() == maximo - 1) {
            r << dados.mid(inicio);
            break;
        }
        const qsizetype p = dados.indexOf(delimitador, inicio);
        if (p < 0) {
            r << dados.mid(inicio);
            break;
        }
        r << dados.mid(inicio, p - inicio);
        inicio = p + 1;
    }
    return r;
}

QList<TComandoZpl> LeComandosZpl(const QByteArray& zpl) {
    QList<TComandoZpl> comandos;
    LeComandosZpl(zpl, [&](TComandoZpl& c) {
        comandos << std::move(c);
        return true;
    });
    return comandos;
}

void LeComandosZpl(const QByteArray& zpl, const std::function<bool(TComandoZpl&)>& recebe) {
    char circunflexo = '^', til = '~', delimitador = ',';
    const qsizetype n = zpl.size();
    qsizetype i = 0;
    // Bytes before the first prefix (and after the last label) are not commands.
    while (i < n && zpl[i] != circunflexo && zpl[i] != til)
        ++i;
    while (i < n) {
        TComandoZpl c;
        c.posicao = i;
        c.prefixo = zpl[i] == circunflexo ? '^' : '~';
        ++i;
        // The name: line breaks between the prefix and the name's letters are dropped as well.
        auto proximo = [&]() -> int {
            while (i < n && QuebraDeLinha(zpl[i]))
                ++i;
            return i < n ? static_cast<unsigned char>(zpl[i++]) : -1;
        };
        const int a = proximo();
        if (a < 0)
            break;
        c.nome += Maiuscula(char(a));
        if (c.nome != "A") {
            const int b = proximo();
            if (b >= 0)
                c.nome += Maiuscula(char(b));
        } else if (i < n && zpl[i] == '@') {
            c.nome += '@';
            ++i;
        }

        // Prefix and delimiter changes take the byte right after the name.
        const QByteArray& nome = c.nome;
        if (nome == "CC" || nome == "CT" || nome == "CD") {
            while (i < n && QuebraDeLinha(zpl[i]))
                ++i;
            if (i < n) {
                const char novo = zpl[i++];
                c.dados = QByteArray(1, novo);
                if (nome == "CC")
                    circunflexo = novo;
                else if (nome == "CT")
                    til = novo;
                else
                    delimitador = novo;
            }
        }

        // Either prefix ends the data, field data included: a printer acts on a control command
        // wherever it comes (a tilde is printed through ^FH or a changed prefix, as on a printer).
        const qsizetype inicio = i;
        while (i < n && zpl[i] != circunflexo && zpl[i] != til)
            ++i;
        for (qsizetype k = inicio; k < i; ++k)
            if (!QuebraDeLinha(zpl[k]))
                c.dados += zpl[k];
        c.delimitador = delimitador;
        if (!recebe(c))
            return;
    }
}

int ParametroInteiroZpl(const QList<QByteArray>& p, int i, int padrao) {
    if (i < 0 || i >= p.size())
        return padrao;
    bool ok = false;
    const QByteArray t = p[i].trimmed();
    // Printers take the leading number of a parameter ("40.5" is 40).
    qsizetype fim = 0;
    if (fim < t.size() && (t[fim] == '-' || t[fim] == '+'))
        ++fim;
    while (fim < t.size() && std::isdigit(static_cast<unsigned char>(t[fim])))
        ++fim;
    // Far beyond any label: kept inside int without overflow, however many digits came.
    constexpr long long limite = 1000000000;
    const QByteArray numero = t.left(fim);
    const qsizetype digitos = numero.size() - (numero.startsWith('-') || numero.startsWith('+'));
    if (digitos > 10)
        return numero.startsWith('-') ? -int(limite) : int(limite);
    const long long v = numero.toLongLong(&ok);
    if (!ok)
        return padrao;
    return int(v > limite ? limite : v < -limite ? -limite : v);
}

double ParametroRealZpl(const QList<QByteArray>& p, int i, double padrao) {
    if (i < 0 || i >= p.size())
        return padrao;
    bool ok = false;
    const double v = p[i].trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : padrao;
}

char ParametroLetraZpl(const QList<QByteArray>& p, int i, char padrao) {
    if (i < 0 || i >= p.size())
        return padrao;
    const QByteArray t = p[i].trimmed();
    return t.isEmpty() ? padrao : Maiuscula(t[0]);
}
