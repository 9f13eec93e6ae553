#include "ThreadLeitura.h"

#include "Aplicacao.h"
#include "BibliotecaWTClient.h"
#include "CodigosErro.h"
#include "ComPort.h"
#include "Database.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "LeituraEquipamento.h"
#include "Query.h"
#include "Rotinas.h"
#include "ServicoMensagens.h"
#include "U_ORVEL.h"
#include "U_RotinaBalanca.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcEngine, "orvel.engine", QtInfoMsg)

namespace {

// Every call into the PLC client library, from any engine and any thread, goes through this lock:
// the library was written for one caller at a time.
QMutex MutexOPC;

// Between two polls of the PLC's identifier item. The PLC has no mailbox to wake the engine, so it
// must be asked; 20 ms keeps a box's delay far below what the conveyor notices and the network and
// the PLC nearly idle, where asking without pause would keep both (and a core) busy.
constexpr int IntervaloConsultaPLC = 20;
// Between two attempts to read a PLC that does not answer (library missing, device away).
constexpr int IntervaloNovaTentativaPLC = 1000;

QVariant NuloSeVazio(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

const QString SqlLinhaProducao = QStringLiteral(
    "select l.id_linha_producao, l.codigo_empresa, l.descricao descricao, l.codigo_almoxarifado_producao,\n"
    "       l.fornecedor_esteira_automat, l.utiliza_esteira_automatizada, l.id_layout_pre_etq_produto,\n"
    "       l.id_layout_pre_etq_quantidade, l.tipo_processo, l.codigo_fabrica, l.desativar_controle_pc_produz,\n"
    "       l.permite_selecionar_op, l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas,\n"
    "       l.possui_etapas_producao, l.localiza_op_said_prod_codbarra, l.identifica_produto_produzir,\n"
    "       l.permite_alt_dt_impres_sd_prd, l.id_layout_etq_entrada_desossa, l.id_layout_pre_etq_erro,\n"
    "       l.imprime_etiqueta_erro, l.timeout_pesagem, l.host_automatizacao, l.port_automatizacao,\n"
    "       coalesce(l.pre_etiqueta_id_tabela_pcp, 0) pre_etiqueta_id_tabela_pcp\n"
    "  from orvel_pcp.linha_producao l, orvel_fis.empresa e, orvel_pcp.usuario_linha_producao u\n"
    " where l.codigo_empresa = e.codigo_empresa\n"
    "   and e.codigo_empresa in (select x.codigo_empresa from orvel.empresas_permitidas x)\n"
    "   and l.ativa = 1\n"
    "   and l.utiliza_esteira_automatizada = 1\n"
    "   and u.usuario = trim(user)\n"
    "   and u.id_linha_producao = l.id_linha_producao\n"
    "   and l.id_linha_producao = :id_linha_producao");

// The default scale item of the station, with INDICE numbering the station's distinct port keys
// (serial port name, or ip:port) from 0 in the order of port, ip port and ip. The plant database's
// text concatenation skips a null operand (an item without ip port is keyed by its ip alone);
// NULLIF(CONCAT(...), '') gives that here, where || with a null is null.
const QString SqlBalanca = QStringLiteral(
    "SELECT PB.DESCRICAO_BALANCA, B.ID_BALANCA, PB.ID_PARAMETRO_BALANCA_ITEM, PB.PORTA, PB.ID_PARAMETRO_BALANCA,\n"
    "       TMP.INDICE, PB.PADRAO, P.CODIGO_EMPRESA, B.NOME_MODELO_BALANCA\n"
    "  FROM ORVEL_PCP.PARAMETRO_BALANCA_ITEM PB, ORVEL_PCP.BALANCA B, ORVEL_PCP.PARAMETRO_BALANCA P,\n"
    "       (SELECT ROW_NUMBER() OVER (ORDER BY X.PORTA_ITEM, X.IP_PORTA, X.IP) - 1 INDICE, X.PORTA\n"
    "          FROM (SELECT COALESCE(PBI.PORTA, NULLIF(CONCAT(PBI.IP, CASE WHEN PBI.IP_PORTA IS NOT NULL\n"
    "                                                          THEN ':' || PBI.IP_PORTA END), '')) PORTA,\n"
    "                       PBI.PORTA PORTA_ITEM, PBI.IP_PORTA, PBI.IP\n"
    "                  FROM ORVEL_PCP.PARAMETRO_BALANCA_ITEM PBI\n"
    "                  JOIN ORVEL_PCP.PARAMETRO_BALANCA PB2 ON PB2.ID_PARAMETRO_BALANCA = PBI.ID_PARAMETRO_BALANCA\n"
    "                 WHERE PB2.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "                   AND PB2.ESTACAO = :NOME_ESTACAO\n"
    "                 GROUP BY PBI.PORTA, PBI.IP_PORTA, PBI.IP) X) TMP\n"
    " WHERE PB.ID_BALANCA = B.ID_BALANCA\n"
    "   AND PB.PADRAO = 1\n"
    "   AND PB.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA\n"
    "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "   AND P.ESTACAO = :NOME_ESTACAO\n"
    "   AND COALESCE(PB.PORTA, NULLIF(CONCAT(PB.IP, CASE WHEN PB.IP_PORTA IS NOT NULL THEN ':' || PB.IP_PORTA END), ''))\n"
    "       = TMP.PORTA\n"
    " ORDER BY PB.PADRAO DESC");

const QString SqlListaBalanca = QStringLiteral(
    "SELECT ROW_NUMBER() OVER (ORDER BY TMP.PORTA) - 1 INDICE, TMP.PORTA, TMP.ID_PARAMETRO_BALANCA_ITEM\n"
    "  FROM (SELECT PBI.PORTA, MIN(PBI.ID_PARAMETRO_BALANCA_ITEM) ID_PARAMETRO_BALANCA_ITEM\n"
    "          FROM ORVEL_PCP.PARAMETRO_BALANCA_ITEM PBI, ORVEL_PCP.PARAMETRO_BALANCA PB\n"
    "         WHERE PBI.ID_PARAMETRO_BALANCA = PB.ID_PARAMETRO_BALANCA\n"
    "           AND PB.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "           AND PB.ESTACAO = :NOME_ESTACAO\n"
    "         GROUP BY PBI.PORTA) TMP\n"
    " ORDER BY TMP.PORTA");

const QString SqlInsereProducaoAutomatica = QStringLiteral(
    "insert into orvel_pcp.producao_automatica\n"
    "  (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,\n"
    "   data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp)\n"
    "values\n"
    "  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,\n"
    "   localtimestamp(0), user, :string_plc, :mensagem_erro, :id_tabela_pcp)");

const QString SqlParametrosPLC = QStringLiteral(
    "select plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1\n"
    "  from orvel_pcp.parametro_balanca\n"
    " where codigo_empresa = :codigo_empresa\n"
    "   and estacao = :estacao");

// The single-byte, zero-filled name buffer the library takes (at most 100 characters).
QByteArray BufferNome(const QString& nome) {
    QByteArray b = nome.toLatin1().left(WTCLIENT_TAMANHO_TEXTO - 1);
    b.resize(WTCLIENT_TAMANHO_TEXTO, '\0');
    return b;
}

} // namespace

std::shared_ptr<IMotorProducao> TThreadLeitura::Cria(std::shared_ptr<IEstacao> estacao) {
    return std::make_shared<TThreadLeitura>(std::move(estacao));
}

TThreadLeitura::TThreadLeitura(std::shared_ptr<IEstacao> estacao) : FEstacao(std::move(estacao)) {
    FCaixas = FEstacao->CaixasPostais();
    FContexto = new QObject;
    try {
        FRegEmpresa = FEstacao->LinhaEmpresa();
        FNomeEstacao = FEstacao->NomeEstacaoTrabalho();
        vEsteira = FRegEmpresa.Valor(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).toString();
        vImprimiEtiquetaErro = FRegEmpresa.Valor(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).toInt();
        FEstacao->LimpaMonitoragem();
        FBanco = Databases::Busca(QStringLiteral("Data_Base")).NovaConexaoMesmaSessao(QStringLiteral("Data_Base"));
        CriaQuerys();
        if (vEsteira != EsteiraAsuan)
            VerificarPerifericos();
        else
            CarregaOPC();
    } catch (...) {
        // The engine is not created: nothing it set up may stay open.
        DesconectaOPC();
        for (QObject* d : std::initializer_list<QObject*>{ComPortLeitor, ComPortBalanca, ssClientBalanca,
                                                          ssClientAutomatizacao, ssServerAutomatizacao})
            FechaPeriferico(d);
        LiberaQuerys();
        for (QObject* o : std::initializer_list<QObject*>{FContexto, ComPortLeitor, DataPacketLeitor, ComPortBalanca,
                                                          DataPacketBalanca, ssClientBalanca, ssClientAutomatizacao,
                                                          ssServerAutomatizacao})
            delete o;
        for (const auto& o : FListaDeBalanca)
            delete o.data();
        throw;
    }
}

TThreadLeitura::~TThreadLeitura() {
    // The device objects belong to the user-interface thread; the engine may die on the worker.
    for (QObject* o : std::initializer_list<QObject*>{FContexto, ComPortLeitor, DataPacketLeitor, ComPortBalanca,
                                                      DataPacketBalanca, ssClientBalanca, ssClientAutomatizacao,
                                                      ssServerAutomatizacao})
        if (o)
            o->deleteLater();
    for (const auto& o : FListaDeBalanca)
        if (o)
            o->deleteLater();
    if (FConexaoOPC != -1)
        DesconectaOPC();
}

// ---------------------------------------------------------------------------------------------
// statements

void TThreadLeitura::CriaQuerys() {
    // One statement object per use, prepared once; only Q_Aux changes its text. They name
    // "Data_Base": on the user-interface thread (set-up) that is the window's connection, on the
    // worker its own. The order, lot and registration statements come with those steps.
    Q_Aux = std::make_unique<TQuery>();
    Q_InsereProducao_Automatica = std::make_unique<TQuery>();
    Q_InsereProducao_Automatica->SQL << SqlInsereProducaoAutomatica;
    Q_LinhaProducao = std::make_unique<TQuery>();
    Q_LinhaProducao->SQL << SqlLinhaProducao;
    Q_Balanca = std::make_unique<TQuery>();
    Q_Balanca->SQL << SqlBalanca;
    Q_ListaBalanca = std::make_unique<TQuery>();
    Q_ListaBalanca->SQL << SqlListaBalanca;
}

void TThreadLeitura::LiberaQuerys() {
    Q_Aux.reset();
    Q_InsereProducao_Automatica.reset();
    Q_LinhaProducao.reset();
    Q_Balanca.reset();
    Q_ListaBalanca.reset();
}

double TThreadLeitura::GravaProducaoAutomatica(const QVariant& idLinha, const QVariant& idPreEtiqueta,
                                               const QVariant& idLoteEntrada, const QVariant& dataProducao,
                                               const QVariant& stringPlc, const QString& mensagem,
                                               const QVariant& idTabelaPcp) {
    Q_Aux->Close();
    Q_Aux->SQL.clear();
    Q_Aux->SQL << QStringLiteral("select nextval('orvel_pcp.sq_producao_automatica') id_producao_automatica from dual");
    Q_Aux->Open();
    const double id = Q_Aux->FieldByName(QStringLiteral("id_producao_automatica")).AsFloat();
    Q_Aux->Close();

    TQuery& q = *Q_InsereProducao_Automatica;
    q.ParamByName(QStringLiteral("id_producao_automatica")).SetAsFloat(id);
    q.ParamByName(QStringLiteral("id_linha_producao")).SetAsVariant(idLinha);
    q.ParamByName(QStringLiteral("id_pre_etiqueta")).SetAsVariant(idPreEtiqueta);
    q.ParamByName(QStringLiteral("id_lote_entrada")).SetAsVariant(idLoteEntrada);
    if (dataProducao.isNull())
        q.ParamByName(QStringLiteral("data_producao")).Clear();
    else
        q.ParamByName(QStringLiteral("data_producao")).SetAsDateTime(dataProducao.toDouble());
    q.ParamByName(QStringLiteral("string_plc")).SetAsVariant(stringPlc);
    q.ParamByName(QStringLiteral("mensagem_erro")).SetAsString(mensagem);
    q.ParamByName(QStringLiteral("id_tabela_pcp")).SetAsVariant(idTabelaPcp);
    q.ExecSQL();
    return id;
}

void TThreadLeitura::GravaErroConfiguracao(const QVariant& idLinha, const QString& erro) {
    GravaProducaoAutomatica(idLinha, QVariant(), QVariant(), QVariant(), QVariant(), erro, QVariant());
}

// ---------------------------------------------------------------------------------------------
// peripheral set-up (user-interface thread)

void TThreadLeitura::VerificarPerifericos() {
    const double idLinha = FRegEmpresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO")).toDouble();
    const bool todas = FRegEmpresa.Valor(QStringLiteral("DESCRICAO")).toString() == QLatin1String("TODAS");
    Q_LinhaProducao->Close();
    Q_LinhaProducao->ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(idLinha);
    Q_LinhaProducao->Open();

    TRegistro linhaTodas;
    if (todas) {
        for (const QString& f : {EsteiraAplipack, EsteiraTorfresma, EsteiraWRAutomacao}) {
            linhaTodas = FEstacao->LinhaTodasLinhas(f);
            if (!linhaTodas.Vazio()) {
                vEsteira = f;
                break;
            }
        }
    }
    const auto hostPorta = [&](QString& host, quint16& porta) {
        if (todas) {
            host = linhaTodas.Valor(QStringLiteral("HOST_AUTOMATIZACAO")).toString();
            porta = quint16(linhaTodas.Valor(QStringLiteral("PORT_AUTOMATIZACAO")).toInt());
        } else if (!Q_LinhaProducao->IsEmpty()) {
            host = Q_LinhaProducao->FieldByName(QStringLiteral("host_automatizacao")).AsString();
            porta = quint16(Q_LinhaProducao->FieldByName(QStringLiteral("port_automatizacao")).AsInteger());
        }
    };
    const auto avisaFalha = [](const Exception& e) {
        MostraAdvertencia(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + e.Message());
    };

    if (vEsteira == EsteiraAplipack) {
        ssClientAutomatizacao = new QTcpSocket;
        auto caixas = FCaixas;
        QTcpSocket* s = ssClientAutomatizacao;
        QObject::connect(s, &QTcpSocket::readyRead, s, [caixas, s] {
            caixas->ChegaTextoAplipack(s->readAll());
        });
        try {
            QString host;
            quint16 porta = 0;
            s->abort();
            QThread::msleep(250); // the controller needs a moment to free a connection just dropped
            hostPorta(host, porta);
            ConectaSocket(s, host, porta);
        } catch (const Exception& e) {
            avisaFalha(e);
        }
        VerificaConexaoSocket(s);
        return;
    }
    if (vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao) {
        ssServerAutomatizacao = new QTcpServer;
        auto caixas = FCaixas;
        QTcpServer* srv = ssServerAutomatizacao;
        QObject::connect(srv, &QTcpServer::newConnection, srv, [caixas, srv] {
            while (QTcpSocket* c = srv->nextPendingConnection()) {
                // Accepted clients stay children of the server, in order: the first one still
                // connected is the one answered.
                QObject::connect(c, &QTcpSocket::readyRead, c, [caixas, c] {
                    caixas->ChegaTextoControlador(c->readAll());
                });
                QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
            }
        });
        try {
            QString host;
            quint16 porta = 0;
            hostPorta(host, porta);
            if (!srv->listen(QHostAddress::Any, porta))
                throw Exception(QStringLiteral("%1:%2 - %3").arg(host).arg(porta).arg(srv->errorString()));
        } catch (const Exception& e) {
            avisaFalha(e);
        }
        return;
    }

    // serial reader and scale
    ComPortLeitor = new TComPort;
    DataPacketLeitor = new TComDataPacket;
    {
        auto caixas = FCaixas;
        QObject::connect(DataPacketLeitor.data(), &TComDataPacket::Packet, DataPacketLeitor.data(),
                         [caixas](const QString& Str) { caixas->ChegaPacoteLeitor(Str); });
    }
    const int empresa = FRegEmpresa.Valor(QStringLiteral("CODIGO_EMPRESA")).toInt();
    Q_Balanca->Close();
    Q_Balanca->ParamByName(QStringLiteral("NOME_ESTACAO")).SetAsString(FNomeEstacao);
    Q_Balanca->ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsFloat(empresa);
    Q_Balanca->Open();
    if (Q_Balanca->IsEmpty()) {
        TMensagem m;
        m.Tipo = TTipoMensagem::Advertencia;
        m.Texto = QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.");
        MostraMensagem(m);
        throw EAbort();
    }
    ComPortBalanca = new TComPort;
    DataPacketBalanca = new TComDataPacket;
    {
        auto caixas = FCaixas;
        QObject::connect(DataPacketBalanca.data(), &TComDataPacket::Packet, DataPacketBalanca.data(),
                         [caixas](const QString& Str) { caixas->ChegaPacoteBalanca(Str); });
    }
    ssClientBalanca = new QTcpSocket;
    {
        auto caixas = FCaixas;
        QTcpSocket* s = ssClientBalanca;
        QObject::connect(s, &QTcpSocket::readyRead, s, [caixas, s] {
            caixas->ChegaTextoBalancaTcp(s->readAll());
        });
        // The scale's socket errors are not absorbed like the line sockets' are: the operator must
        // learn why no box gets a weight.
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [s](QAbstractSocket::SocketError) {
            Application::HandleException(
                s, Exception(QStringLiteral("Erro de comunicação com a balança %1:%2: %3")
                                 .arg(s->peerName())
                                 .arg(s->peerPort())
                                 .arg(s->errorString())));
        });
    }
    objBalanca = std::make_unique<TBalanca>();
    parametroPeriferico = CarregaParametrizacaoPeriferico(
        empresa, FNomeEstacao, Q_Balanca->FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsInteger());
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        SetarConfiguracaoBalancaGenerica();
    pesagemAtiva = false;
    SetarConfiguracaoBalanca();
}

