#include "PerifericosEstacao.h"

#include "Aplicacao.h"
#include "ComPort.h"
#include "EscutaControlador.h"
#include "Excecoes.h"
#include "LeituraEquipamento.h"
#include "Query.h"
#include "SocketReconectavel.h"
#include "Rotinas.h"
#include "ServicoMensagens.h"
#include "ServidorSocket.h"
#include "U_RotinaBalanca.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <initializer_list>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace {

// Warnings are the window's business: they are shown by the user-interface thread, after the
// device's own handling is over, never on the equipment's thread.
void NaTela(std::function<void()> f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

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

// A serial device that goes away while the station runs is shown to the operator once, in the words
// of a device missing at set-up (`inicio` + port name + `" não existe ou está indisponível."`); the
// port opens again by itself when the device is back. Queued: the warning box must not run inside
// the port's own failure handling.
void AvisaPerda(TComPort* porta, const QString& inicio) {
    QObject::connect(porta, &TComPort::Perdida, porta, [porta, inicio] {
        const QString texto = inicio + porta->Port() + QStringLiteral("\" não existe ou está indisponível.");
        NaTela([texto] { MostraAdvertencia(texto); });
    });
}

// A controller's connection: its bytes are cut into texts (TQuadrosControlador), and each text goes
// to the mailbox. A text that waits for its rest is taken as it is once the line has been quiet, or
// when the controller closes the connection.
void AtendeControlador(QTcpSocket* c, const std::shared_ptr<TCaixasPostais>& caixas, const QList<QByteArray>& palavras) {
    // A flood waits in the system's buffers, read as the framer drops it, never whole in memory.
    c->setReadBufferSize(16 * 1024);
    auto quadros = std::make_shared<TQuadrosControlador>(palavras);
    auto* silencio = new QTimer(c);
    silencio->setSingleShot(true);
    silencio->setInterval(TQuadrosControlador::SilencioMs);
    const auto termina = [caixas, quadros] {
        if (const auto texto = quadros->Silencio())
            caixas->ChegaQuadroControlador(*texto);
    };
    QObject::connect(c, &QTcpSocket::readyRead, c, [caixas, quadros, c, silencio] {
        for (const TQuadrosControlador::TTexto& texto : quadros->Recebe(c->readAll()))
            caixas->ChegaQuadroControlador(texto);
        if (quadros->AguardaSilencio())
            silencio->start();
        else
            silencio->stop();
    });
    QObject::connect(silencio, &QTimer::timeout, c, termina);
    QObject::connect(c, &QAbstractSocket::errorOccurred, c, [termina](QAbstractSocket::SocketError erro) {
        if (erro == QAbstractSocket::RemoteHostClosedError)
            termina();
    });
    QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
}

} // namespace

TPerifericosEstacao::TPerifericosEstacao(std::shared_ptr<TCaixasPostais> caixas) : FCaixas(std::move(caixas)) {
    Q_Balanca = std::make_unique<TQuery>();
    Q_Balanca->SQL << SqlBalanca;
    Q_ListaBalanca = std::make_unique<TQuery>();
    Q_ListaBalanca->SQL << SqlListaBalanca;
}

TPerifericosEstacao::~TPerifericosEstacao() {
    if (FThread) {
        NaThreadDosEquipamentos([this] {
            for (QObject* o : Dispositivos())
                delete o;
        });
        ParaThread();
        return;
    }
    // Set-up did not finish: the devices are still the user-interface thread's, and the engine
    // may die on the worker.
    for (QObject* o : Dispositivos())
        o->deleteLater();
}

QList<QObject*> TPerifericosEstacao::Dispositivos() const {
    QList<QObject*> r;
    for (QObject* o : std::initializer_list<QObject*>{ComPortLeitor, DataPacketLeitor, ComPortBalanca, DataPacketBalanca,
                                                      ssClientBalanca, ssClientAutomatizacao, ssServerAutomatizacao})
        if (o && !r.contains(o))
            r.append(o);
    for (const auto& o : FListaDeBalanca)
        if (o && !r.contains(o.data()))
            r.append(o.data());
    return r;
}

void TPerifericosEstacao::PassaParaThreadPropria() {
    // From here on the sockets and ports are served by a thread of their own: neither the window
    // (its grid refresh, its dialogs) nor a database call anywhere holds up a reading or an answer.
    FThread = new QThread;
    FThread->setObjectName(QStringLiteral("orvel-equipamentos"));
    FContextoThread = new QObject;
    FContextoThread->moveToThread(FThread);
    for (QObject* o : Dispositivos())
        o->moveToThread(FThread);
    FThread->start();
}

