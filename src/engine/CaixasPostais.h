#pragma once
// The mailboxes through which the station window hands equipment texts to the engine. Each holds
// one text: a new arrival replaces the previous one and nothing is queued, because the engine only
// ever cares about what the equipment said last. Writers wake a reader that waits for news, so the
// engine blocks instead of polling while the line is idle.

#include "LeituraEquipamento.h"
#include "PaginaWindows1252.h"
#include "QuadrosControlador.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <cstdint>

enum class TCaixa : int {
    ComPortLeitor,             // vRetornoComPortLeitor: last serial reader packet, trimmed
    ComPortBalanca,            // vRetornoComPortBalanca: last serial scale packet, trimmed
    ssClientBalanca,           // vRetornossClientBalanca: last TCP scale text, as received
    ssClientAutomatizacao,     // vRetornossClientAutomatizacao: last controller text (client socket), trimmed
    ssServerAutomatizacao,     // vRetornossServerAutomatizacao: last controller text (server socket), as received
    ControleValor,             // vControleValor: the last equipment text the engine consumed
};
inline constexpr int QuantidadeCaixas = 6;

// The field name of a mailbox, for logs and diagnostics.
QString NomeCaixa(TCaixa caixa);

// Blanks as the equipment sends them: every control character counts, so framing characters kept
// in a packet (STX, ETX, CR, LF) never reach the engine's comparisons; so does a NUL (U+FFFD once
// decoded) at either end, where equipment pads its texts. A NUL inside the text stays.
QString RemoveBrancos(const QString& s);

class TCaixasPostais {
public:
    TCaixasPostais() = default;
    TCaixasPostais(const TCaixasPostais&) = delete;
    TCaixasPostais& operator=(const TCaixasPostais&) = delete;

    // Replaces the mailbox's text and wakes every waiting reader.
    void Escreve(TCaixa caixa, const QString& texto);
    QString Le(TCaixa caixa) const;
    // Reads the text and leaves the mailbox empty, in one step (no arrival can slip in between).
    QString Retira(TCaixa caixa);
    void Limpa(TCaixa caixa) { Escreve(caixa, QString()); }

    // What each device's event handler stores, the same whether the device is one of the window's
    // or one the engine set up. Socket bytes are in the plant's Windows code page (a NUL shows as
    // U+FFFD); serial packets arrive decoded the same way.
    void ChegaPacoteLeitor(const QString& pacote) { Escreve(TCaixa::ComPortLeitor, RemoveBrancos(pacote)); }
    void ChegaPacoteBalanca(const QString& pacote) { Escreve(TCaixa::ComPortBalanca, RemoveBrancos(pacote)); }
    void ChegaTextoBalancaTcp(const QByteArray& bytes) { Escreve(TCaixa::ssClientBalanca, TextoWindows1252(bytes)); }
    void ChegaTextoAplipack(const QByteArray& bytes) {
        Escreve(TCaixa::ssClientAutomatizacao, RemoveBrancos(TextoWindows1252(bytes)));
    }
    void ChegaTextoControlador(const QByteArray& bytes) {
        Escreve(TCaixa::ssServerAutomatizacao, TextoWindows1252(bytes));
    }
    // A text the controller's connection cut out of its bytes (TQuadrosControlador); one that was
    // cut ends with MarcaCorte.
    void ChegaQuadroControlador(const TQuadrosControlador::TTexto& texto) {
        Escreve(TCaixa::ssServerAutomatizacao,
                TextoWindows1252(texto.bytes) + (texto.cortado ? MarcaCorte : QString()));
    }

    // Counts every write. A reader remembers the value it has seen and waits for it to move.
    std::uint64_t Geracao() const;

    // Blocks until a mailbox is written after `geracaoVista`, the deadline passes or `parar`
    // becomes true (checked whenever the reader wakes; whoever sets it calls Acorda). True when a
    // write happened; false on deadline or stop.
    bool AguardaAlteracao(std::uint64_t geracaoVista, QDeadlineTimer prazo,
                          const std::atomic<bool>* parar = nullptr) const;

    // Wakes every waiting reader without writing; used after setting a stop flag.
    void Acorda();

private:
    // Guards FTextos and FGeracao. The UI thread's device handlers write, the engine thread reads;
    // the condition is only ever waited on with this lock held, so a write (or Acorda) between a
    // reader's check and its wait cannot be lost.
    mutable QMutex FMutex;
    mutable QWaitCondition FAlterado;
    std::array<QString, QuantidadeCaixas> FTextos;
    std::uint64_t FGeracao = 0;
};
