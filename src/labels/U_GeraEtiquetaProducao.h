#pragma once
// The label generation job: numbers, validates and records, and prints the labels of one box in a
// thread of its own, on a database connection of its own, and frees itself at the end.
//
// One label goes down a road of steps, each a class in its own file that owns its statements:
//   TDadosEtiqueta           the label's data: the box number, the layout's parameters
//   TValidacaoEtiqueta       the validation rules
//   TEntradaProducaoEtiqueta the production entry records (entry, slaughter lots, shelf, second copy)
//   TLayoutEtiqueta          the layout and its substitution into the label's final text
//   TSaidaEtiqueta           the output to the printer, with its bounded waits, and the record of
//                            each label sent (TRegistroEtiquetaEnviada)
//   TTelaEtiqueta            the caller's screen and the operator's messages
// The job itself (Execute, ImprimeEtiquetaLayout) only reads as that road.
//
// The caller's screen components reach the job as small interfaces (no widgets in this library);
// the job only touches them on the user-interface thread. A caller that needs to know when the
// job is over holds a TConclusaoEtiqueta: the job signals it as its very last act, after it has
// freed itself, so the waiter never reads the job object.

// The record, the completion, and the free routines of the steps (box number masks, print files)
// come with the job's header: its callers use them.
#include "ConclusaoEtiqueta.h"
#include "DadosEtiqueta.h"
#include "Etiqueta.h"
#include "Excecoes.h"
#include "ReservaConexoes.h"
#include "SaidaEtiqueta.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class TEntradaProducaoEtiqueta;
class TLayoutEtiqueta;
class TTelaEtiqueta;
struct TCabecalhoLayout;

// ---- The print lock ----------------------------------------------------------------------------

// Serializes every job that writes to printer ports, process-wide, for the whole job. Kept on a
// cache line pair of its own, so that the jobs spinning on it do not share lines with other data.
class alignas(128) TFixCriticalSection {
  public:
    void Enter() { FSecao.lock(); }
    void Leave() { FSecao.unlock(); }
    bool TryEnter() { return FSecao.try_lock(); }

  private:
    std::mutex FSecao;
    char FDummy[128 - sizeof(std::mutex)] = {};
};
static_assert(sizeof(TFixCriticalSection) == 128);

TFixCriticalSection& SecaoImpressao();

// ---- The job -----------------------------------------------------------------------------------

class TGeraEtiquetaTesteira {
  public:
    // Copies the record, opens the job's own connection to the database of the record's
    // dataBaseName (on the calling thread, which must own a connection of that name) and starts
    // the job. The returned pointer is valid only until the job ends: use conclusao to follow it.
    // verificadas: the first label's texts of its ZPL layout, already made and checked by the caller
    // (the station checks a box's label before the box is committed): they are sent as they are,
    // not made again.
    static TGeraEtiquetaTesteira* CriarEtq(const TEtiqueta& etq, bool etqInterna,
                                           std::shared_ptr<TConclusaoEtiqueta> conclusao = nullptr,
                                           std::shared_ptr<const TEtiquetasZPL> verificadas = nullptr);
    // Asks every running job to end and waits up to `ms` for their threads, so the library that
    // holds their code can be unloaded. False when some are still running.
    static bool TerminaTodos(int ms);

    bool processoTerminado() const { return FprocessoTerminado; }

    TGeraEtiquetaTesteira(const TGeraEtiquetaTesteira&) = delete;
    TGeraEtiquetaTesteira& operator=(const TGeraEtiquetaTesteira&) = delete;

  private:
    TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna, std::shared_ptr<TConclusaoEtiqueta> conclusao,
                          std::shared_ptr<const TEtiquetasZPL> verificadas);
    ~TGeraEtiquetaTesteira();

    // The thread's body: connections, the print lock, Execute, and the job's end.
    void Corpo();
    // The road of the job's labels.
    void Execute();
    bool Terminated() const { return FConclusao->TerminoPedido(); }

    // The road's stretches.
    void IniciaProcesso();
    void NumeraCaixa();
    void ValidaEtiqueta();
    void GravaEntrada();
    void ImprimeEtiqueta();
    bool ImprimeEtiquetaLayout(bool secundaria);
    bool ImprimeLayoutZPL(double idLayout, const TCabecalhoLayout& cabecalho);
    // The field-list branch (its body: TEtiquetaListaCampos). defineEtiquetaImpressa: false when
    // the print must leave etiquetaImpressa as it was.
    bool ImprimeEtiquetaListaCampos(double idLayout, const TCabecalhoLayout& cabecalho,
                                    bool& defineEtiquetaImpressa);
    void Mensagem(const QString& texto, int tamanhoFonte, bool som);

    bool validouEtq = true;
    bool etiquetaImpressa = false;
    int quantidadeImpressas = 0; // labels that reached the printer
    bool FImpressa = false;      // every label asked for was printed (set when Execute returns)
    bool Impressaodll = false;
    int quantidadeEtiquetasInternas = 0;
    TEtiqueta etiqueta;
    QString dataBaseNameThread;
    std::atomic<bool> FprocessoTerminado{false};

    TConexaoEmprestada FConexao;       // the job's own, under dataBaseNameThread
    TConexaoEmprestada FConexaoModulo; // under "Data_Base" when that is another name
    // The steps; each works on `etiqueta`, on the job's connection.
    std::unique_ptr<TTelaEtiqueta> FTela;
    std::unique_ptr<TDadosEtiqueta> FDados;
    std::unique_ptr<TEntradaProducaoEtiqueta> FEntrada;
    std::unique_ptr<TLayoutEtiqueta> FLayout;
    std::unique_ptr<TSaidaEtiqueta> FSaida;
    std::shared_ptr<TConclusaoEtiqueta> FConclusao;
    std::shared_ptr<const TEtiquetasZPL> FVerificadas;
};