void TPerifericosEstacao::NaThreadDosEquipamentos(const std::function<void()>& f) {
    if (!FThread || QThread::currentThread() == FThread) {
        f();
        return;
    }
    // The equipment's thread never waits for another thread, so waiting for it cannot lock.
    QMetaObject::invokeMethod(FContextoThread, f, Qt::BlockingQueuedConnection);
}

void TPerifericosEstacao::ParaThread() {
    if (!FThread)
        return;
    FContextoThread->deleteLater(); // deleted as the thread ends
    FThread->quit();
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    FContextoThread = nullptr;
}

void TPerifericosEstacao::LiberaQuerys() {
    Q_Balanca.reset();
    Q_ListaBalanca.reset();
}

// ---------------------------------------------------------------------------------------------
// set-up (user-interface thread)

void TPerifericosEstacao::VerificarPerifericos(const TLocalPerifericos& local) {
    CriaPerifericos(local);
    PassaParaThreadPropria();
}

void TPerifericosEstacao::CriaPerifericos(const TLocalPerifericos& local) {
    const auto avisaFalha = [](const Exception& e) {
        MostraAdvertencia(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + e.Message());
    };

    if (local.Esteira == EsteiraAplipack) {
        ssClientAutomatizacao = new QTcpSocket;
        auto caixas = FCaixas;
        QTcpSocket* s = ssClientAutomatizacao;
        QObject::connect(s, &QTcpSocket::readyRead, s, [caixas, s] {
            caixas->ChegaTextoAplipack(s->readAll());
        });
        try {
            s->abort();
            QThread::msleep(250); // the controller needs a moment to free a connection just dropped
            ConectaSocket(s, local.Host, local.Porta);
        } catch (const Exception& e) {
            avisaFalha(e);
        }
        VerificaConexaoSocket(s);
        return;
    }
    if (local.Esteira == EsteiraTorfresma || local.Esteira == EsteiraWRAutomacao) {
        ssServerAutomatizacao = new TServidorSocket;
        auto caixas = FCaixas;
        QTcpServer* srv = ssServerAutomatizacao;
        const TEscutaControlador escuta = EscutaControlador(local.Host, local.Porta);
        const QList<QByteArray> palavras = PalavrasErroControlador(local.Esteira);
        const auto monitora = Monitora;
        const QString controlador = local.Host;
        QObject::connect(srv, &QTcpServer::newConnection, srv, [caixas, srv, escuta, palavras, monitora, controlador] {
            while (QTcpSocket* c = srv->nextPendingConnection()) {
                if (!escuta.Aceita(c->peerAddress())) {
                    // Not the line's controller: nothing it sends is read, and it is never answered.
                    const QString texto = QStringLiteral("Conexão de %1:%2 recusada: o controlador da linha é %3.")
                                              .arg(c->peerAddress().toString())
                                              .arg(c->peerPort())
                                              .arg(controlador);
                    qCWarning(lcEngine).noquote() << texto;
                    if (monitora)
                        monitora(texto);
                    c->abort();
                    c->deleteLater();
                    continue;
                }
                // Accepted clients stay children of the server, in order: the first one still
                // connected is the one answered.
                AtendeControlador(c, caixas, palavras);
            }
        });
        try {
            if (!escuta.Erro.isEmpty())
                throw Exception(QStringLiteral("%1:%2 - %3").arg(local.Host).arg(local.Porta).arg(escuta.Erro));
            if (!srv->listen(escuta.Endereco, local.Porta))
                throw Exception(QStringLiteral("%1:%2 - %3").arg(local.Host).arg(local.Porta).arg(srv->errorString()));
        } catch (const Exception& e) {
            avisaFalha(e);
        }
        return;
    }

    // serial reader and scale
    ComPortLeitor = new TComPort;
    AvisaPerda(ComPortLeitor, QStringLiteral("Leitor Serial parametrizado \""));
    DataPacketLeitor = new TComDataPacket;
    {
        auto caixas = FCaixas;
        QObject::connect(DataPacketLeitor.data(), &TComDataPacket::Packet, DataPacketLeitor.data(),
                         [caixas](const QString& Str) { caixas->ChegaPacoteLeitor(Str); });
    }
    Q_Balanca->Close();
    Q_Balanca->ParamByName(QStringLiteral("NOME_ESTACAO")).SetAsString(local.NomeEstacao);
    Q_Balanca->ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsFloat(local.CodigoEmpresa);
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
    auto* balancaRede = new TSocketReconectavel;
    ssClientBalanca = balancaRede;
    {
        auto caixas = FCaixas;
        QTcpSocket* s = ssClientBalanca;
        QObject::connect(s, &QTcpSocket::readyRead, s, [caixas, s] {
            caixas->ChegaTextoBalancaTcp(s->readAll());
        });
        // A scale whose connection drops (or that does not answer the dial) is dialled again until
        // it is back, and the next box after that is weighed. Its socket errors are not absorbed like
        // the line sockets' are: the operator learns why no box gets a weight, once per loss rather
        // than at every dial that fails meanwhile. Queued: the error dialog must not run inside the
        // socket's own failure handling.
        QObject::connect(balancaRede, &TSocketReconectavel::Perdida, s, [s](const QString& motivo) {
            const QString texto = QStringLiteral("Erro de comunicação com a balança %1: %2").arg(EnderecoSocket(s), motivo);
            NaTela([texto] { Application::HandleException(nullptr, Exception(texto)); });
        });
    }
    objBalanca = std::make_unique<TBalanca>();
    parametroPeriferico = CarregaParametrizacaoPeriferico(
        local.CodigoEmpresa, local.NomeEstacao,
        Q_Balanca->FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsInteger());
    CriaListaBalanca(local.CodigoEmpresa, local.NomeEstacao);
    SetarConfiguracaoLeitor();
    if (parametroPeriferico.TipoRotinaBalanca == QLatin1String("G"))
        SetarConfiguracaoBalancaGenerica();
    SetarConfiguracaoBalanca();
    AcompanhaBalanca();
}

