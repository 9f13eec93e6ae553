#pragma once
// Lot separation and sampling of an accepted box: when its order's destination separates lots,
// the box joins the open lot of its product and production day or opens the next one, its
// pre-label records weight, tare, pieces, lot and position, and the box may be taken as a sample
// (refused with ERROR_0020) or refused for the order's sake (ERROR_0021, ERROR_0022).
//
// Several stations share the lots of a product and day. Placing a box (read the newest lot,
// decide, update or insert it, update the pre-label) must therefore run inside one transaction
// (TTransacao, opened by the caller so registration can join it): Executa takes a transaction
// lock per product and day before reading the lot, and one per day before numbering a new lot,
// so two stations never read the same total or give two lots the same sequence.
//
// Everything the step decides comes from the lot as the database holds it (its weight, its boxes'
// positions, its drawn sample positions), never from what this station placed before: stations
// sharing a lot, and a station restarted in the middle of one, decide alike.
//
// Owner: the reader thread (one per engine), or a technician's dry run. Thread: the engine's
// worker, on its "Data_Base".

#include "CaixaProducao.h"

#include <QList>

#include <memory>
#include <random>

class TQuery;

enum class TNumeracaoLote {
    NaTransacaoDaCaixa, // undone with the box: a dry run
    TransacaoPropria,   // committed before the box goes on: the station
};

class TLoteSeparacao {
public:
    // `semente` seeds the generator of the random sample positions of the lots this step opens.
    explicit TLoteSeparacao(std::uint32_t semente, TNumeracaoLote numeracao = TNumeracaoLote::NaTransacaoDaCaixa);
    ~TLoteSeparacao();

    // The lot step of a box that passed validation. Throws when not inside a transaction.
    void Executa(TCaixaProducao& c);
    // The position is one of the drawn sample positions of the lot of the last box placed.
    bool CaixaSorteada(int posicao) const { return FPosicoesSorteadas.contains(posicao); }
    const QList<int>& PosicoesSorteadas() const { return FPosicoesSorteadas; }
    // Draws the sample positions of a new lot (`limiteLote` kg, boxes of `pesoLiquidoProduto` kg)
    // into PosicoesSorteadas.
    void SorteiaPosicoes(int primeira, int quantidade, double limiteLote, double pesoLiquidoProduto);

    TAnotaDecisao Anota;

private:
    void Anote(const QString& nome, const QVariant& valor) const {
        if (Anota)
            Anota(nome, valor);
    }
    void Trava(TQuery& trava, const QString& chave);
    // Closes the product's newest lot (id 0: none) and opens the day's next one with the box's
    // limits and samples, empty; returns its id.
    double AbreLote(const TCaixaProducao& c, double idAnterior, double limite, double totalAmostras);
    double InsereLote(const TCaixaProducao& c, double idAnterior, double limite, double totalAmostras);

    std::mt19937 FGerador;
    TNumeracaoLote FNumeracao;
    QList<int> FPosicoesSorteadas;
    std::unique_ptr<TQuery> Q_DestinoOP, Q_LoteSeparacao, Q_PreEtiqueta, Q_PreEtiquetaPropria, Q_BuscaOPAtiva,
        Q_AtualizaLoteSeparacao, Q_FechaLoteSeparacao, Q_MaiorSequenciaLote, Q_InsereLoteSeparacao, Q_AlteraPreEtiqueta,
        Q_Trava, Q_TravaDia;
};