void TThreadLeitura::CriaListaBalanca() {
    if (FListaCriada)
        return;
    FListaCriada = true;
    const int empresa = FRegEmpresa.Valor(QStringLiteral("CODIGO_EMPRESA")).toInt();
    Q_ListaBalanca->Close();
    Q_ListaBalanca->ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsInteger(empresa);
    Q_ListaBalanca->ParamByName(QStringLiteral("NOME_ESTACAO")).SetAsString(FNomeEstacao);
    Q_ListaBalanca->Open();
    for (Q_ListaBalanca->First(); !Q_ListaBalanca->Eof(); Q_ListaBalanca->Next()) {
        const TParametrizacaoPeriferico item = CarregaParametrizacaoPeriferico(
            empresa, FNomeEstacao, Q_ListaBalanca->FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsInteger());
        if (item.balancaComunicacao == QLatin1String("S"))
            FListaDeBalanca.append(new TComPort);
        else if (item.balancaComunicacao == QLatin1String("I"))
            FListaDeBalanca.append(new QTcpSocket);
    }
}

TComPort* TThreadLeitura::RetornaBalancaLista(int index) {
    if (index < 0 || index >= FListaDeBalanca.size())
        throw Exception(QStringLiteral("Índice da lista fora dos limites (%1)").arg(index));
    return qobject_cast<TComPort*>(FListaDeBalanca.at(index).data());
}