void TPerifericosEstacao::AcompanhaBalanca() {
    const std::shared_ptr<TEstadoBalanca> estado = FEstadoBalanca;
    if (parametroPeriferico.balancaComunicacao == QLatin1String("I") && ssClientBalanca) {
        QTcpSocket* s = ssClientBalanca;
        QObject::connect(s, &QTcpSocket::readyRead, s, [estado] { estado->Leitura(); });
        QObject::connect(s, &QTcpSocket::connected, s, [estado] { estado->Conectada(); });
        if (auto* rede = qobject_cast<TSocketReconectavel*>(s))
            QObject::connect(rede, &TSocketReconectavel::Perdida, s, [estado, s](const QString& motivo) {
                estado->Erro(QStringLiteral("%1: %2").arg(EnderecoSocket(s), motivo));
            });
        if (s->state() == QAbstractSocket::ConnectedState)
            estado->Conectada();
        else
            estado->Erro(QStringLiteral("%1 não responde").arg(EnderecoSocket(s)));
        return;
    }
    if (!ComPortBalanca || !DataPacketBalanca)
        return;
    TComPort* porta = ComPortBalanca;
    QObject::connect(DataPacketBalanca.data(), &TComDataPacket::Packet, DataPacketBalanca.data(),
                     [estado](const QString&) { estado->Leitura(); });
    QObject::connect(porta, &TComPort::Perdida, porta,
                     [estado, porta] { estado->Erro(QStringLiteral("porta %1 perdida").arg(porta->Port())); });
    QObject::connect(porta, &TComPort::Recuperada, porta, [estado] { estado->Conectada(); });
    if (porta->Connected())
        estado->Conectada();
    else if (porta->Port().isEmpty())
        estado->Erro(QStringLiteral("nenhuma porta parametrizada"));
    else
        estado->Erro(QStringLiteral("porta %1 indisponível").arg(porta->Port()));
}

void TPerifericosEstacao::CriaListaBalanca(int codigoEmpresa, const QString& nomeEstacao) {
    if (FListaCriada)
        return;
    FListaCriada = true;
    Q_ListaBalanca->Close();
    Q_ListaBalanca->ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsInteger(codigoEmpresa);
    Q_ListaBalanca->ParamByName(QStringLiteral("NOME_ESTACAO")).SetAsString(nomeEstacao);
    Q_ListaBalanca->Open();
    for (Q_ListaBalanca->First(); !Q_ListaBalanca->Eof(); Q_ListaBalanca->Next()) {
        const TParametrizacaoPeriferico item = CarregaParametrizacaoPeriferico(
            codigoEmpresa, nomeEstacao,
            Q_ListaBalanca->FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsInteger());
        if (item.balancaComunicacao == QLatin1String("S"))
            FListaDeBalanca.append(new TComPort);
        else if (item.balancaComunicacao == QLatin1String("I"))
            FListaDeBalanca.append(new QTcpSocket);
    }
}

