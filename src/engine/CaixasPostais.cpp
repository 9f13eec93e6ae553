/*
 * Keeps one text per equipment mailbox under a single mutex, plus a write counter that waiting
 * readers compare against. Each write replaces a slot, bumps the counter and wakes every waiter.
 * Retira empties a slot in one locked step, and RemoveBrancos trims equipment blanks from both
 * ends.
 */
#include "CaixasPostais.h"

#include <QMutexLocker>

QString NomeCaixa(TCaixa caixa) {
    switch (caixa) {
    case TCaixa::ComPortLeitor: return QStringLiteral("vRetornoComPortLeitor");
    case TCaixa::ComPortBalanca: return QStringLiteral("vRetornoComPortBalanca");
    case TCaixa::ssClientBalanca: return QStringLiteral("vRetornossClientBalanca");
    case TCaixa::ssClientAutomatizacao: return QStringLiteral("vRetornossClientAutomatizacao");
    case TCaixa::ssServerAutomatizacao: return QStringLiteral("vRetornossServerAutomatizacao");
    case TCaixa::ControleValor: return QStringLiteral("vControleValor");
    }
    return QString();
}

void TCaixasPostais::Escreve(TCaixa caixa, const QString& texto) {
    QMutexLocker trava(&FMutex);
    // The enumerators run 0 to 5 and index the six-slot array directly, so a new mailbox needs
    // both the enumeration and QuantidadeCaixas to grow.
    FTextos[static_cast<int>(caixa)] = texto;
    // Every write counts, even one repeating the current text, so a second identical packet still
    // wakes the engine.
    ++FGeracao;
    FAlterado.wakeAll();
}

QString TCaixasPostais::Le(TCaixa caixa) const {
    QMutexLocker trava(&FMutex);
    return FTextos[static_cast<int>(caixa)];
}

QString TCaixasPostais::Retira(TCaixa caixa) {
    QMutexLocker trava(&FMutex);
    QString texto;
    // Swapping leaves the slot empty without a copy; taking from an already empty slot is not a
    // change and leaves the counter alone.
    texto.swap(FTextos[static_cast<int>(caixa)]);
    if (!texto.isEmpty())
        ++FGeracao;
    return texto;
}

std::uint64_t TCaixasPostais::Geracao() const {
    QMutexLocker trava(&FMutex);
    return FGeracao;
}

bool TCaixasPostais::AguardaAlteracao(std::uint64_t geracaoVista, QDeadlineTimer prazo,
                                      const std::atomic<bool>* parar) const {
    QMutexLocker trava(&FMutex);
    // Looping handles wakes from Acorda and spurious wakes; the counter is checked first so a
    // write made before the call returns at once.
    for (;;) {
        if (FGeracao != geracaoVista)
            return true;
        if (parar && parar->load())
            return false;
        // On timeout the counter is checked once more, so a write landing as the deadline passes
        // still reports true.
        if (!FAlterado.wait(&FMutex, prazo))
            return FGeracao != geracaoVista;
    }
}

void TCaixasPostais::Acorda() {
    QMutexLocker trava(&FMutex);
    FAlterado.wakeAll();
}

QString RemoveBrancos(const QString& s) {
    // Code units up to 32 are every control character plus space; for example " \x02ABC\r\n"
    // becomes "ABC".
    const auto branco = [](QChar c) { return c.unicode() <= 32 || c == QChar::ReplacementCharacter; };
    qsizetype i = 0, f = s.size();
    while (i < f && branco(s[i]))
        ++i;
    // The f > i guard makes an all-blank text come out empty, since i has already reached f.
    while (f > i && branco(s[f - 1]))
        --f;
    return s.mid(i, f - i);
}
