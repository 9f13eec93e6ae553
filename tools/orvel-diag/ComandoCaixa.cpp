// orvel-diag caixa: runs the engine's validation and lot steps for one reading string, exactly as a
// station of the line would, inside a transaction that is rolled back, and prints every decision.
// It answers the question a technician asks most: why was this box refused? Nothing is written.

#include "CaixaProducao.h"
#include "CodigosErro.h"
#include "ComandosMotor.h"
#include "Database.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "LinhaProducao.h"
#include "LoteSeparacao.h"
#include "Query.h"
#include "SqlEstacao.h"
#include "Subcomandos.h"
#include "Transacao.h"
#include "U_ORVEL.h"
#include "ValidacaoCaixa.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <libpq-fe.h>

#include <memory>

namespace {

// Deleter for the unique_ptr below: the connection is closed with PQfinish when conexao leaves
// scope, on every return after AbreConexaoPg succeeds.
struct FechaPg {
    void operator()(PGconn* c) const { PQfinish(c); }
};

} // namespace

void ajudaCaixa(QTextStream& saida) {
    saida << "orvel-diag caixa --db CONNINFO --linha ID [--estacao NOME] LEITURA\n"
             "  Valida uma string de leitura (código do produto, pré-etiqueta, peças, peso em gramas)\n"
             "  como a estação da linha faria, separa o lote e decide a amostra, dentro de uma\n"
             "  transação desfeita no fim: nada é gravado. Imprime cada decisão como nome=valor.\n"
             "  Um lote novo consome um número da sequência orvel_pcp.sq_lote_separacao, que a\n"
             "  transação desfeita não devolve (o próximo lote da planta pula esse número de id).\n"
             "  Saída 0: caixa aceita; 1: caixa recusada (erro=...); 2: uso incorreto ou falha de conexão.\n"
             "  --linha ID      linha selecionada na estação (a da pré-etiqueta decide o resto)\n"
             "  --estacao NOME  nome da estação de trabalho (padrão: o deste computador)\n";
}