TComPort* TPerifericosEstacao::RetornaBalancaLista(int index) {
    if (index < 0 || index >= FListaDeBalanca.size())
        throw Exception(QStringLiteral("Índice da lista fora dos limites (%1)").arg(index));
    return qobject_cast<TComPort*>(FListaDeBalanca.at(index).data());
}

void TPerifericosEstacao::SetarConfiguracaoLeitor() {
    ConfiguraPortaLeitor(ComPortLeitor, DataPacketLeitor, parametroPeriferico);
}

void TPerifericosEstacao::SetarConfiguracaoBalancaGenerica() {
    CopiaConfiguracaoBalancaGenerica(*objBalanca, parametroPeriferico);
}

void TPerifericosEstacao::SetarConfiguracaoBalanca() {
    if (parametroPeriferico.balancaComunicacao == QLatin1String("S")) {
        FechaPeriferico(ssClientBalanca);
        TComPort* porta = RetornaBalancaLista(Q_Balanca->FieldByName(QStringLiteral("INDICE")).AsInteger());
        if (!porta)
            throw Exception(QStringLiteral("A balança padrão da estação não está em uma porta serial."));
        // The list's port replaces the one made at set-up; the scale packets now come from it.
        if (ComPortBalanca && ComPortBalanca != porta)
            ComPortBalanca->deleteLater();
        ComPortBalanca = porta;
        AvisaPerda(porta, QStringLiteral("Porta de Comunicação parametrizada \""));
        DataPacketBalanca->setComPort(porta);
        const auto caracter = [](int codigo) { return codigo == 0 ? QString() : QString(QChar(char16_t(codigo))); };
        DataPacketBalanca->setStartString(caracter(parametroPeriferico.CaracterInicio));
        DataPacketBalanca->setStopString(caracter(parametroPeriferico.CaracterFim));
        DataPacketBalanca->setIncludeStrings(false);
        if (porta->Connected())
            porta->Close();
        ConfiguraPortaBalanca(porta, parametroPeriferico);
        parametroPeriferico.id_parametro_balanca_item =
            Q_Balanca->FieldByName(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).AsFloat();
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
// closing

void TPerifericosEstacao::Fecha() {
    // Set-up made only the devices of the line's kind; the others are null and left alone.
    NaThreadDosEquipamentos([this] {
        for (QObject* d : std::initializer_list<QObject*>{ComPortLeitor, ComPortBalanca, ssClientBalanca,
                                                          ssClientAutomatizacao, ssServerAutomatizacao})
            FechaPeriferico(d);
    });
}

void TPerifericosEstacao::Descarta() {
    NaThreadDosEquipamentos([this] {
        for (QObject* d : std::initializer_list<QObject*>{ComPortLeitor, ComPortBalanca, ssClientBalanca,
                                                          ssClientAutomatizacao, ssServerAutomatizacao})
            FechaPeriferico(d);
        for (QObject* o : Dispositivos())
            delete o;
    });
    ParaThread();
}

void TPerifericosEstacao::FechaNaThreadDosEquipamentos() {
    for (QObject* d : std::initializer_list<QObject*>{ComPortLeitor, ComPortBalanca, ssClientBalanca,
                                                      ssClientAutomatizacao, ssServerAutomatizacao}) {
        if (!d)
            continue;
        QMetaObject::invokeMethod(d, [d = QPointer<QObject>(d)] { FechaPeriferico(d); }, Qt::QueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------------
// from the worker

void TPerifericosEstacao::LimpaBuffersSerial() {
    for (TComPort* p : {ComPortLeitor.data(), ComPortBalanca.data()})
        if (p)
            QMetaObject::invokeMethod(p, [p = QPointer<TComPort>(p)] {
                if (p && p->Connected())
                    p->ClearBuffer(true, true);
            }, Qt::QueuedConnection);
}

void TPerifericosEstacao::EnviaRespostaControlador(const QString& texto) {
    const QByteArray bytes = BytesWindows1252(texto);
    QTcpServer* srv = ssServerAutomatizacao;
    bool enviado = false;
    if (srv) {
        // The socket lives on the equipment's thread; the worker waits for the write to be queued
        // there (that thread never waits for the worker, so this cannot lock).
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
