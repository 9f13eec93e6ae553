#pragma once
// One Modbus TCP link to a device: only moves register values. It owns its modbus_t, keeps track
// of whether the link is up, and reconnects on demand after a failure, no more often than the
// reconnection interval. Not thread-safe on its own: the connection that owns it holds the lock.

#include "NomesOPC.h"

#include <chrono>
#include <cstdint>
#include <memory>

struct _modbus;

namespace wtclient {

class ConexaoModbus {
  public:
    explicit ConexaoModbus(EnderecoServidor endereco);
    ~ConexaoModbus();
    ConexaoModbus(const ConexaoModbus&) = delete;
    ConexaoModbus& operator=(const ConexaoModbus&) = delete;

    // First connection. Result: WTCLIENT_OK or WTCLIENT_NAO_CONECTADO.
    int Conecta();
    // Results: WTCLIENT_OK or a negative WTCLIENT_ code; after a transport failure the link is
    // closed and the next call reconnects (see Garante).
    int Le(int registro, std::uint16_t& valor);
    int Escreve(int registro, std::uint16_t valor);
    void Fecha();

  private:
    struct Libera {
        void operator()(_modbus* ctx) const;
    };
    int Garante();
    int Falha(); // classifies errno after a failed libmodbus call

    EnderecoServidor FEndereco;
    std::unique_ptr<_modbus, Libera> FContexto;
    bool FConectado = false;
    // The device answered function 6 (write single register) as an illegal function: it takes its
    // writes through function 16 (write multiple registers), one register at a time.
    bool FSoEscritaMultipla = false;
    std::chrono::steady_clock::time_point FUltimaTentativa{};
};

} // namespace wtclient
