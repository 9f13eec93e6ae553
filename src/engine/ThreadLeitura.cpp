#include "ThreadLeitura.h"

#include "ClienteOPC.h"
#include "CodigosErro.h"
#include "Database.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "JanelaPesagem.h"
#include "LeituraCaixa.h"
#include "LeituraEquipamento.h"
#include "LinhaProducao.h"
#include "LoteSeparacao.h"
#include "PerifericosEstacao.h"
#include "RegistroCaixa.h"
#include "SqlEstacao.h"
#include "EtiquetaCaixa.h"
#include "EtiquetaErro.h"
#include "Rotinas.h"
#include "ServicoMensagens.h"
#include "EstadoEstacao.h"
#include "SaidaImpressora.h"
#include "ThreadsDoModulo.h"
#include "Transacao.h"
#include "U_GeraEtiquetaProducao.h"
#include "U_ORVEL.h"
#include "ValidacaoCaixa.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>

#include <random>

Q_LOGGING_CATEGORY(lcEngine, "orvel.engine", QtInfoMsg)

namespace {

// Readings kept for CaixasRecebidas: enough to see the last boxes, bounded for a day's run.
constexpr int MaximoCaixasRecebidas = 100;

QVariant NuloSeVazio(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

} // namespace

std::shared_ptr<IMotorProducao> TThreadLeitura::Cria(std::shared_ptr<IEstacao> estacao) {
    return std::make_shared<TThreadLeitura>(std::move(estacao));
}

TThreadLeitura::TThreadLeitura(std::shared_ptr<IEstacao> estacao) : FEstacao(std::move(estacao)) {
    FCaixas = FEstacao->CaixasPostais();
    FContexto = new QObject;
    try {
        FContextoEstacao.Empresa = FEstacao->LinhaEmpresa();
        FContextoEstacao.Processo = FEstacao->LinhaProcesso();
        FContextoEstacao.Parametros = FEstacao->LinhaParametros();
        FContextoEstacao.ParametrosProducao = FEstacao->LinhaParametrosProducao();
        FContextoEstacao.NomeEstacao = FEstacao->NomeEstacaoTrabalho();
        vEsteira = FContextoEstacao.Empresa.Valor(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString();
        Caixa.vImprimiEtiquetaErro = FContextoEstacao.Empresa.Valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt();
        FEstacao->LimpaMonitoragem();
        const TLimitesEstacao limites = LimitesDaEstacao(FContextoEstacao);
        TDatabase& janela = Databases::Busca(QStringLiteral("Data_Base"));
        janela.DefineLimiteEspera(limites.EsperaJanelaMs());
        FBanco = janela.NovaConexaoMesmaSessao(QStringLiteral("Data_Base"));
        FBanco->DefineLimiteEspera(limites.EsperaMotorMs());
        // A statement that waits on a lock or a frozen server ends within the limit: the box fails,
        // the line goes on.
        FBanco->DefineConfiguracaoSessao({QStringLiteral("set statement_timeout = %1").arg(limites.comandoMs)});
        CriaQuerys();
        CriaEstado();
        if (vEsteira != EsteiraAsuan)
            VerificarPerifericos();
        else
            CarregaOPC();
        if (FPerifericos && FEstado) {
            const std::shared_ptr<TEstadoBalanca> balanca = FPerifericos->EstadoBalanca();
            FEstado->EstadoBalanca = [balanca] { return balanca->Texto(); };
            // A scale that comes or goes is published at once, not at the next heartbeat.
            balanca->DefineAviso([estado = FEstado.get()] { estado->Atualiza(); });
        }
        FContextoEstacao.Esteira = vEsteira; // "TODAS" took the first network line's kind
        TEquipamentoLeitura equipamento;
        equipamento.esteira = vEsteira;
        equipamento.caixas = FCaixas.get();
        equipamento.parar = &FParar;
        equipamento.linha = FLinha.get();
        equipamento.clienteOPC = FClienteOPC.get();
        equipamento.perifericos = FPerifericos.get();
        equipamento.janelaPesagem = FJanelaPesagem.get();
        equipamento.contagem = &FContagem;
        equipamento.sincroniza = [this] { Sincronizar(); };
        equipamento.sincronizacaoPendente = [this] { return FSincronizarPendente.load() > 0; };
        equipamento.monitora = [this](const QString& texto) { Monitoragem(texto); };
        FLeitura = std::make_unique<TLeituraCaixa>(std::move(equipamento));
        FValidacao = std::make_unique<TValidacaoCaixa>(FContextoEstacao, *FLinha);
        FRegistro = std::make_unique<TRegistroCaixa>(FContextoEstacao, *FLinha, *FValidacao, *FProducaoAutomatica);
        FRegistro->Monitora = [this](const QString& texto) { Monitoragem(texto); };
        FEtiqueta = std::make_unique<TEtiquetaCaixa>(FContextoEstacao, *FLinha, *FValidacao);
        FEtiqueta->Monitora = [this](const QString& texto) { Monitoragem(texto); };
        FEtiqueta->TempoLimiteMs = limites.etiquetaMs;
        FEtiqueta->VerificacaoLigada = limites.verificaEtiqueta;
    } catch (...) {
        // The engine is not created: nothing it set up may stay open.
        if (FPerifericos)
            FPerifericos->EstadoBalanca()->DefineAviso(nullptr);
        FClienteOPC.reset();
        FJanelaPesagem.reset();
        if (FPerifericos)
            FPerifericos->Descarta();
        FPerifericos.reset();
        LiberaQuerys();
        FEstado.reset();
        delete FContexto.data();
        throw;
    }
}

TThreadLeitura::~TThreadLeitura() {
    if (FPerifericos)
        FPerifericos->EstadoBalanca()->DefineAviso(nullptr); // devices deleted later must not reach FEstado
    // The device objects belong to the user-interface thread; the engine may die on the worker.
    if (FContexto)
        FContexto->deleteLater();
}

// ---------------------------------------------------------------------------------------------
// statements

void TThreadLeitura::CriaQuerys() {
    // One statement object per use, prepared once. They name "Data_Base": on the user-interface
    // thread (set-up) that is the window's connection, on the worker its own. Each step of the box's
    // road owns its statements (the reading's are made with it, once the equipment is known).
    FProducaoAutomatica = std::make_unique<TProducaoAutomatica>();
    FLinha = std::make_unique<TLinhaProducao>();
    // Two stations started together must not draw the same sample positions.
    FLote = std::make_unique<TLoteSeparacao>(std::random_device{}(), TNumeracaoLote::TransacaoPropria);
}

void TThreadLeitura::CriaEstado() {
    TIdentidadeEstacao identidade;
    identidade.nomeEstacao = FContextoEstacao.NomeEstacao;
    identidade.idLinhaProducao = FContextoEstacao.Empresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble();
    identidade.codigoEmpresa = FContextoEstacao.Empresa.Valor(QStringLiteral("CODIGO_EMPRESA")).toInt();
    identidade.portaImpressora =
        FContextoEstacao.ParametrosProducao.Valor(QStringLiteral("PORTA_IMPRESSORA_1")).toString();
    auto banco = Databases::Busca(QStringLiteral("Data_Base")).NovaConexaoMesmaSessao(QStringLiteral("Data_Base"));
    // A heartbeat never waits long on a slow server: the next one tries again.
    banco->DefineConfiguracaoSessao({QStringLiteral("set statement_timeout = 2000")});
    FEstado = std::make_unique<TEstadoEstacao>(identidade, std::move(banco), IntervaloBatimentoMs.load());
    FEstado->EstadoImpressora = [porta = identidade.portaImpressora] {
        return porta.isEmpty() ? QString() : UltimoEstadoImpressora(porta);
    };
}

void TThreadLeitura::LiberaQuerys() {
    FLeitura.reset();
    FEtiqueta.reset();
    FRegistro.reset();
    FProducaoAutomatica.reset();
    FValidacao.reset();
    FLote.reset();
    FLinha.reset();
    if (FPerifericos)
        FPerifericos->LiberaQuerys();
}

double TThreadLeitura::GravaProducaoAutomatica(const QVariant& idLinha, const QVariant& idPreEtiqueta,
                                               const QVariant& idLoteEntrada, const QVariant& dataProducao,
                                               const QVariant& stringPlc, const QString& mensagem,
                                               const QVariant& idTabelaPcp) {
    return FProducaoAutomatica->Grava(idLinha, idPreEtiqueta, idLoteEntrada, dataProducao, stringPlc, mensagem,
                                      idTabelaPcp);
}

void TThreadLeitura::GravaErroConfiguracao(const QVariant& idLinha, const QString& erro) {
    GravaProducaoAutomatica(idLinha, QVariant(), QVariant(), QVariant(), QVariant(), erro, QVariant());
}

// ---------------------------------------------------------------------------------------------
// the line's equipment (user-interface thread)

void TThreadLeitura::VerificarPerifericos() {
    const TRegistro& empresa = FContextoEstacao.Empresa;
    const bool todas = empresa.Valor(QStringLiteral("DESCRICAO")).toString() == QLatin1String("TODAS");
    TLocalPerifericos local;
    local.CodigoEmpresa = empresa.Valor(QStringLiteral("CODIGO_EMPRESA")).toInt();
    local.NomeEstacao = FContextoEstacao.NomeEstacao;
    TRegistro linha;
    // Set-up runs on the window's connection: its own statement, not the one the worker prepares.
    TLinhaProducao linhaSelecionada(false);
    if (todas) {
        // "TODAS" runs the first active line of a network kind.
        for (const QString& f : {EsteiraAplipack, EsteiraTorfresma, EsteiraWRAutomacao}) {
            linha = FEstacao->LinhaTodasLinhas(f);
            if (!linha.Vazio()) {
                vEsteira = f;
                break;
            }
        }
    } else if (linhaSelecionada.Abre(empresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble())) {
        linha = linhaSelecionada.Registro();
    } else if (vEsteira == EsteiraAplipack || vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao) {
        // Without its row the station would listen on, or dial, no port the line knows of.
        MostraAdvertencia(QStringLiteral("A linha %1 não está ativa, não é automatizada ou não está liberada para o "
                                         "usuário %2: o endereço do controlador da linha não foi lido.")
                              .arg(empresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO")).toString(), UsuarioBanco()));
    }
    local.Esteira = vEsteira;
    local.Host = linha.Valor(QStringLiteral("HOST_AUTOMATIZACAO")).toString();
    local.Porta = quint16(linha.Valor(QStringLiteral("PORT_AUTOMATIZACAO")).toInt());
    FPerifericos = std::make_unique<TPerifericosEstacao>(FCaixas);
    // The station's devices may outlive the engine (they are deleted later, on their thread).
    FPerifericos->Monitora = [estacao = std::weak_ptr<IEstacao>(FEstacao)](const QString& texto) {
        if (const auto e = estacao.lock())
            e->Monitoragem(texto);
    };
    FPerifericos->VerificarPerifericos(local);
    FJanelaPesagem = std::make_unique<TJanelaPesagem>(*FCaixas, *FPerifericos, FParar, pesagemAtiva);
    pesagemAtiva = false;
}

void TThreadLeitura::CarregaOPC() {
    const QVariant linhaSelecionada = FContextoEstacao.Empresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO"));
    FClienteOPC = std::make_unique<TClienteOPC>();
    FClienteOPC->CarregaOPC(
        PastaBibliotecaPLC, FContextoEstacao.Empresa.Valor(QStringLiteral("CODIGO_EMPRESA")).toDouble(),
        FContextoEstacao.NomeEstacao, [&](TClienteOPC::TFalha falha, const QString& erro) {
            Caixa.vERRO = erro;
            FEstacao->DefineErroThread(true);
            FEstacao->DefineReiniciaThread(false);
            switch (falha) {
            case TClienteOPC::TFalha::Conexao:
                // The operator is told at once; the station stays stopped.
                MostraAdvertencia(erro);
                FEstacao->ControlaProcesso(0);
                break;
            case TClienteOPC::TFalha::Item:
                GravaErroConfiguracao(Caixa.vLinhaProducao, erro);
                break;
            case TClienteOPC::TFalha::Biblioteca:
            case TClienteOPC::TFalha::NomeLeitura:
                GravaErroConfiguracao(linhaSelecionada, erro);
                break;
            }
        });
}

void TThreadLeitura::EscreveTagPLC(int indice, const QString& valor) {
    if (vEsteira == EsteiraAsuan && FClienteOPC)
        FClienteOPC->EscreveItemOPC(indice, valor);
}

// ---------------------------------------------------------------------------------------------
// life cycle

namespace {
// The engine threads of the process.
TThreadsDoModulo& Trabalhadores() {
    static TThreadsDoModulo t;
    return t;
}
} // namespace

void TThreadLeitura::Inicia() {
    if (FIniciado.exchange(true))
        return;
    if (FEstado)
        FEstado->Inicia(TSituacaoEstacao::Iniciando);
    // The worker keeps the engine alive until its final steps are done, then lets it go.
    Trabalhadores().Inicia([eu = shared_from_this()] { eu->Execute(); },
                           [fraco = weak_from_this()] {
                               if (auto motor = fraco.lock())
                                   motor->Terminate();
                           },
                           "orvel-motor");
}

bool TThreadLeitura::TerminaTodos(int ms) {
    // The engines' last steps may hand calls to this thread: it keeps serving them while waiting.
    if (Trabalhadores().TerminaTodos(ms))
        return true;
    qCWarning(lcEngine) << "engine threads still running after" << ms << "ms";
    return false;
}

void TThreadLeitura::Terminate() {
    FTerminado = true;
    FParar = true;
    FCaixas->Acorda();
}

void TThreadLeitura::DesconectarThread() {
    bool caixaEmAndamento = false;
    {
        QMutexLocker trava(&FMutexCaixa);
        FParar = true;
        caixaEmAndamento = FCaixaEmAndamento;
    }
    pesagemAtiva = false;
    if (FClienteOPC)
        FClienteOPC->DesconectaOPC();
    // The box in progress still answers its controller; the worker closes the equipment when it ends.
    if (FPerifericos && !caixaEmAndamento)
        FPerifericos->Fecha();
    FCaixas->Acorda();
}

bool TThreadLeitura::AguardaTermino(QDeadlineTimer prazo) const {
    QMutexLocker trava(&FMutexFim);
    while (!FFinalizado)
        if (!FFinalizou.wait(&FMutexFim, prazo))
            return FFinalizado;
    return true;
}

QStringList TThreadLeitura::CaixasRecebidas() const {
    QMutexLocker trava(&FMutexFim);
    return FRecebidas;
}

void TThreadLeitura::NaThreadDaTela(std::function<void()> f) {
    QObject* contexto = FContexto;
    if (!contexto)
        return;
    // A weak reference: a job still queued when the application ends is destroyed inside Qt's own
    // event bookkeeping, where the engine's destructor (which posts deletions) would deadlock. A job
    // whose engine is already gone has nothing left to do.
    QMetaObject::invokeMethod(
        contexto,
        [fraco = weak_from_this(), f = std::move(f)] {
            const auto eu = fraco.lock();
            if (!eu)
                return;
            try {
                f();
            } catch (const std::exception& e) {
                qCWarning(lcEngine) << "tarefa na thread da tela:" << e.what();
            }
        },
        Qt::QueuedConnection);
}

void TThreadLeitura::Aguardando() {
    NaThreadDaTela([this, falhaBanco = FFalhaBanco] {
        if (!falhaBanco.isEmpty()) {
            // Until a box reaches the database again, the operator sees why boxes fail.
            FEstacao->DefineStatus(falhaBanco);
            if (vEsteira == EsteiraAsuan)
                EscreveTagPLC(98, QStringLiteral("1"));
        } else if (vEsteira == EsteiraAplipack) {
            FEstacao->DefineStatus(QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
        } else if (vEsteira == EsteiraAsuan) {
            EscreveTagPLC(98, QStringLiteral("1"));
            FEstacao->DefineStatus(QStringLiteral("ERP Disponível - Aguardando Retorno..."));
            Monitoragem(QStringLiteral("DSR: ") + FClienteOPC->TagWrite() + QStringLiteral(" = 1"));
        } else {
            FEstacao->DefineStatus(QStringLiteral("ERP Disponível - Aguardando..."));
        }
    });
}

void TThreadLeitura::Sincronizar() {
    if (vEsteira == EsteiraAsuan)
        ++FSincronizarPendente;
    NaThreadDaTela([this] {
        if (vEsteira == EsteiraAplipack) {
            FEstacao->DefineStatus(QStringLiteral("Executando Processo..."));
        } else if (vEsteira == EsteiraAsuan) {
            const auto feito = qScopeGuard([this] { --FSincronizarPendente; });
            EscreveTagPLC(98, QStringLiteral("0"));
            FEstacao->DefineStatus(QStringLiteral("Processando Retorno..."));
            Monitoragem(QStringLiteral("DSR: ") + FClienteOPC->TagWrite() + QStringLiteral(" = 0"));
            EscreveTagPLC(99, QStringLiteral("0"));
            Monitoragem(QStringLiteral("DTR: ") + FClienteOPC->TagIdent() + QStringLiteral(" = 0"));
        } else {
            FEstacao->DefineStatus(QStringLiteral("Lendo Peso..."));
        }
    });
}

void TThreadLeitura::ExecutaBotaoAtualizar() { FEstacao->SolicitaAtualizacao(); }

void TThreadLeitura::EnviaRespostaControlador(const QString& texto) {
    if (!FPerifericos)
        throw Exception(QStringLiteral("Não foi possível enviar a resposta ao controlador da linha: nenhum cliente conectado."));
    FPerifericos->EnviaRespostaControlador(texto);
}

void TThreadLeitura::LimpaVariaveis() {
    FCaixas->Limpa(TCaixa::ComPortLeitor);
    FCaixas->Limpa(TCaixa::ComPortBalanca);
    Caixa.LimpaVariaveis();
}

void TThreadLeitura::Execute() {
    Databases::VinculaThread(FBanco.get());
    AvisaEtiquetasPendentes();
    Aguardando();
    FStringAnterior.clear();
    if (FEstado)
        FEstado->DefineEstado(TSituacaoEstacao::Executando);
    bool falhou = false;
    try {
        while (!FTerminado.load()) {
            try {
                Ciclo();
            } catch (const EDatabaseError& e) {
                // A database that went away or stopped answering fails the box, not the station:
                // the connection logs in again for the next box.
                if (!FBanco || !FBanco->FalhaDoServidor(e))
                    throw;
                CaixaSemBanco(e.Message());
            }
        }
    } catch (const Exception& e) {
        falhou = true;
        CaminhoExcecao(e.Message());
    } catch (const std::exception& e) {
        falhou = true;
        CaminhoExcecao(QString::fromUtf8(e.what()));
    }
    if (FEstado) {
        if (FPerifericos)
            FPerifericos->EstadoBalanca()->DefineAviso(nullptr);
        FEstado->DefineEstado(falhou ? TSituacaoEstacao::Falha : TSituacaoEstacao::Parada);
        FEstado->Termina();
    }
    pesagemAtiva = false;
    if (FPerifericos)
        FPerifericos->FechaNaThreadDosEquipamentos();
    Monitoragem(QStringLiteral("Finally do execute \"LiberaQuerys\""));
    LiberaQuerys();
    Monitoragem(QStringLiteral("Finally do execute \"Terminate\""));
    FTerminado = true;
    Databases::DesvinculaThread(QStringLiteral("Data_Base"));
    FBanco.reset(); // the connection belongs to this thread: it is closed here
    {
        QMutexLocker trava(&FMutexFim);
        FFinalizado = true;
        FFinalizou.wakeAll();
    }
    FEstacao->NotificaTermino(this);
}

void TThreadLeitura::Ciclo() {
    LimpaVariaveis();
    Caixa.FRetorno = FLeitura->Le(Caixa, FStringAnterior);
    {
        // A reading taken as the station stops is left for the next start: the equipment may
        // already be closed, so the box could not be answered.
        QMutexLocker trava(&FMutexCaixa);
        if (FParar.load()) {
            Caixa.FRetorno.clear();
            Caixa.vERRO.clear();
        }
        FCaixaEmAndamento = !Caixa.FRetorno.isEmpty() || !Caixa.vERRO.isEmpty();
    }
    const auto fimDaCaixa = qScopeGuard([this] {
        QMutexLocker trava(&FMutexCaixa);
        FCaixaEmAndamento = false;
    });
    if (!Caixa.FRetorno.isEmpty()) {
        Monitoragem(QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + Caixa.FRetorno);
        Sincronizar();
        if (vEsteira == EsteiraAsuan || vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao)
            FStringAnterior = Caixa.FRetorno;
    }
    if (!Caixa.FRetorno.isEmpty() && Caixa.vERRO.isEmpty()) {
        {
            QMutexLocker trava(&FMutexFim);
            FRecebidas.append(Caixa.FRetorno);
            if (FRecebidas.size() > MaximoCaixasRecebidas)
                FRecebidas.removeFirst();
        }
        if (ProcessaCaixa)
            ProcessaCaixa(*this);
        else
            ProcessaCaixaProducao();
    }
    if (!Caixa.vERRO.isEmpty())
        CaminhoErro();
}

void TThreadLeitura::ProcessaCaixaProducao() {
    FValidacao->Executa(Caixa);
    FEstacao->DefineCodigoSIF(Caixa.codigoSIF);
    // A registered box whose station went away before its label: the same box coming back.
    if (Caixa.vERRO == ERROR_0005 && ImprimeEtiquetaPendente())
        return;
    if (!Caixa.vERRO.isEmpty())
        return;
    try {
        // The box is placed in its lot and registered whole or not at all; a failure rolls it back
        // before the exception path writes its row. The pre-label's lock makes a second station with
        // the same pre-label wait here, then refuse it as registered.
        TTransacao transacao;
        FRegistro->TravaPreEtiqueta(Caixa);
        FLote->Executa(Caixa);
        FRegistro->Executa(Caixa);
        // The label is built now, with the box's final number, lot and dates, checked, and kept with
        // the box until the line is answered: a box never exists without the label it is owed, nor
        // with a label that does not read back as what was registered.
        if (Caixa.vERRO.isEmpty()) {
            if (const QString reprovada = FEtiqueta->GuardaPendente(Caixa); !reprovada.isEmpty()) {
                transacao.Rollback();
                EtiquetaReprovada(reprovada);
                return;
            }
        }
        // A sample's pre-label update stands although the box is refused (ERROR_0018, ERROR_0020).
        ConfirmaCaixa(transacao);
    } catch (...) {
        // The stock entry was rolled back with the rest: no row may refer to it.
        Caixa.vIdLoteEntrada = 0;
        FEtiqueta->DescartaPendente();
        throw;
    }
    if (Caixa.vERRO.isEmpty())
        CaixaRegistrada();
}

void TThreadLeitura::ConfirmaCaixa(TTransacao& transacao) {
    bool desconhecido = false;
    try {
        transacao.Commit();
    } catch (const EDatabaseError& e) {
        // The connection went with COMMIT on its way: the server may have committed the box or not.
        if (!Caixa.vERRO.isEmpty() || Caixa.vIdLoteEntrada <= 0 || !FBanco || !FBanco->FalhaDoServidor(e))
            throw;
        desconhecido = true;
    }
    if (!desconhecido)
        return;
    // Logged in again, the box's own success row tells. A registered box goes on to its label and
    // its answer like any other; when the server cannot tell yet, the box's reading is answered as
    // when the database is down.
    bool gravada = false;
    try {
        gravada = FRegistro->CaixaGravada(Caixa);
    } catch (const EDatabaseError& e) {
        qCWarning(lcEngine).noquote() << "resultado do commit da caixa" << Caixa.FNumeroCaixa << "desconhecido:" << e.Message();
        throw;
    }
    if (!gravada)
        throw EDatabaseError(QStringLiteral("Banco de dados indisponível: a conexão caiu durante o registro da caixa, que não foi gravada."),
                             QStringLiteral("08006"));
    qCWarning(lcEngine).noquote() << "a conexão caiu na confirmação da caixa" << Caixa.FNumeroCaixa
                                  << "depois de ela ser gravada: segue para a etiqueta";
}

void TThreadLeitura::CaixaRegistrada() {
    FFalhaBanco.clear();
    if (FEstado)
        FEstado->CaixaRegistrada();
    const QString texto =
        QStringLiteral("Caixa registrada: pré-etiqueta %1, O.P %2, %3 kg, caixa %4, lote de entrada %5, lote %6 posição %7")
            .arg(Caixa.FNumeroCaixa, Caixa.numero_op, FloatToStr(Caixa.Peso_Gravar), Caixa.numeroCaixa,
                 FloatToStr(Caixa.vIdLoteEntrada), FloatToStr(Caixa.idLoteSeparacao),
                 QString::number(Caixa.sequenciaEtiqueta));
    // The plant's log keeps every registered box, also when nobody watches the station's monitor.
    qCInfo(lcEngine).noquote() << texto;
    Monitoragem(texto);

    // The label. The box is registered whatever happens to it: a label that does not come out is
    // recorded (ERROR_9992) and the error path follows.
    bool impressa = false;
    try {
        impressa = FEtiqueta->ImprimePendente();
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "etiqueta da caixa não impressa:" << e.what();
    }
    // Printed, or about to be refused to the line: the box owes nothing more.
    FEtiqueta->ConcluiPendente(Caixa);
    RespondeEtiqueta(impressa);
}

void TThreadLeitura::EtiquetaReprovada(const QString& motivo) {
    // Nothing of the box stays: the error path records the refusal with the check's own words and
    // answers the line ("400" to a controller that waits for it).
    Caixa.vIdLoteEntrada = 0;
    Caixa.vERRO = ERROR_9992 + QStringLiteral(" - ") + motivo.left(1000);
    const QString texto = QStringLiteral("Caixa recusada pela verificação da etiqueta: pré-etiqueta %1, caixa %2: %3")
                              .arg(Caixa.FNumeroCaixa, Caixa.numeroCaixa, motivo);
    qCWarning(lcEngine).noquote() << texto;
    Monitoragem(texto);
}

bool TThreadLeitura::ImprimeEtiquetaPendente() {
    const double linha = FContextoEstacao.Empresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble();
    bool impressa = false;
    if (!FEtiqueta->ImprimePendenteDaCaixaRelida(Caixa, linha, impressa))
        return false;
    FFalhaBanco.clear();
    Caixa.vERRO.clear();
    RespondeEtiqueta(impressa);
    return true;
}

void TThreadLeitura::AvisaEtiquetasPendentes() {
    const double linha = FContextoEstacao.Empresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble();
    const QString texto = FEtiqueta->AvisoEtiquetasPendentes(linha);
    if (texto.isEmpty())
        return;
    TMensagem m;
    m.Tipo = TTipoMensagem::Advertencia;
    m.Texto = texto;
    AvisaMensagem(m);
}

void TThreadLeitura::RespondeEtiqueta(bool impressa) {
    if (!impressa) {
        Caixa.vERRO = ERROR_9992;
        GravaProducaoAutomatica(Caixa.vLinhaProducao, TextoParaReal(Caixa.FNumeroCaixa, 0), Caixa.vIdLoteEntrada,
                                Caixa.data_producao, Caixa.FRetorno, Caixa.vERRO, NuloSeVazio(Caixa.numero_op));
    }
    if (vEsteira == EsteiraTorfresma)
        EnviaRespostaControlador(QStringLiteral("200: Transação OK"));
    if (Caixa.vERRO.isEmpty()) {
        Aguardando();
        ExecutaBotaoAtualizar();
    }
}

void TThreadLeitura::CaminhoErro() {
    // A refused repeat has no reading of its own: the string it repeated stays the previous one.
    if ((vEsteira == EsteiraAsuan || vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao) &&
        !Caixa.FRetorno.isEmpty())
        FStringAnterior = Caixa.FRetorno;
    const QVariant linha = Caixa.vLinhaProducao != 0 ? QVariant(Caixa.vLinhaProducao) : FContextoEstacao.Empresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO"));
    const QVariant preEtiqueta = (Caixa.FNumeroCaixa.isEmpty() || Caixa.vERRO == ERROR_0004)
                                     ? QVariant()
                                     : QVariant(TextoParaReal(Caixa.FNumeroCaixa, 0));
    const double idErro =
        GravaProducaoAutomatica(linha, preEtiqueta, Caixa.vIdLoteEntrada > 0 ? QVariant(Caixa.vIdLoteEntrada) : QVariant(),
                                Caixa.data_producao, Caixa.FRetorno, Caixa.vERRO, NuloSeVazio(Caixa.numero_op));
    FFalhaBanco.clear(); // the database took the row
    // The error pre-label names the box by its error row; a label that does not come out changes
    // nothing in the cycle.
    if (Caixa.vImprimiEtiquetaErro == 1)
        TEtiquetaErro(FContextoEstacao, *FLinha, FParar, FEtiqueta->TempoLimiteMs, FEtiqueta->VerificacaoLigada)
            .ImpressaoErro(1, Caixa.idioma_padrao, FloatToStr(idErro),
                           TOrigemEtiqueta{idErro, Caixa.vIdLoteEntrada > 0 ? Caixa.vIdLoteEntrada : 0, linha.toDouble()});
    if (vEsteira == EsteiraTorfresma)
        EnviaRespostaControlador(QStringLiteral("400: ") + Caixa.vERRO);
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::CaixaSemBanco(const QString& mensagem) {
    // The box was not recorded: the same reading sent again is a new try, not a repetition; the
    // reading itself is used up, so it is not tried again until it comes again.
    FStringAnterior.clear();
    FCaixas->Limpa(TCaixa::ssServerAutomatizacao);
    FCaixas->Limpa(TCaixa::ControleValor);
    // "Banco de dados indisponível: ..." and "Banco de dados lento: ..." say it already.
    FFalhaBanco = mensagem.startsWith(QLatin1String("Banco de dados "))
                      ? mensagem
                      : QStringLiteral("Banco de dados indisponível: ") + mensagem;
    RespondeFalha(mensagem, QVariant());
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::CaminhoExcecao(const QString& mensagem) {
    FEstacao->DefineErroThread(true);
    FEstacao->DefineReiniciaThread(FEstacao->ReiniciaAutomaticamente());
    RespondeFalha(mensagem, Caixa.vIdLoteEntrada > 0 ? QVariant(Caixa.vIdLoteEntrada) : QVariant());
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::RespondeFalha(const QString& mensagem, const QVariant& idLoteEntrada) {
    Monitoragem(QStringLiteral("ERRO: \"except on E : Exception do\"") + mensagem);
    Caixa.vERRO = ERROR_9999;
    const QString texto = Caixa.vERRO + QLatin1Char('-') + mensagem;
    try {
        if (vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao)
            EnviaRespostaControlador(QStringLiteral("500: ") + texto);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "resposta 500 não enviada:" << e.what();
    }
    try {
        GravaProducaoAutomatica(Caixa.vLinhaProducao, Caixa.FNumeroCaixa.isEmpty() ? QVariant() : QVariant(TextoParaReal(Caixa.FNumeroCaixa, 0)),
                                idLoteEntrada, Caixa.data_producao, Caixa.FRetorno, texto, NuloSeVazio(Caixa.numero_op));
    } catch (const std::exception& e) {
        // The failure may be the database itself; the operator still sees what happened.
        qCWarning(lcEngine) << "linha da falha da caixa não gravada:" << e.what();
    }
}