// Any argument not starting with "--" is the reading, and only one is allowed; every "--" option
// takes the next argument as its value. Returns csSucesso for an accepted box, csFalha for a
// refused one or a thrown step, and csUsoIncorreto for command-line or connection problems.
int executaCaixa(const QStringList& argumentos, Terminal& terminal) {
    QString conninfo, estacao, leitura;
    double idLinha = 0;
    bool temLinha = false;
    for (int i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        if (!a.startsWith(QLatin1String("--"))) {
            if (!leitura.isEmpty()) {
                terminal.erro << "orvel-diag caixa: mais de uma leitura: " << a << '\n';
                return csUsoIncorreto;
            }
            leitura = a;
            continue;
        }
        // An option given as the last argument has nothing after it to take as its value.
        if (i + 1 >= argumentos.size()) {
            terminal.erro << "orvel-diag caixa: opção sem valor: " << a << '\n';
            return csUsoIncorreto;
        }
        const QString valor = argumentos[++i];
        // A --linha that TryStrToFloat cannot read leaves temLinha false, so the
        // required-arguments check below reports it. A later --linha replaces an earlier one.
        if (a == QLatin1String("--db"))
            conninfo = valor;
        else if (a == QLatin1String("--linha"))
            temLinha = TryStrToFloat(valor, idLinha);
        else if (a == QLatin1String("--estacao"))
            estacao = valor;
        else {
            terminal.erro << "orvel-diag caixa: opção desconhecida: " << a << '\n';
            return csUsoIncorreto;
        }
    }
    if (conninfo.isEmpty() || !temLinha || leitura.isEmpty()) {
        terminal.erro << "orvel-diag caixa: --db, --linha e a leitura são obrigatórios (veja orvel-diag caixa --help)\n";
        return csUsoIncorreto;
    }

    // AbreConexaoPg throws when the server refuses the connection: a connection error, not a crash.
    std::unique_ptr<PGconn, FechaPg> conexao;
    try {
        // A refused connection exits with csUsoIncorreto (2), the code the help text gives for a
        // connection failure, not csFalha.
        conexao.reset(AbreConexaoPg(conninfo));
    } catch (const Exception& e) {
        terminal.erro << "orvel-diag caixa: " << e.Message() << '\n';
        return csUsoIncorreto;
    }
    // The database object wraps the already open handle and is registered only for this run. It is
    // removed and its handle detached before returning, ahead of conexao's deleter closing the
    // connection at scope exit.
    TDatabase banco(QStringLiteral("Data_Base"));
    banco.SetHandle(conexao.get());
    Databases::Registra(&banco);
    QTextStream& s = terminal.saida;
    // Shared by validacao and lote as their Anota callback, so their decisions print in the same
    // name=value form as the lines written here.
    const auto anota = [&](const QString& nome, const QVariant& valor) { s << nome << '=' << TextoDoValor(valor) << '\n'; };
    int codigo = csSucesso;
    try {
        TTransacao ensaio; // everything the steps write is undone at the end
        const TContextoEstacao contexto = ContextoEstacaoDaLinha(idLinha, estacao.isEmpty() ? NomeEstacao() : estacao);
        // A line with no company is thrown as an Exception, so the catch below prints it as a
        // refusal (aceita=0) and the run exits with csFalha.
        if (contexto.Empresa.Vazio())
            throw Exception(QStringLiteral("Linha %1 não existe").arg(FloatToStr(idLinha)));
        {
            // The session works for the line's company, as the station's session does.
            TQuery q;
            // Sets the company for this session before any step runs, so the steps work for the
            // line's company.
            q.SQL << QStringLiteral("select pkg_orvel.set_empresa(:codigo_empresa)");
            q.ParamByName(QStringLiteral("codigo_empresa"))
                .SetAsFloat(contexto.Empresa.Valor(QStringLiteral("codigo_empresa")).toDouble());
            q.Open();
        }
        anota(QStringLiteral("linha_selecionada"), idLinha);
        anota(QStringLiteral("esteira"), contexto.Esteira);
        anota(QStringLiteral("processo"), contexto.Processo.Valor(QStringLiteral("ID_PROCESSO")));
        anota(QStringLiteral("leitura"), leitura);

        TLinhaProducao linha;
        TValidacaoCaixa validacao(contexto, linha);
        // The lot step is given one value from Qt's global random generator.
        TLoteSeparacao lote(QRandomGenerator::global()->generate());
        validacao.Anota = anota;
        lote.Anota = anota;
        TCaixaProducao c;
        // The raw reading goes in FRetorno. Validation fills the product, pre-label, pieces and
        // sequence fields printed next, and sets vERRO when it refuses the box.
        c.FRetorno = leitura;
        validacao.Executa(c);
        s << "produto=" << c.FCodigoProduto << '\n'
          << "pre_etiqueta=" << c.FNumeroCaixa << '\n'
          << "pecas=" << c.FPecas << '\n'
          << "sequencial_produto=" << c.FSequencialProduto << '\n';
        // Lot separation runs only for a box that passed validation. It can still set vERRO, so
        // the result is checked again afterwards.
        if (c.vERRO.isEmpty()) {
            TTransacao transacao; // the engine's own transaction of the box: here a savepoint of the dry run
            lote.Executa(c);
            transacao.Commit();
        }
        if (c.vERRO.isEmpty()) {
            s << "aceita=1\n";
        } else {
            s << "aceita=0\n" << "erro=" << c.vERRO << '\n';
            codigo = csFalha;
        }
        // Undoes everything the steps wrote, including the committed inner transaction. A sequence
        // number a new lot took is not returned.
        ensaio.Rollback();
    } catch (const Exception& e) {
        // A thrown step becomes a refusal whose error text is ERROR_9999, a dash and the exception
        // message. This path never reaches the explicit Rollback call.
        s << "aceita=0\n" << "erro=" << ERROR_9999 << '-' << e.Message() << '\n';
        codigo = csFalha;
    }
    s.flush();
    Databases::Remove(&banco);
    banco.SetHandle(nullptr);
    return codigo;
}
