#pragma once
// The engine's integration fixture: a small widget-free station (IEstacao) whose mailboxes the test
// writes, a fresh demo plant per test, and helpers to read back the rows the engine writes.
#include "BancoDeTeste.h"
#include "CodigosErro.h"
#include "ServicoMensagens.h"
#include "ThreadLeitura.h"
#include "U_GeraEtiquetaProducao.h"

#include "../tools/ProcessoSimulador.h"

#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <ostream>


class TEstacaoTeste : public IEstacao {
public:
    std::shared_ptr<TCaixasPostais> caixas = std::make_shared<TCaixasPostais>();
    TRegistro linha;
    TRegistro parametrosProducao; // the station's device row (printer port); empty unless a test sets it
    // The window's first active automated line of each supplier, for the "TODAS" entry.
    QHash<QString, TRegistro> todasLinhas;

    std::shared_ptr<TCaixasPostais> CaixasPostais() override { return caixas; }
    TRegistro LinhaEmpresa() override { return linha; }
    TRegistro LinhaParametros() override { return {}; }
    TRegistro LinhaParametrosProducao() override { return parametrosProducao; }
    TRegistro LinhaProcesso() override { return {}; }
    QString NomeEstacaoTrabalho() override { return QStringLiteral("ORVEL-DEMO"); }
    TRegistro LinhaTodasLinhas(const QString& fornecedor) override { return todasLinhas.value(fornecedor); }
    void DefineStatus(const QString& texto) override {
        QMutexLocker t(&mutex);
        status = texto;
    }
    QString Status() {
        QMutexLocker t(&mutex);
        return status;
    }
    void Monitoragem(const QString& FMsg) override {
        QMutexLocker t(&mutex);
        monitor << FMsg;
    }
    void LimpaMonitoragem() override {}
    void SolicitaAtualizacao() override { ++atualizacoes; }
    void ControlaProcesso(std::int16_t) override {}
    void DefineErroThread(bool erro) override { erroThread = erro; }
    bool ErroThread() override { return erroThread; }
    bool ReiniciaAutomaticamente() override { return reiniciaAutomaticamente; }
    void DefineReiniciaThread(bool reinicia) override { reiniciaThread = reinicia; }
    void DefineCodigoSIF(std::int32_t) override {}
    std::int32_t CodigoSIF() override { return 0; }
    std::int32_t CodControleConexao() override { return 10; }
    void NotificaTermino(const IMotorProducao*) override { ++terminos; }

    QString status;
    QStringList Monitor() {
        QMutexLocker t(&mutex);
        return monitor;
    }
    std::atomic<bool> erroThread{false};
    std::atomic<bool> reiniciaAutomaticamente{false}, reiniciaThread{false};
    std::atomic<int> terminos{0}, atualizacoes{0};
    QMutex mutex;
    QStringList monitor;
};

inline TRegistro Linha(int id, const QString& fornecedor) {
    TRegistro r;
    r.Define(QStringLiteral("ID_LINHA_PRODUCAO"), id);
    r.Define(QStringLiteral("CODIGO_EMPRESA"), 1);
    r.Define(QStringLiteral("DESCRICAO"), QStringLiteral("Linha %1").arg(id));
    r.Define(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT"), fornecedor.isEmpty() ? QVariant() : QVariant(fornecedor));
    r.Define(QStringLiteral("IMPRIME_ETIQUETA_ERRO"), 0);
    return r;
}

const QString Leitura1002 = QStringLiteral("0000010020000001002R1008%25000g");
const QString Leitura1003 = QStringLiteral("0000010030000001003R1006%24000g");

class MotorLeitura : public TesteComBancoDemo {
protected:
    void SetUp() override {
        TesteComBancoDemo::SetUp();
        DefineServicoMensagens(&Mensagens);
        // The demo station's serial ports do not exist here: opening them only warns.
        qputenv("ORVEL_PORTAS", Portas.path().toLocal8Bit());
        Estacao = std::make_shared<TEstacaoTeste>();
    }
    void TearDown() override {
        if (Motor && Motor->Iniciado() && !Motor->TerminoSolicitado()) {
            Motor->DesconectarThread();
            Motor->Terminate();
        }
        if (Motor) {
            EXPECT_TRUE(Termina());
        }
        // A label job the stopping engine asked to end finishes by itself a moment later: it must not
        // run into the next test, nor past the end of the process (whose Qt it still uses).
        EXPECT_TRUE(TGeraEtiquetaTesteira::TerminaTodos(10000));
        Motor.reset();
        DefineServicoMensagens(nullptr);
        TesteComBancoDemo::TearDown();
    }
    // Waits for the worker's final steps while this thread keeps serving the queued jobs.
    bool Termina(int ms = 5000) {
        return QTest::qWaitFor([&] { return Motor->AguardaTermino(QDeadlineTimer(0)); }, ms);
    }
    QStringList Linhas() const {
        return Banco->Linhas(QStringLiteral(
            "select id_linha_producao, coalesce(id_pre_etiqueta::text, 'null'), coalesce(string_plc, 'null'), "
            "mensagem_erro from orvel_pcp.producao_automatica order by id_producao_automatica"));
    }
    static QString Linha(std::initializer_list<QString> campos) { return QStringList(campos).join(QLatin1Char('|')); }

    // Waits until the engine's cycle number `n` waits for the equipment (its mailboxes emptied).
    void EsperaCiclo(std::uint64_t n = 1) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Motor->LeiturasIniciadas() >= n; }, 5000));
    }
    // The engine of a line, its box's road replaced by one that only frees the station: the tests
    // of the equipment check readings (CaixasRecebidas) and refusals, not the plant's orders.
    void Cria(int idLinha, const QString& fornecedor) {
        Estacao->linha = ::Linha(idLinha, fornecedor);
        Motor = std::make_shared<TThreadLeitura>(Estacao);
        Motor->ProcessaCaixa = [](TThreadLeitura& m) {
            m.Aguardando();
            m.ExecutaBotaoAtualizar();
        };
    }

    TServicoMensagensRegistro Mensagens;
    QTemporaryDir Portas;
    std::shared_ptr<TEstacaoTeste> Estacao;
    std::shared_ptr<TThreadLeitura> Motor;
};

// A line controller that connects to the station's server ("Torfresma", "WR Automação"): the line's
// row is pointed at a free port, and the controller's recorded answers are read back.
class MotorControladorCliente : public MotorLeitura {
protected:
    MotorControladorCliente(int linha, QString simulador) : FLinha(linha), FSimulador(std::move(simulador)) {}
    void SetUp() override {
        MotorLeitura::SetUp();
        QTcpServer livre;
        ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
        Porta = livre.serverPort();
        livre.close();
        Banco->Executa(
            QStringLiteral("update orvel_pcp.linha_producao set port_automatizacao = %1 where id_linha_producao = %2")
                .arg(Porta)
                .arg(FLinha));
        Respostas = Pasta.filePath(QStringLiteral("respostas.bin"));
    }
    void Controlador(const QStringList& mensagens) {
        QStringList args{"--servidor", QStringLiteral("127.0.0.1:%1").arg(Porta), "--respostas", Respostas,
                         "--intervalo", "150", "--aguarda-resposta", "0", "--reconecta", "50", "--permanece", "-1"};
        Simulador.Inicia(FSimulador, args + mensagens);
    }
    QByteArray Recebido() const {
        QFile f(Respostas);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    quint16 Porta = 0;
    QTemporaryDir Pasta;
    QString Respostas;
    ProcessoSimulador Simulador;

private:
    int FLinha;
    QString FSimulador;
};
