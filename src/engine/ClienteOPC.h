#pragma once
// TClienteOPC: the station's client of the PLC of an "Asuan" line, through libWTClient loaded at run
// time. One connection and one group; the items sit in fixed slots: 0-31 the reading's data, 98 the
// station's handshake (write tag), 99 the PLC's identifier.
//
// Threads and ownership:
// - Owned by its TThreadLeitura. CarregaOPC runs on the user-interface thread while the engine is
//   built; the client is destroyed with the engine, on whichever thread lets it go last (the
//   destructor disconnects).
// - LeItemOPC and LeDadosPLC run on the worker; EscreveItemOPC on the user-interface thread (the
//   handshake jobs and the window's writes); DesconectaOPC on either.
// - MutexOPC (process-wide, in the .cpp) guards every call into the library and the connection,
//   group and item handles of every client.
// - The tag names are written by CarregaOPC before the worker starts and only read afterwards.
// - The client never writes a row nor talks to the operator: set-up failures go to the caller's
//   callback, which records them.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BibliotecaWTClient;

class TClienteOPC final {
public:
    // What failed while setting up, with its error code.
    enum class TFalha {
        Biblioteca, // ERROR_9994: the library did not load or the station's tag names were not read
        Conexao,    // ERROR_9995: no connection to the server; set-up stops there
        Item,       // ERROR_9996: the server refused an item
        NomeLeitura // ERROR_9993: no base name for the data items; set-up stops there
    };
    using TAvisoFalha = std::function<void(TFalha falha, const QString& erro)>;

    static constexpr int QtdeTagLeitura = 31; // the data items are numbered 0..QtdeTagLeitura

    TClienteOPC();
    ~TClienteOPC();
    TClienteOPC(const TClienteOPC&) = delete;
    TClienteOPC& operator=(const TClienteOPC&) = delete;

    // Loads the library from `pasta` (empty: the executable's folder), reads the station's tag names,
    // connects and adds the items. Each failure is handed to `falha` as it happens; an exception
    // thrown there ends set-up and reaches the caller.
    void CarregaOPC(const QString& pasta, double codigoEmpresa, const QString& estacao, const TAvisoFalha& falha);
    // False when there is no connection (library not loaded, server away).
    bool ConectaServidorOPC(const QString& servidor);
    // The item's handle goes to `slot`; -1 there when it could not be added.
    void AdicionaItemOPC(const QString& nomeItem, int slot);
    // Does nothing when the slot has no item.
    void EscreveItemOPC(int slot, const QString& valor);
    // False (and an empty `valor`) when the slot has no item or the read failed.
    bool LeItemOPC(int slot, QString& valor);
    // The reading in slots 0-31; nothing when a slot fails.
    std::optional<QString> LeDadosPLC();
    void DesconectaOPC();

    QString TagIdent() const { return FTagIdent; }
    QString TagWrite() const { return FTagWrite; }

private:
    std::unique_ptr<BibliotecaWTClient> FBiblioteca;
    QString FTagServer, FTagIdent, FTagRead, FTagWrite;
    std::int32_t FConexaoOPC = -1;
    std::int32_t FGrupoOPC = -1;
    std::array<std::int32_t, 100> FItensOPC{};
    int FQuantidadeItensOPC = 0;
};
