#pragma once
// Unit Rotinas: how the station loads its device parameters and opens, tests, finds and closes its
// peripherals (serial scale and barcode reader, TCP scale, the line equipment's sockets), plus three
// small text utilities.
//
// Device components are handed over as QObject and told apart at run time: TComPort (serial),
// QTcpSocket (client socket), QTcpServer (server socket). Everything here runs on the
// user-interface thread (it shows warning boxes and lets socket events run while it waits), except
// FechaPeriferico, which the reader thread also calls when a run ends.

#include "ParametrizacaoPeriferico.h"

#include <QString>
#include <QtGlobal>

class QObject;
class QTcpSocket;
class TComPort;
class TComDataPacket;

// The station's device parameters for the workstation and company; ItemBalanca = 0 takes the
// station's default scale item. Parametrizado is false (and every field at its default) when the
// station has no row. Database errors reach the caller.
class TBalanca;
// The ten parser settings a generic ("G") scale takes from the station row; the weighing-sequence
// and capture-protocol settings stay at the parser's own values.
void CopiaConfiguracaoBalancaGenerica(TBalanca& objBalanca, const TParametrizacaoPeriferico& parametro);

// The station statement up to its company condition, without the item selection. The station
// window reads the same rows without the three weighing-sequence settings.
QString ComandoParametrizacaoPeriferico(bool comSequenciaPesagem);
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int CodigoEmpresa, const QString& NomeEstacao, int ItemBalanca);

// The text mappings of the parameter columns (upper case first; see the cpp for the tables).
TParidadePeriferico ParidadeDoTexto(const QString& texto);
TControleFluxo ControleFluxoDoTexto(const QString& texto, TControleFluxo padrao = cfNenhum);

// The digits 0-9 of the text, in order.
QString SomenteNumeros(const QString& texto);
// A number typed with a decimal comma ("1.234,5" = 1234.5); `padrao` when it is not a number.
double TextoParaReal(const QString& texto, double padrao);
// The module's temporary folder (QDir::tempPath() + "/TERVALIA/"), created if missing; ends with '/'.
QString PastaTemporaria();

// Whether the serial device can be opened now, exclusively: a port another program holds answers
// false. Never leaves the device open.
bool PortaSerialExiste(const QString& nomeDispositivo);

// Configures and opens the scale: a TComPort (true when opened) or a QTcpSocket (connection started;
// always false, see VerificaConexaoSocket).
bool ConfiguraPortaBalanca(QObject* componente, TParametrizacaoPeriferico parametro);
// Configures and opens the barcode reader's port and its packet splitter; true when opened.
bool ConfiguraPortaLeitor(QObject* componente, TComDataPacket* pacote, TParametrizacaoPeriferico parametro);

// Stores a serial port's settings into pasta + arquivo (blank folder = PastaTemporaria()). Never raises.
void GravaConfiguracaoPorta(QObject* componente, const QString& pasta, const QString& arquivo);
// Closes a connected serial port (saving its settings to PORT.INI first), an active client socket or
// a listening server socket. Anything else, or a component that is not open, is left alone (a serial
// port whose device went away only stops waiting for it to come back).
void FechaPeriferico(QObject* componente);

// Drops whatever the client socket had and starts connecting to host:porta (completes through the
// event loop). Use it rather than connectToHost so VerificaConexaoSocket can name the port it tried.
void ConectaSocket(QTcpSocket* socket, const QString& host, quint16 porta);
// Whether the program wants the client socket connected: ConectaSocket dialled it and
// FechaPeriferico has not closed it since.
bool SocketDeveFicarConectado(const QTcpSocket* socket);
// Dials again, when the socket is unconnected and still wanted, the address ConectaSocket dialled.
void RediscaSocket(QTcpSocket* socket);
// "host:port" the client socket dials (or is connected to), also before it connects and after it
// failed, when QTcpSocket itself reports port 0.
QString EnderecoSocket(const QTcpSocket* socket);
// Waits (at most 600 ms, events running) for the client socket to connect; warns and answers false
// when it did not.
bool VerificaConexaoSocket(QTcpSocket* socket);

// Reopens the port as `nomeDispositivo` and returns in `retorno` the first text the device sends
// within about 124 ms (31 waits of 4 ms), or empty. The port's own errors (missing, busy device) give
// an empty reply; the port stays open under that name when it opened.
void TestaPortaSerial(TComPort* porta, const QString& nomeDispositivo, QString& retorno);

// With detectar_porta_serial = 1: probes the port's current name, then COM1..COM20, and stores a
// newly found COMn for the scale item. Leaves the port open where the scale answered.
void DetectaPortaBalanca(TParametrizacaoPeriferico parametro, TComPort* porta);
// Records the port name for the record's scale item in the database (blank name: nothing).
void GravaPortaSerialBalanca(TParametrizacaoPeriferico parametro, const QString& porta);
