#pragma once
// TPerifericosEstacao: the line's equipment other than the PLC: the controller's socket (a client of
// the "Aplipack" controller; a server the "Torfresma" and "WR Automação" controllers connect to), or
// the serial barcode reader and the station's scale (serial or network) with the scale's parameters
// and parser. Set-up wires each device's data into the mailboxes, where the engine reads it. A
// network scale whose connection drops is dialled again until it answers (TSocketReconectavel). The
// station's server reads only the line's controller (EscutaControlador.h), and each connection's
// bytes reach the mailbox as whole texts (TQuadrosControlador), never as whatever one read returned.
//
// Threads and ownership:
// - Owned by its TThreadLeitura; built and set up (VerificarPerifericos) on the user-interface thread
//   while the engine is built.
// - Set-up creates and opens the devices on the user-interface thread, then hands them to a thread of
//   their own (the equipment's thread), which alone touches them afterwards: neither the window nor
//   a database call on any thread can hold up a reading or an answer. Fecha and Descarta (user-
//   interface thread) and the destructor wait for their work there; from the worker,
//   FechaNaThreadDosEquipamentos and LimpaBuffersSerial queue their work to the devices and
//   EnviaRespostaControlador waits for its queued write. The equipment's thread never waits for
//   another thread. Operator warnings from the devices are queued to the user-interface thread.
// - Parametro and Balanca are written by set-up before the worker starts; afterwards only the worker
//   uses them (weighing), so they need no lock.
// - Its statements run during set-up, on the user-interface thread; LiberaQuerys runs where the
//   engine releases its own.

#include "CaixasPostais.h"
#include "EstadoBalanca.h"
#include "ParametrizacaoPeriferico.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;
class QTcpServer;
class QTcpSocket;
class TBalanca;
class TComDataPacket;
class TComPort;
class TQuery;

// Where set-up finds the station's equipment.
struct TLocalPerifericos {
    QString Esteira;        // the line's equipment supplier; anything but the network kinds is serial
    QString Host;           // the line's controller: "Aplipack" is reached at Host:Porta,
    quint16 Porta = 0;      // "Torfresma" and "WR Automação" connect from Host to the station's Porta
                            // (where the station listens: EscutaControlador.h)
    int CodigoEmpresa = 0;  // the scale parameters (serial lines) are the company's rows
    QString NomeEstacao;    // for this workstation
};

class TPerifericosEstacao final {
public:
    explicit TPerifericosEstacao(std::shared_ptr<TCaixasPostais> caixas);
    ~TPerifericosEstacao();
    TPerifericosEstacao(const TPerifericosEstacao&) = delete;
    TPerifericosEstacao& operator=(const TPerifericosEstacao&) = delete;

    // Creates and opens the devices of `local.Esteira`. A device that does not open only warns the
    // operator; throws EAbort after telling the operator when a serial station has no scale, and
    // database errors reach the caller.
    void VerificarPerifericos(const TLocalPerifericos& local);

    // Closes what set-up opened (user-interface thread).
    void Fecha();
    // The engine was not created: closes and deletes the devices at once (user-interface thread).
    void Descarta();
    // Queues the closing of each device to its own thread (the worker, when a run ends).
    void FechaNaThreadDosEquipamentos();
    // Queues the emptying of the serial reader's and scale's buffers (worker).
    void LimpaBuffersSerial();
    // Answers a "Torfresma" / "WR Automação" controller: the text in the Windows code page to the
    // first client of the station's server, no terminator. Throws when no client can take it. Worker.
    void EnviaRespostaControlador(const QString& texto);
    void LiberaQuerys();

    // Set before VerificarPerifericos: a line of the station's monitor log (a connection refused
    // on the controller's port). Called on the user-interface thread, possibly after the engine
    // ended: it must hold what it needs.
    std::function<void(const QString&)> Monitora;

    const TParametrizacaoPeriferico& Parametro() const { return parametroPeriferico; }
    // The scale parser; null on lines without a scale.
    TBalanca* Balanca() const { return objBalanca.get(); }
    // The scale's state for the plant overview (empty on lines without a scale), kept by the
    // equipment's thread; any thread reads it. Shared: it may outlive this object.
    std::shared_ptr<TEstadoBalanca> EstadoBalanca() const { return FEstadoBalanca; }

private:
    void CriaPerifericos(const TLocalPerifericos& local);
    void PassaParaThreadPropria();
    void NaThreadDosEquipamentos(const std::function<void()>& f);
    void ParaThread();
    QList<QObject*> Dispositivos() const;
    void CriaListaBalanca(int codigoEmpresa, const QString& nomeEstacao);
    TComPort* RetornaBalancaLista(int index);
    void SetarConfiguracaoLeitor();
    void SetarConfiguracaoBalancaGenerica();
    void SetarConfiguracaoBalanca();
    // Follows the station's scale (the port or connection set-up chose) into FEstadoBalanca.
    void AcompanhaBalanca();

    std::shared_ptr<TCaixasPostais> FCaixas;
    std::unique_ptr<TQuery> Q_Balanca, Q_ListaBalanca;

    QPointer<TComPort> ComPortLeitor;
    QPointer<TComDataPacket> DataPacketLeitor;
    QPointer<TComPort> ComPortBalanca;
    QPointer<TComDataPacket> DataPacketBalanca;
    QPointer<QTcpSocket> ssClientBalanca;
    QPointer<QTcpSocket> ssClientAutomatizacao;
    QPointer<QTcpServer> ssServerAutomatizacao;
    QList<QPointer<QObject>> FListaDeBalanca;
    bool FListaCriada = false;
    TParametrizacaoPeriferico parametroPeriferico;
    std::unique_ptr<TBalanca> objBalanca;
    const std::shared_ptr<TEstadoBalanca> FEstadoBalanca = std::make_shared<TEstadoBalanca>();
    QThread* FThread = nullptr;         // the equipment's thread, once set-up is done
    QObject* FContextoThread = nullptr; // lives on FThread: where the others' waits run
};
