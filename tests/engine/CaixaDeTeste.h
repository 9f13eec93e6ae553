#pragma once
// The box's steps run on the test's thread against a fresh demo plant: validation and the lot step
// of the real engine, as a station of the chosen line runs them, with the decisions they record.
//
// The plant is the demo's: line 5 works on the day's order 105 (items 1051 of product 1001, domestic,
// and 1052 of product 1002, export with lots) behind the company's default order 100; pre-labels
// 50001-50300 carry product 1001 and 55001-55300 product 1002, all on line 5. The production day
// starts at midnight here, so the day of a box is the server's date whatever the hour of the run.
#include "BancoDeTeste.h"
#include "CaixaProducao.h"
#include "LinhaProducao.h"
#include "MensagensLinha.h"
#include "LoteSeparacao.h"
#include "RegistroCaixa.h"
#include "SqlEstacao.h"
#include "Transacao.h"
#include "ValidacaoCaixa.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>


// A reading in the layout of the line equipment, as the line simulators send it.
inline QString Leitura(int produto, int preEtiqueta, int pecas, int gramas) {
    return QString::fromLatin1(linha::MontaLeitura(produto, preEtiqueta, pecas, gramas));
}

// Today's lot of product 1002 (the production day of order 105) already open and empty, as a box
// refused after its lot was numbered leaves it: the next box of the product numbers no lot, so the
// first COMMIT a station sends is its box's.
inline const QString SqlLoteDoDiaAberto = QStringLiteral(
    "insert into orvel_pcp.lote_separacao (codigo_empresa, data_lote, sequencial_produto, sequencia_lote,"
    " peso_limite_lote, peso_produzido, total_amostras, situacao)"
    " select 1, data_programacao, 2, 1, 250, 0, 0, 'A' from orvel_pcp.tabela_pcp where id_tabela_pcp = 105");

// The box's steps of one station of line 5, as an engine holds them.
struct TEstacaoDeTeste {
    explicit TEstacaoDeTeste(std::uint32_t semente)
        : Contexto(ContextoEstacaoDaLinha(5, QStringLiteral("ORVEL-DEMO"))), Validacao(Contexto, Linha),
          Lote(semente, TNumeracaoLote::TransacaoPropria),
          Registro(Contexto, Linha, Validacao, ProducaoAutomatica) {}
    // Validation, then (unless refused) the lot step, and registration when `registra`, in one
    // committed transaction, as the engine's road runs them.
    TCaixaProducao Coloca(const QString& leitura, bool registra) {
        TCaixaProducao c;
        c.FRetorno = leitura;
        Validacao.Executa(c);
        if (c.vERRO.isEmpty()) {
            TTransacao t;
            if (registra)
                Registro.TravaPreEtiqueta(c);
            Lote.Executa(c);
            if (registra)
                Registro.Executa(c);
            t.Commit();
        }
        return c;
    }
    TContextoEstacao Contexto;
    TLinhaProducao Linha;
    TValidacaoCaixa Validacao;
    TLoteSeparacao Lote;
    TProducaoAutomatica ProducaoAutomatica;
    TRegistroCaixa Registro;
};

class CaixasDaPlanta : public TesteComBancoDemo {
protected:
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        Banco->Executa(QStringLiteral(
            "update orvel_pcp.parametros set hora_inicio_dia = date '2000-01-01' where codigo_empresa = 1;"
            // The demo dated the day's orders by its own day start; here the day begins at midnight.
            "update orvel_pcp.tabela_pcp set data_programacao = current_date where data_programacao is not null"));
        Estacao(5);
    }
    // The station: a line selected on it (its process and company parameters), with new steps.
    void Estacao(int linhaSelecionada, const QString& esteira = QString()) {
        Contexto = ContextoEstacaoDaLinha(linhaSelecionada, QStringLiteral("ORVEL-DEMO"));
        if (!esteira.isEmpty())
            Contexto.Esteira = esteira;
        Linha = std::make_unique<TLinhaProducao>();
        Validacao = std::make_unique<TValidacaoCaixa>(Contexto, *Linha);
        Lote = std::make_unique<TLoteSeparacao>(20261216u);
        const auto anota = [this](const QString& nome, const QVariant& valor) { Decisoes[nome] = valor; };
        Validacao->Anota = anota;
        Lote->Anota = anota;
    }
    TCaixaProducao Valida(const QString& leitura) {
        Decisoes.clear();
        TCaixaProducao c;
        c.FRetorno = leitura;
        Validacao->Executa(c);
        return c;
    }
    // Validation, then the lot step in its own committed transaction, as the engine runs them.
    TCaixaProducao Coloca(const QString& leitura) {
        TCaixaProducao c = Valida(leitura);
        if (c.vERRO.isEmpty()) {
            TTransacao t;
            Lote->Executa(c);
            t.Commit();
        }
        return c;
    }
    QString Valor(const QString& sql) const { return Banco->Valor(sql); }

    // The lots of product 1002 that break a rule of the books: a total that is not the sum of its
    // boxes, a position given twice or skipped, or a lot that reached its limit.
    QStringList LotesInconsistentes() const {
        return Banco->Linhas(QStringLiteral(
            "select s.data_lote || '/' || s.sequencia_lote from orvel_pcp.lote_separacao s"
            "  left join orvel_pcp.pre_etiqueta p on p.id_lote_separacao = s.id_lote_separacao"
            " where s.sequencial_produto = 2"
            " group by s.id_lote_separacao, s.data_lote, s.sequencia_lote, s.peso_produzido, s.peso_limite_lote"
            " having s.peso_produzido <> coalesce(sum(p.peso_liquido), 0)"
            "     or count(distinct p.sequencia_etiqueta) <> count(p.id_pre_etiqueta)"
            "     or coalesce(max(p.sequencia_etiqueta), 0) <> count(p.id_pre_etiqueta)"
            "     or s.peso_produzido >= s.peso_limite_lote"));
    }

    // Two stations at the same moment: two threads, each with a connection of its own as
    // "Data_Base" and its own steps, start `corpo` together. Returns what either threw.
    QStringList EmDuasEstacoes(const std::function<void(int n, TEstacaoDeTeste& estacao)>& corpo) {
        std::atomic<int> prontas{0};
        QStringList falhas[2];
        const auto estacao = [&](int n, std::unique_ptr<TDatabase> banco) {
            Databases::VinculaThread(banco.get());
            try {
                TEstacaoDeTeste e{std::uint32_t(n)};
                ++prontas;
                while (prontas.load() < 2)
                    std::this_thread::yield();
                corpo(n, e);
            } catch (const std::exception& ex) {
                ++prontas;
                falhas[n] << QString::fromUtf8(ex.what());
            }
            Databases::DesvinculaThread(QStringLiteral("Data_Base"));
            banco.reset(); // the connection belongs to this thread
        };
        std::thread a(estacao, 0, DataBase->NovaConexaoMesmaSessao(QStringLiteral("Data_Base")));
        std::thread b(estacao, 1, DataBase->NovaConexaoMesmaSessao(QStringLiteral("Data_Base")));
        a.join();
        b.join();
        return falhas[0] + falhas[1];
    }

    TContextoEstacao Contexto;
    std::unique_ptr<TLinhaProducao> Linha;
    std::unique_ptr<TValidacaoCaixa> Validacao;
    std::unique_ptr<TLoteSeparacao> Lote;
    QHash<QString, QVariant> Decisoes;
};
