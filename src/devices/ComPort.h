#pragma once
// Serial ports of the station: TComPort (one port, over QSerialPort) and TComDataPacket (cuts the
// text a port receives into packets between a start and a stop text).
//
// Port names: an absolute path is used as it is; "COMn" is $ORVEL_PORTAS/COMn when that variable
// names a folder (pseudo terminals of tests and the demo), otherwise /dev/ttyS(n-1); any other
// name is handed to QSerialPort (e.g. "ttyUSB0").
//
// Bytes become characters one to one, in the plant's Windows code page (PaginaWindows1252.h; a NUL
// shows as U+FFFD): scale frames count positions in bytes.
//
// A device that goes away while the port is open (USB adapter pulled, pty peer closed) is reported
// once (Perdida) and the port is opened again as soon as the device is back under its name
// (Recuperada); closing the port ends the attempts.
//
// Both classes live on the user-interface thread: their signals are raised there, and nobody else
// touches them while a run lasts (the reader thread only reads the mailboxes the handlers fill).

#include "Excecoes.h"
#include "ParametrizacaoPeriferico.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QSerialPort;
class TComDataPacket;

// The port's own error: the device is missing, busy or refuses a setting. Kept apart from other
// failures because a port probe treats exactly this one as "no answer".
class EComPort : public Exception {
  public:
    using Exception::Exception;
};

enum class TBitsParada : std::uint8_t { bpUm, bpUmEMeio, bpDois };

class TComPort : public QObject {
    Q_OBJECT
  public:
    // Between two attempts to reopen a port whose device went away: a device plugged back in is
    // receiving again within about a second, and the attempts cost nothing meanwhile.
    static constexpr int IntervaloReaberturaMs = 1000;

    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;

    // The device path a port name stands for (see the top of this file).
    static QString CaminhoDispositivo(const QString& nome);

    QString Port() const { return FPorta; }
    void setPort(QString nome);
    int BaudRate() const { return FBaudRate; }
    void setBaudRate(int bps);
    int DataBits() const { return FDataBits; }
    void setDataBits(int bits);
    TBitsParada StopBits() const { return FStopBits; }
    void setStopBits(TBitsParada bits);
    TParidadePeriferico Parity() const { return FParidade; }
    void setParity(TParidadePeriferico paridade);
    TControleFluxo FlowControl() const { return FControleFluxo; }
    void setFlowControl(TControleFluxo controle);

    // Opens the device with the settings above. True when the port is open afterwards (also when it
    // already was); EComPort with the device and the reason when it cannot be opened.
    bool Open();
    // Closes the port; on a port whose device went away, ends the attempts to reopen it.
    void Close();
    bool Connected() const;

    // Drops what has arrived and not been read (input) and what waits to be sent (output).
    void ClearBuffer(bool entrada, bool saida);
    // Moves up to `quantidade` characters of what has arrived into `texto`; returns how many. Waits
    // for nothing: the caller decides how long to wait (see AguardaDados).
    int ReadStr(QString& texto, int quantidade);
    // Waits at most `ms` milliseconds for data; true when something is waiting to be read.
    bool AguardaDados(int ms);
    // Sends the text (Windows code page); returns the number of bytes queued.
    int WriteStr(const QString& texto);

    // Port name, baud rate, data bits, stop bits, parity and flow control to and from an INI file.
    // StoreSettings raises EComPort when the file cannot be written; LoadSettings keeps the current
    // value of every key the file lacks.
    void StoreSettings(const QString& arquivo) const;
    void LoadSettings(const QString& arquivo);

    // The underlying port while open (tests read the line settings back through its handle).
    QSerialPort* Serial() const { return FSerial; }

  signals:
    // `quantidade` characters arrived; the attached packets have seen them already.
    void RxChar(int quantidade);
    // The device went away and the port could not be opened again: once per loss.
    void Perdida();
    // The port opened again after its device came back.
    void Recuperada();

  private:
    friend class TComDataPacket;
    void anexaPacote(TComDataPacket* pacote);
    void removePacote(TComDataPacket* pacote);
    void recebe();
    void aplicaConfiguracao();
    void recuperaPorta();
    void perdeDispositivo();
    void tentaReabrir();
    void fechaSerial();

    QString FPorta;
    int FBaudRate = 9600;
    int FDataBits = 8;
    TBitsParada FStopBits = TBitsParada::bpUm;
    TParidadePeriferico FParidade = ppNenhum;
    TControleFluxo FControleFluxo = cfNenhum;
    QSerialPort* FSerial = nullptr; // owned (child); exists only while open
    // What arrived and was not yet taken by ReadStr. Bounded: a device nobody reads from must not
    // grow the station's memory, so the oldest bytes go first, as a driver's buffer would overflow.
    QByteArray FRecebido;
    QList<QPointer<TComDataPacket>> FPacotes;
    QElapsedTimer FReaberturaRecente; // since the last reopening after a failure
    bool FRecuperacaoPendente = false;
    QTimer FReabertura;             // runs while the device is away; a child, so it follows the port to its thread
    bool FReabertaAposPerda = false; // the last reopening brought a lost device back...
    bool FRecebeuAposReabrir = false; // ...and it has sent something since
};

// The framing rules of TComDataPacket as a plain value, usable without a port:
// - without start and stop text every arrival is one packet;
// - with a start text, text before it is dropped; with a stop text, a packet ends at the stop;
// - with a start text and no stop text a packet ends where the next start begins (a scale that
//   marks only the beginning of its frames sends them back to back);
// - a start text that appears again before the stop abandons the unfinished packet (a frame cut
//   off by the scale or by noise is not glued to the next one);
// - IncludeStrings keeps the start and stop texts in the packet;
// - an unfinished packet longer than LimitePacote characters is dropped, so a device that never
//   sends the stop text cannot grow the buffer without end.
class TSeparadorPacotes {
  public:
    static constexpr int LimitePacote = 4096;

    QString StartString;
    QString StopString;
    bool IncludeStrings = false;

    // Appends what arrived and returns the packets it completed, in order.
    QStringList Adiciona(const QString& chegada);
    void Reinicia();

  private:
    QString FBuffer;
    bool FNoPacote = false; // FBuffer holds text after a start (or any text without a start text)
};

class TComDataPacket : public QObject {
    Q_OBJECT
  public:
    explicit TComDataPacket(QObject* parent = nullptr);
    ~TComDataPacket() override;

    TComPort* ComPort() const { return FPorta; }
    void setComPort(TComPort* porta);
    QString StartString() const { return FSeparador.StartString; }
    void setStartString(const QString& texto);
    QString StopString() const { return FSeparador.StopString; }
    void setStopString(const QString& texto);
    bool IncludeStrings() const { return FSeparador.IncludeStrings; }
    void setIncludeStrings(bool incluir);

  signals:
    void Packet(const QString& str);

  private:
    friend class TComPort;
    void recebe(const QString& chegada);

    QPointer<TComPort> FPorta;
    TSeparadorPacotes FSeparador;
};
