#pragma once
// TLeituraCaixa: the first step of the box's road: waits for the line's equipment and takes one
// box's reading, the way the line's kind delivers it: the PLC's slots ("Asuan"), the controller's
// message ("Torfresma", "WR Automação", "Aplipack"), or the serial barcode reader followed by the
// box's weighing. A reading refused here leaves its code in the box's vERRO; the engine takes a
// good one down the rest of the road and a refused one down the error path.
//
// Threads and ownership: owned by its TThreadLeitura, built on the user-interface thread once the
// line's equipment is set up, and used only by the engine's worker. The mailboxes, the equipment,
// the line and the stop flag are the engine's; its one statement (the pre-label a reading names)
// runs on the worker's connection.

#include "CaixaProducao.h"

#include <QDeadlineTimer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TCaixasPostais;
class TClienteOPC;
class TJanelaPesagem;
class TLinhaProducao;
class TPerifericosEstacao;
class TQuery;

// What the reading has done so far, for tests and diagnostics: any thread may read it.
struct TContagemLeituras {
    // Cycles that began waiting for the equipment (their mailboxes already emptied): text handed
    // over after this moved is that cycle's.
    std::atomic<std::uint64_t> iniciadas{0};
    // "Asuan": reads of the identifier slot, and of the data slots of a signalled reading.
    std::atomic<std::uint64_t> consultasIdentificadorPLC{0};
    std::atomic<std::uint64_t> leiturasDadosPLC{0};
};

// The engine's equipment as the reading uses it. Only the line's kind's own is set: the PLC client
// on "Asuan" lines, the devices otherwise, the weighing on serial lines.
struct TEquipamentoLeitura {
    QString esteira;
    TCaixasPostais* caixas = nullptr;
    const std::atomic<bool>* parar = nullptr; // the operator's stop: every wait ends on it
    TLinhaProducao* linha = nullptr;
    TClienteOPC* clienteOPC = nullptr;
    TPerifericosEstacao* perifericos = nullptr;
    TJanelaPesagem* janelaPesagem = nullptr;
    TContagemLeituras* contagem = nullptr;
    // Acknowledges the reading just taken to the equipment (queued to the user-interface thread).
    std::function<void()> sincroniza;
    // "Asuan": such an acknowledgement is queued and has not run yet.
    std::function<bool()> sincronizacaoPendente;
    std::function<void(const QString&)> monitora;
};

class TLeituraCaixa final {
public:
    explicit TLeituraCaixa(TEquipamentoLeitura equipamento);
    ~TLeituraCaixa();
    TLeituraCaixa(const TLeituraCaixa&) = delete;
    TLeituraCaixa& operator=(const TLeituraCaixa&) = delete;

    // Waits for the next box and returns its reading string, empty when there is none to take (a
    // refusal, with vERRO set, or a stop). `stringAnterior`: the previous box's string on lines
    // that may present it again; a repeat is refused rather than taken as a new box.
    QString Le(TCaixaProducao& caixa, const QString& stringAnterior);

private:
    QString LeituraAsuan(TCaixaProducao& caixa, const QString& stringAnterior);
    // A PLC condition that is recorded once: while it lasts the reading retries at a calm pace
    // instead of refusing a box per attempt.
    enum class TFalhaPLC { Nenhuma, LeituraIdentificador, LeituraDados, LeituraVazia };
    // Records `falha` with `erro` the first time (true: the cycle refuses); while it lasts, waits
    // before the next attempt (false).
    bool FalhaPLC(TCaixaProducao& caixa, TFalhaPLC falha, const QString& erro);
    QString LeituraControladorServidor(TCaixaProducao& caixa, const QString& stringAnterior);
    QString LeituraAplipack(TCaixaProducao& caixa);
    QString LeituraSerial(TCaixaProducao& caixa);
    // The pre-label a reading names, and its line's check: the weighing window of a serial line and
    // the id of an "Aplipack" box depend on them. Returns the pre-label id, 0 with vERRO set.
    double BuscaPreEtiqueta(TCaixaProducao& caixa, const QString& filtro, const QVariant& valor);
    // Blocks until a mailbox changes after `geracao`, `prazo` passes or a stop is requested.
    void Aguarda(std::uint64_t geracao, QDeadlineTimer prazo) const;
    bool Parar() const { return FEquipamento.parar->load(); }
    void Monitora(const QString& texto) const;

    const TEquipamentoLeitura FEquipamento;
    std::unique_ptr<TQuery> Q_PreEtiqueta;
    TFalhaPLC FFalhaPLC = TFalhaPLC::Nenhuma;
};