void TThreadLeitura::SetarConfiguracaoLeitor() { ConfiguraPortaLeitor(ComPortLeitor, DataPacketLeitor, parametroPeriferico); }

void TThreadLeitura::SetarConfiguracaoBalancaGenerica() { CopiaConfiguracaoBalancaGenerica(*objBalanca, parametroPeriferico); }

void TThreadLeitura::SetarConfiguracaoBalanca() {
    if (parametroPeriferico.balancaComunicacao == QLatin1String("S")) {
        FechaPeriferico(ssClientBalanca);
        TComPort* porta = RetornaBalancaLista(Q_Balanca->FieldByName(QStringLiteral("INDICE")).AsInteger());
        if (!porta)
            throw Exception(QStringLiteral("A balança padrão da estação não está em uma porta serial."));
        // The list's port replaces the one made at set-up; the scale packets now come from it.
        if (ComPortBalanca && ComPortBalanca != porta)
            ComPortBalanca->deleteLater();
        ComPortBalanca = porta;
        DataPacketBalanca->setComPort(porta);
        const auto caracter = [](int codigo) { return codigo == 0 ? QString() : QString(QChar(char16_t(codigo))); };
        DataPacketBalanca->setStartString(caracter(parametroPeriferico.CaracterInicio));
        DataPacketBalanca->setStopString(caracter(parametroPeriferico.CaracterFim));
        DataPacketBalanca->setIncludeStrings(false);
        if (porta->Connected())
            porta->Close();
        ConfiguraPortaBalanca(porta, parametroPeriferico);
        parametroPeriferico.id_parametro_balanca_item = Q_Balanca->FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsFloat();
        DetectaPortaBalanca(parametroPeriferico, porta);
    } else if (parametroPeriferico.balancaComunicacao == QLatin1String("I")) {
        if (ssClientBalanca->state() == QAbstractSocket::UnconnectedState) {
            FechaPeriferico(ComPortBalanca);
            ConfiguraPortaBalanca(ssClientBalanca, parametroPeriferico);
            VerificaConexaoSocket(ssClientBalanca);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// PLC client ("Asuan")

void TThreadLeitura::CarregaOPC() {
    const QVariant linhaSelecionada = FRegEmpresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO"));
    const auto falhaConfiguracao = [&](const QString& erro, const QVariant& linha) {
        vERRO = erro;
        FEstacao->DefineErroThread(true);
        FEstacao->DefineReiniciaThread(false);
        GravaErroConfiguracao(linha, erro);
    };
    bool falhou = false;
    try {
        FBiblioteca = std::make_unique<BibliotecaWTClient>();
        std::string erro;
        QMutexLocker trava(&MutexOPC);
        const QString pasta = PastaBibliotecaPLC.isEmpty() ? QCoreApplication::applicationDirPath() : PastaBibliotecaPLC;
        if (!FBiblioteca->Carrega(pasta.toStdString(), erro))
            throw Exception(QString::fromStdString(erro));
    } catch (const Exception& e) {
        qCWarning(lcEngine) << "biblioteca do CLP:" << e.Message();
        falhou = true;
    }
    try {
        TQuery q;
        q.SQL << SqlParametrosPLC;
        q.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(FRegEmpresa.Valor(QStringLiteral("CODIGO_EMPRESA")).toDouble());
        q.ParamByName(QStringLiteral("estacao")).SetAsString(FNomeEstacao);
        q.Open();
        if (q.IsEmpty())
            throw Exception(QStringLiteral("Estação sem parâmetros do CLP"));
        TagServer = q.FieldByName(QStringLiteral("PLC_TAG_SERVER")).AsString();
        TagIdent = q.FieldByName(QStringLiteral("PLC_TAG_IDENTIFICADOR")).AsString();
        TagRead = q.FieldByName(QStringLiteral("PLC_TAG_READ_ITEM1")).AsString();
        TagWrite = q.FieldByName(QStringLiteral("PLC_TAG_WRITE_ITEM1")).AsString();
    } catch (const Exception& e) {
        qCWarning(lcEngine) << "nomes das tags:" << e.Message();
        falhou = true;
    }
    if (falhou)
        falhaConfiguracao(ERROR_9994, linhaSelecionada);

    ConectaServidorOPC(TagServer);
    if (FConexaoOPC == -1) {
        vERRO = ERROR_9995;
        FEstacao->DefineErroThread(true);
        FEstacao->DefineReiniciaThread(false);
        return;
    }
    const auto adiciona = [&](const QString& nome, int slot) {
        AdicionaItemOPC(nome, slot);
        if (FItensOPC[slot] <= 0)
            falhaConfiguracao(ERROR_9996, vLinhaProducao);
    };
    adiciona(TagWrite, 98);
    adiciona(TagIdent, 99);
    if (TagRead.trimmed().isEmpty()) {
        // Without a base name there is no name to build the 32 data items from.
        falhaConfiguracao(ERROR_9993, linhaSelecionada);
        return;
    }
    for (int n = 0; n <= QtdeTagLeitura; ++n)
        adiciona(TagRead + QLatin1Char('[') + QString::number(n) + QLatin1Char(']'), n);
}

void TThreadLeitura::ConectaServidorOPC(const QString& servidor) {
    {
        QMutexLocker trava(&MutexOPC);
        if (FBiblioteca && FBiblioteca->Carregada()) {
            const QByteArray nome = servidor.toLatin1().left(WTCLIENT_TAMANHO_TEXTO);
            FConexaoOPC = FBiblioteca->ConnectOPC("", nome.constData(), -1);
            if (FConexaoOPC != -1) {
                std::int32_t taxa = 0;
                float bandaMorta = 0.0f;
                FGrupoOPC = FBiblioteca->AddOPCGroup(FConexaoOPC, "", &taxa, &bandaMorta);
                const std::int32_t total = FBiblioteca->NumberOfOPCItems(FConexaoOPC);
                char nomeItem[WTCLIENT_TAMANHO_TEXTO];
                for (std::int32_t i = 0; i < std::min<std::int32_t>(total, 100); ++i)
                    FBiblioteca->GetOPCItemName(FConexaoOPC, i, nomeItem, sizeof nomeItem);
            }
        } else {
            FConexaoOPC = -1;
        }
    }
    if (FConexaoOPC == -1) {
        MostraAdvertencia(ERROR_9995);
        FEstacao->ControlaProcesso(0);
    }
}

void TThreadLeitura::AdicionaItemOPC(const QString& nomeItem, int slot) {
    QMutexLocker trava(&MutexOPC);
    FItensOPC[slot] = -1;
    if (!FBiblioteca || !FBiblioteca->Carregada() || FConexaoOPC == -1)
        return;
    ++FQuantidadeItensOPC;
    const QByteArray nome = BufferNome(nomeItem);
    FItensOPC[slot] = FBiblioteca->AddOPCItem(FConexaoOPC, FGrupoOPC, nome.constData());
}

void TThreadLeitura::EscreveItemOPC(int slot, const QString& valor) {
    if (vEsteira != EsteiraAsuan)
        return;
    QMutexLocker trava(&MutexOPC);
    if (!FBiblioteca || !FBiblioteca->Carregada() || FConexaoOPC == -1 || FItensOPC[slot] <= 0)
        return;
    TVarianteOPC v{};
    const QByteArray t = valor.toLatin1().left(WTCLIENT_TAMANHO_TEXTO - 1);
    std::memcpy(v.texto, t.constData(), size_t(t.size()));
    FBiblioteca->WriteOPCItem(FConexaoOPC, FGrupoOPC, FItensOPC[slot], &v, 0);
}

bool TThreadLeitura::LeItemOPC(int slot, QString& valor) {
    QMutexLocker trava(&MutexOPC);
    valor.clear();
    if (!FBiblioteca || !FBiblioteca->Carregada() || FConexaoOPC == -1 || FItensOPC[slot] <= 0)
        return false;
    TVarianteOPC v{};
    TFileTimeOPC horario{};
    std::int32_t qualidade = 0;
    const std::int32_t r = FBiblioteca->ReadOPCItem(FConexaoOPC, FGrupoOPC, FItensOPC[slot], &v, &horario, &qualidade);
    double data = 0;
    FBiblioteca->ConvertFileTimeToVBDate(&horario, &data);
    if (r != WTCLIENT_OK)
        return false;
    valor = QString::fromLatin1(v.texto, qsizetype(strnlen(v.texto, sizeof v.texto)));
    return true;
}

void TThreadLeitura::DesconectaOPC() {
    QMutexLocker trava(&MutexOPC);
    if (FConexaoOPC == -1 || !FBiblioteca || !FBiblioteca->Carregada())
        return;
    for (std::int32_t& item : FItensOPC)
        if (item > 0) {
            FBiblioteca->RemoveOPCItem(FConexaoOPC, FGrupoOPC, item);
            item = -1;
        }
    FBiblioteca->RemoveOPCGroup(FConexaoOPC, FGrupoOPC);
    FBiblioteca->DisconnectOPC(FConexaoOPC);
    FQuantidadeItensOPC = 0;
    FConexaoOPC = -1;
}

// ---------------------------------------------------------------------------------------------
// life cycle

namespace {
// The engine threads of the process. They are joined, never detached: the library that holds their
// code may only be unloaded once they have ended.
struct TTrabalhador {
    std::thread Thread;
    std::weak_ptr<TThreadLeitura> Motor;
    std::shared_ptr<std::atomic<bool>> Fim;
};
std::mutex& MutexTrabalhadores() { // guards Trabalhadores()
    static std::mutex m;
    return m;
}
struct TListaTrabalhadores {
    std::vector<TTrabalhador> Lista;
    // At process exit a thread that was never collected must not terminate the process.
    ~TListaTrabalhadores() {
        for (auto& t : Lista)
            if (t.Thread.joinable())
                t.Fim->load() ? t.Thread.join() : t.Thread.detach();
    }
};
std::vector<TTrabalhador>& Trabalhadores() {
    static TListaTrabalhadores t;
    return t.Lista;
}
// Joins the threads that have ended. Caller holds the lock.
void ColheTerminados() {
    auto& lista = Trabalhadores();
    for (auto it = lista.begin(); it != lista.end();) {
        if (it->Fim->load()) {
            it->Thread.join();
            it = lista.erase(it);
        } else {
            ++it;
        }
    }
}
} // namespace

void TThreadLeitura::Inicia() {
    if (FIniciado.exchange(true))
        return;
    auto fim = std::make_shared<std::atomic<bool>>(false);
    // The worker keeps the engine alive until its final steps are done, then lets it go.
    std::thread t([eu = shared_from_this(), fim]() mutable {
        eu->Execute();
        eu.reset();
        fim->store(true);
    });
    std::lock_guard<std::mutex> trava(MutexTrabalhadores());
    ColheTerminados();
    Trabalhadores().push_back({std::move(t), weak_from_this(), fim});
}

bool TThreadLeitura::TerminaTodos(int ms) {
    {
        std::lock_guard<std::mutex> trava(MutexTrabalhadores());
        for (auto& t : Trabalhadores())
            if (auto motor = t.Motor.lock())
                motor->Terminate();
    }
    // The engines' last steps may hand calls to this thread: keep serving them while waiting.
    QDeadlineTimer prazo(ms);
    for (;;) {
        bool todos = true;
        {
            std::lock_guard<std::mutex> trava(MutexTrabalhadores());
            ColheTerminados();
            todos = Trabalhadores().empty();
        }
        if (todos)
            return true;
        if (prazo.hasExpired())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    qCWarning(lcEngine) << "engine threads still running after" << ms << "ms";
    return false;
}

void TThreadLeitura::Terminate() {
    FTerminado = true;
    FParar = true;
    FCaixas->Acorda();
}

void TThreadLeitura::DesconectarThread() {
    FParar = true;
    if (vEsteira == EsteiraAsuan) {
        DesconectaOPC();
    } else if (vEsteira == EsteiraAplipack) {
        FechaPeriferico(ssClientAutomatizacao);
    } else if (vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao) {
        FechaPeriferico(ssServerAutomatizacao);
    } else {
        pesagemAtiva = false;
        FechaPeriferico(ComPortLeitor);
        FechaPeriferico(ComPortBalanca);
        FechaPeriferico(ssClientBalanca);
    }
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

void TThreadLeitura::FechaNaThreadDaTela(QObject* dispositivo) {
    if (!dispositivo)
        return;
    QMetaObject::invokeMethod(dispositivo, [d = QPointer<QObject>(dispositivo)] { FechaPeriferico(d); },
                              Qt::QueuedConnection);
}

void TThreadLeitura::Aguardando() {
    NaThreadDaTela([this] {
        if (vEsteira == EsteiraAplipack) {
            FEstacao->DefineStatus(QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack..."));
        } else if (vEsteira == EsteiraAsuan) {
            EscreveItemOPC(98, QStringLiteral("1"));
            FEstacao->DefineStatus(QStringLiteral("ERP Disponível - Aguardando Retorno..."));
            Monitoragem(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 1"));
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
            EscreveItemOPC(98, QStringLiteral("0"));
            FEstacao->DefineStatus(QStringLiteral("Processando Retorno..."));
            Monitoragem(QStringLiteral("DSR: ") + TagWrite + QStringLiteral(" = 0"));
            EscreveItemOPC(99, QStringLiteral("0"));
            Monitoragem(QStringLiteral("DTR: ") + TagIdent + QStringLiteral(" = 0"));
        } else {
            FEstacao->DefineStatus(QStringLiteral("Lendo Peso..."));
        }
    });
}

void TThreadLeitura::ExecutaBotaoAtualizar() { FEstacao->SolicitaAtualizacao(); }

void TThreadLeitura::EnviaRespostaControlador(const QString& texto) {
    const QByteArray bytes = BytesWindows1252(texto);
    QTcpServer* srv = ssServerAutomatizacao;
    bool enviado = false;
    if (srv) {
        // The socket lives on the user-interface thread; the worker waits for the write to be
        // queued there (the user-interface thread never waits for the worker, so this cannot lock).
        QMetaObject::invokeMethod(
            srv,
            [srv, &bytes, &enviado] {
                for (QTcpSocket* c : srv->findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
                    if (c->state() != QAbstractSocket::ConnectedState)
                        continue;
                    enviado = c->write(bytes) == bytes.size();
                    c->flush();
                    return;
                }
            },
            Qt::BlockingQueuedConnection);
    }
    if (!enviado)
        throw Exception(QStringLiteral("Não foi possível enviar a resposta ao controlador da linha: nenhum cliente conectado."));
}

void TThreadLeitura::LimpaVariaveis() {
    FCaixas->Limpa(TCaixa::ComPortLeitor);
    FCaixas->Limpa(TCaixa::ComPortBalanca);
    vERRO.clear();
    FCodigoProduto.clear();
    FNumeroCaixa.clear();
    FTemperatura.clear();
    FTipoLinha.clear();
    FPecas.clear();
    FPeso.clear();
    FPesoUN.clear();
    FSequencialProduto.clear();
    FRetorno.clear();
    numero_op.clear();
    data_producao = data_Validade = data_abate = QVariant();
    vIdLoteEntrada = vPesoPadraoReal = vIdProcesso = vEmpresa = 0;
    id_pre_etiqueta = 0;
}

void TThreadLeitura::Execute() {
    Databases::VinculaThread(FBanco.get());
    Aguardando();
    FStringAnterior.clear();
    try {
        while (!FTerminado.load())
            Ciclo();
    } catch (const Exception& e) {
        CaminhoExcecao(e.Message());
    } catch (const std::exception& e) {
        CaminhoExcecao(QString::fromUtf8(e.what()));
    }
    pesagemAtiva = false;
    for (QObject* d : std::initializer_list<QObject*>{ComPortLeitor, ComPortBalanca, ssClientBalanca,
                                                      ssClientAutomatizacao, ssServerAutomatizacao})
        FechaNaThreadDaTela(d);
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
    FRetorno = LeituraIdentificador();
    if (!FRetorno.isEmpty()) {
        Monitoragem(QStringLiteral("Valor Retorno GetValue(PLC) valido: ") + FRetorno);
        Sincronizar();
        if (vEsteira == EsteiraAsuan || vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao)
            FStringAnterior = FRetorno;
    }
    if (!FRetorno.isEmpty() && vERRO.isEmpty()) {
        if (ProcessaCaixa)
            ProcessaCaixa(*this);
        else
            ProcessaCaixaPadrao();
    }
    if (!vERRO.isEmpty())
        CaminhoErro();
}

void TThreadLeitura::ProcessaCaixaPadrao() {
    {
        QMutexLocker trava(&FMutexFim);
        FRecebidas.append(FRetorno);
    }
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::CaminhoErro() {
    if (vEsteira == EsteiraAsuan || vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao)
        FStringAnterior = FRetorno;
    const QVariant linha = vLinhaProducao != 0 ? QVariant(vLinhaProducao) : FRegEmpresa.Valor(QStringLiteral("ID_LINHA_PRODUCAO"));
    const QVariant preEtiqueta = (FNumeroCaixa.isEmpty() || vERRO == ERROR_0004)
                                     ? QVariant()
                                     : QVariant(TextoParaReal(FNumeroCaixa, 0));
    GravaProducaoAutomatica(linha, preEtiqueta, vIdLoteEntrada > 0 ? QVariant(vIdLoteEntrada) : QVariant(), data_producao,
                            FRetorno, vERRO, NuloSeVazio(numero_op));
    // The error label (vImprimiEtiquetaErro) is printed by the window's error label routine, which
    // arrives with the error list report.
    if (vEsteira == EsteiraTorfresma)
        EnviaRespostaControlador(QStringLiteral("400: ") + vERRO);
    Aguardando();
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::CaminhoExcecao(const QString& mensagem) {
    Monitoragem(QStringLiteral("ERRO: \"except on E : Exception do\"") + mensagem);
    vERRO = ERROR_9999;
    const QString texto = vERRO + QLatin1Char('-') + mensagem;
    try {
        if (vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao)
            EnviaRespostaControlador(QStringLiteral("500: ") + texto);
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "resposta 500 não enviada:" << e.what();
    }
    FEstacao->DefineErroThread(true);
    FEstacao->DefineReiniciaThread(FEstacao->ReiniciaAutomaticamente());
    try {
        GravaProducaoAutomatica(vLinhaProducao, FNumeroCaixa.isEmpty() ? QVariant() : QVariant(TextoParaReal(FNumeroCaixa, 0)),
                                vIdLoteEntrada > 0 ? QVariant(vIdLoteEntrada) : QVariant(), data_producao, FRetorno, texto,
                                NuloSeVazio(numero_op));
    } catch (const std::exception& e) {
        // The failure may be the database itself; the operator still sees the station stop.
        qCWarning(lcEngine) << "linha de falha do motor não gravada:" << e.what();
    }
    ExecutaBotaoAtualizar();
}

// ---------------------------------------------------------------------------------------------
// reading

void TThreadLeitura::Aguarda(std::uint64_t geracao, QDeadlineTimer prazo) const {
    FCaixas->AguardaAlteracao(geracao, prazo, &FParar);
}

QString TThreadLeitura::LeituraIdentificador() {
    vERRO.clear();
    ++FLeiturasIniciadas;
    if (vEsteira == EsteiraAsuan)
        return LeituraAsuan();
    if (vEsteira == EsteiraTorfresma || vEsteira == EsteiraWRAutomacao)
        return LeituraControladorServidor();
    if (vEsteira == EsteiraAplipack)
        return LeituraAplipack();
    return LeituraSerial();
}

QString TThreadLeitura::LeituraAsuan() {
    std::optional<QString> texto;
    for (;;) {
        if (FParar.load())
            return QString();
        if (FSincronizarPendente.load() > 0) {
            // The reading just taken is not yet acknowledged to the PLC.
            Aguarda(FCaixas->Geracao(), QDeadlineTimer(IntervaloConsultaPLC));
            continue;
        }
        QString v;
        ++FConsultasIdentificadorPLC;
        if (!LeItemOPC(99, v)) {
            if (FParar.load() || FalhaPLC(TFalhaPLC::LeituraIdentificador, ERROR_9996))
                return QString();
            continue;
        }
        if (v.isEmpty())
            v = QStringLiteral("0");
        if (v != QLatin1String("1")) {
            FFalhaPLC = TFalhaPLC::Nenhuma;
            // Nothing new: ask again shortly (a stop request ends the pause at once).
            Aguarda(FCaixas->Geracao(), QDeadlineTimer(IntervaloConsultaPLC));
            continue;
        }
        if (FFalhaPLC == TFalhaPLC::LeituraIdentificador)
            FFalhaPLC = TFalhaPLC::Nenhuma;
        ++FLeiturasDadosPLC;
        texto = LeDadosPLC();
        if (texto && !texto->isEmpty()) {
            FFalhaPLC = TFalhaPLC::Nenhuma;
            break;
        }
        if (FParar.load())
            return QString();
        // A reading signalled with no string or with data that cannot be read is not acknowledged,
        // so the identifier stays at 1 until the PLC clears it.
        if (texto ? FalhaPLC(TFalhaPLC::LeituraVazia, ERROR_0001) : FalhaPLC(TFalhaPLC::LeituraDados, ERROR_9997))
            return QString();
    }
    QString s = *texto;
    if (s == FStringAnterior)
        s.clear();
    if (s.isEmpty())
        vERRO = ERROR_0001;
    return s;
}

bool TThreadLeitura::FalhaPLC(TFalhaPLC falha, const QString& erro) {
    if (FFalhaPLC != falha) {
        FFalhaPLC = falha;
        vERRO = erro;
        return true;
    }
    // Already recorded: try again at a calm pace until the condition ends, rather than a row per
    // attempt.
    Aguarda(FCaixas->Geracao(), QDeadlineTimer(IntervaloNovaTentativaPLC));
    return false;
}

std::optional<QString> TThreadLeitura::LeDadosPLC() {
    QStringList valores;
    for (int n = 0; n <= QtdeTagLeitura; ++n) {
        QString t;
        if (!LeItemOPC(n, t))
            return std::nullopt;
        valores << t;
        if (t.trimmed() == QLatin1String("0"))
            break; // the rest of the slots is padding
    }
    return TextoDosCodigos(valores);
}

QString TThreadLeitura::LeituraControladorServidor() {
    QString s;
    for (;;) {
        const std::uint64_t geracao = FCaixas->Geracao();
        s = RemoveBrancos(FCaixas->Le(TCaixa::ssServerAutomatizacao));
        vERRO = ErroControlador(vEsteira, s);
        if (!vERRO.isEmpty()) {
            FCaixas->Limpa(TCaixa::ControleValor);
            FCaixas->Limpa(TCaixa::ssServerAutomatizacao);
            break;
        }
        if (!s.isEmpty() && s != FCaixas->Le(TCaixa::ControleValor))
            break;
        if (FParar.load())
            return QString();
        Aguarda(geracao, QDeadlineTimer::Forever);
    }
    const QString resultado = s != FStringAnterior ? s : QString();
    FCaixas->Escreve(TCaixa::ControleValor, s);
    Monitoragem(QStringLiteral("FStringAnterior   = ") + FStringAnterior);
    Monitoragem(QStringLiteral("String Lida Atual = ") + s);
    return resultado;
}

bool TThreadLeitura::BuscaPreEtiqueta(const QString& filtro, const QVariant& valor) {
    Q_Aux->Close();
    Q_Aux->SQL.clear();
    Q_Aux->SQL << QStringLiteral(
                      "select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra\n"
                      "  from orvel_pcp.pre_etiqueta pe\n"
                      " where ")
                      + filtro;
    Q_Aux->ParamByName(filtro.section(QLatin1Char(':'), 1).trimmed()).SetAsVariant(valor);
    Q_Aux->Open();
    if (Q_Aux->IsEmpty()) {
        vERRO = ERROR_0004;
        return false;
    }
    id_pre_etiqueta = Q_Aux->FieldByName(QStringLiteral("id_pre_etiqueta")).AsFloat();
    vLinhaProducao = Q_Aux->FieldByName(QStringLiteral("id_linha_producao")).AsInteger();
    return true;
}

void TThreadLeitura::VerificaLinha() {
    Q_LinhaProducao->Close();
    Q_LinhaProducao->ParamByName(QStringLiteral("id_linha_producao")).SetAsFloat(vLinhaProducao);
    Q_LinhaProducao->Open();
    if (Q_LinhaProducao->IsEmpty()) {
        vERRO = ERROR_0014;
        return;
    }
    vImprimiEtiquetaErro = Q_LinhaProducao->FieldByName(QStringLiteral("imprime_etiqueta_erro")).AsInteger();
    vEtiquetaOP = Q_LinhaProducao->FieldByName(QStringLiteral("pre_etiqueta_id_tabela_pcp")).AsInteger();
    vLimite = Q_LinhaProducao->FieldByName(QStringLiteral("timeout_pesagem")).AsInteger();
}

QString TThreadLeitura::LeituraAplipack() {
    QString m;
    for (;;) {
        const std::uint64_t geracao = FCaixas->Geracao();
        m = FCaixas->Le(TCaixa::ssClientAutomatizacao);
        if (!m.isEmpty() && m != FCaixas->Le(TCaixa::ControleValor))
            break;
        if (FParar.load())
            return QString();
        Aguarda(geracao, QDeadlineTimer::Forever);
    }
    Monitoragem(QStringLiteral("Retorno PLC: ") + m);
    FCaixas->Escreve(TCaixa::ControleValor, m);
    if (m.contains(QLatin1String("NO LEIDO"))) {
        vERRO = ERROR_0023;
        return QString();
    }
    const TMensagemAplipack msg = DecompoeAplipack(m);
    if (msg.alfa.isEmpty() || msg.alfa == QLatin1String("000000"))
        vERRO = ERROR_0001;
    else if (msg.gramas.isEmpty())
        vERRO = ERROR_0002;
    if (vERRO.isEmpty())
        BuscaPreEtiqueta(QStringLiteral("pe.id_alfa = :vIdAlfanumerico"),
                         msg.alfa.isEmpty() ? QStringLiteral("0") : msg.alfa);
    if (vERRO.isEmpty())
        VerificaLinha();
    if (!vERRO.isEmpty())
        return QString();
    FNumeroCaixa = CompletaZerosEsquerda(FloatToStr(id_pre_etiqueta), 10);
    return ::LeituraAplipack(msg, FloatToStr(id_pre_etiqueta));
}

QString TThreadLeitura::LeituraSerial() {
    QString leitura;
    for (;;) {
        const std::uint64_t geracao = FCaixas->Geracao();
        leitura = RemoveBrancos(FCaixas->Le(TCaixa::ComPortLeitor));
        if (!leitura.isEmpty())
            break;
        if (FParar.load())
            return QString();
        Aguarda(geracao, QDeadlineTimer::Forever);
    }
    const auto limpaBuffers = [this] {
        for (TComPort* p : {ComPortLeitor.data(), ComPortBalanca.data()})
            if (p)
                QMetaObject::invokeMethod(p, [p = QPointer<TComPort>(p)] {
                    if (p && p->Connected())
                        p->ClearBuffer(true, true);
                }, Qt::QueuedConnection);
    };
    if (leitura.size() != 25) {
        vERRO = ERROR_0019 + QStringLiteral(": ") + leitura;
        limpaBuffers();
        return LeituraZerada;
    }
    const QString id = leitura.mid(9, 10);
    if (id.trimmed().isEmpty() || id == QLatin1String("0000000000"))
        vERRO = ERROR_0001;
    if (vERRO.isEmpty()) {
        FNumeroCaixa = id;
        BuscaPreEtiqueta(QStringLiteral("pe.id_pre_etiqueta = :id_pre_etiqueta"), TextoParaReal(id, 0));
    }
    if (vERRO.isEmpty())
        VerificaLinha();
    if (vERRO.isEmpty()) {
        pesagemAtiva = true;
        Sincronizar();
        // The window is elapsed time, whatever the wall clock does (midnight, adjustments).
        const QDeadlineTimer fim(std::max(0, vLimite));
        const bool tcp = parametroPeriferico.balancaComunicacao == QLatin1String("I");
        QString peso;
        // Weighs the scale's latest text; the weight kept is the one of the last evaluation.
        const auto avalia = [&] {
            if (tcp) {
                // Each TCP fragment is taken once: the parser accumulates what it is given.
                const QString fragmento = FCaixas->Retira(TCaixa::ssClientBalanca);
                if (fragmento.isEmpty())
                    return;
                objBalanca->setUltimaLeituraBalanca(Now());
                if (const std::optional<QString> quadro = objBalanca->geraStringLeitura(fragmento))
                    peso = quadro->isEmpty() ? QString() : LeituraGenerica(*quadro);
            } else {
                const QString texto = RemoveBrancos(FCaixas->Le(TCaixa::ComPortBalanca));
                peso = texto.isEmpty() ? QString() : LeituraGenerica(texto);
            }
        };
        std::uint64_t vista = FCaixas->Geracao();
        avalia();
        while (!fim.hasExpired() && !FParar.load()) {
            Aguarda(vista, fim);
            const std::uint64_t geracao = FCaixas->Geracao();
            if (geracao != vista) {
                vista = geracao;
                avalia();
            }
        }
        // Stopped while weighing: the station no longer weighs (pesagemAtiva is off), so the box has
        // no weight and is refused, rather than going on with a weight that may not have settled.
        // The window is not waited out: the operator's stop takes effect at once.
        if (FParar.load())
            peso.clear();
        if (!peso.isEmpty())
            leitura += GramasDoPeso(peso) + QLatin1Char('g');
        else
            vERRO = ERROR_0002;
        pesagemAtiva = false;
    }
    limpaBuffers();
    return leitura;
}

QString TThreadLeitura::LeituraGenerica(const QString& vString) {
    QString resultado;
    if (!pesagemAtiva.load())
        return resultado;
    try {
        Peso_Gravar = 0;
        if (parametroPeriferico.TempoEspera > 0) {
            // The scale's settling pause; a stop request ends it.
            QDeadlineTimer pausa(parametroPeriferico.TempoEspera);
            while (!pausa.hasExpired() && !FParar.load())
                FCaixas->AguardaAlteracao(FCaixas->Geracao(), pausa, &FParar);
        }
        objBalanca->processarString(vString);
        Peso_Gravar = objBalanca->Peso();
        resultado = FloatToStr(Peso_Gravar);
    } catch (const Exception& e) {
        TMensagem m;
        m.Tipo = TTipoMensagem::Erro;
        m.Texto = QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") + e.Message();
        MostraMensagem(m);
        resultado.clear();
    }
    return resultado;
}
