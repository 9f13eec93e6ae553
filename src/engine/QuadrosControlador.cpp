#include "QuadrosControlador.h"

namespace {

// Product, pre-label id, flags and separator: the part of a reading before its weight.
constexpr qsizetype TamanhoCabeca = 25;
// The longest reading looked for inside a flood: its head and a weight of up to 38 characters.
constexpr qsizetype MaximoLeitura = 64;

bool Digito(char c) { return c >= '0' && c <= '9'; }

// Whether `c` may stand at position `i` (from 0) of a reading: digits for the product and the
// pre-label id, printable characters for the flags and the separator, then the weight and its "g".
bool CabeNaLeitura(qsizetype i, char c) {
    if (i < 19)
        return Digito(c);
    if (i < TamanhoCabeca)
        return quint8(c) >= 0x20 && quint8(c) < 0x7F;
    return Digito(c) || c == ',' || c == '.' || c == 'g';
}

// A whole reading: its form, and its first "g" from position 26 at its end.
bool LeituraInteira(QByteArrayView t) {
    if (t.size() <= TamanhoCabeca || t.back() != 'g')
        return false;
    for (qsizetype i = 0; i + 1 < t.size(); ++i)
        if (!CabeNaLeitura(i, t[i]) || (i >= TamanhoCabeca && t[i] == 'g'))
            return false;
    return true;
}

// The longest reading that ends where `cauda` ends. Digits dropped just before a reading do not hide
// it: they break the form at the separator and a later start is taken.
std::optional<QByteArray> LeituraNoFim(QByteArrayView cauda) {
    for (qsizetype i = 0; i + TamanhoCabeca < cauda.size(); ++i)
        if (LeituraInteira(cauda.sliced(i)))
            return cauda.sliced(i).toByteArray();
    return std::nullopt;
}

} // namespace

TQuadrosControlador::TQuadrosControlador(QList<QByteArray> palavrasErro) : FPalavras(std::move(palavrasErro)) {}

void TQuadrosControlador::Reinicia() {
    FTexto.clear();
    FFormaLeitura = true;
}

bool TQuadrosControlador::ComecoDeMensagem() const {
    if (FFormaLeitura)
        return true; // a reading without its "g" yet
    for (const QByteArray& p : FPalavras)
        if (p.size() > FTexto.size() && p.startsWith(FTexto))
            return true;
    return false;
}

QList<TQuadrosControlador::TTexto> TQuadrosControlador::Recebe(QByteArrayView bytes) {
    QList<TTexto> textos;
    for (const char c : bytes) {
        if (!FDescartando) {
            if (FTexto.isEmpty() && quint8(c) <= 0x20)
                continue;
            if (FTexto.size() < MaximoBytesTexto) {
                FFormaLeitura = FFormaLeitura && CabeNaLeitura(FTexto.size(), c);
                FTexto.append(c);
                if (FFormaLeitura && c == 'g' && FTexto.size() > TamanhoCabeca) {
                    textos.append(TTexto{FTexto});
                    Reinicia();
                }
                continue;
            }
            textos.append(TTexto{FTexto, true});
            // A reading may already have begun inside the part that was kept.
            FCauda = FTexto.right(MaximoLeitura);
            Reinicia();
            FDescartando = true;
        }
        FCauda.append(c);
        if (FCauda.size() > MaximoLeitura)
            FCauda.remove(0, FCauda.size() - MaximoLeitura);
        if (c == 'g') {
            // Handed over, and the dropping goes on: the rest of the flood is no text of its own.
            if (auto leitura = LeituraNoFim(FCauda)) {
                textos.append(TTexto{*leitura});
                FCauda.clear();
            }
        }
    }
    if (!FTexto.isEmpty() && !ComecoDeMensagem()) {
        textos.append(TTexto{FTexto});
        Reinicia();
    }
    return textos;
}

std::optional<TQuadrosControlador::TTexto> TQuadrosControlador::Silencio() {
    if (FDescartando) {
        FDescartando = false;
        FCauda.clear();
        return std::nullopt;
    }
    if (FTexto.isEmpty())
        return std::nullopt;
    TTexto t{FTexto};
    Reinicia();
    return t;
}
