#include "ConexaoModbus.h"

#include "WTClient.h"

#include <modbus.h>

#include <cerrno>

namespace wtclient {

void ConexaoModbus::Libera::operator()(modbus_t* ctx) const {
    modbus_close(ctx);
    modbus_free(ctx);
}

ConexaoModbus::ConexaoModbus(EnderecoServidor endereco) : FEndereco(std::move(endereco)) {}

ConexaoModbus::~ConexaoModbus() = default;

int ConexaoModbus::Conecta() {
    FUltimaTentativa = std::chrono::steady_clock::now();
    if (!FContexto) {
        FContexto.reset(modbus_new_tcp_pi(FEndereco.host.c_str(), FEndereco.porta.c_str()));
        if (!FContexto)
            return WTCLIENT_NAO_CONECTADO;
        // A PLC on the plant network answers in milliseconds. The engine's poll and the window's
        // handshake writes share one lock, so a silent device must not hold either of them for long;
        // libmodbus also uses this value as the connect timeout.
        constexpr uint32_t us = WTCLIENT_TEMPO_RESPOSTA_MS * 1000U;
        modbus_set_response_timeout(FContexto.get(), us / 1000000U, us % 1000000U);
        modbus_set_byte_timeout(FContexto.get(), us / 1000000U, us % 1000000U);
        if (FEndereco.unidade)
            modbus_set_slave(FContexto.get(), *FEndereco.unidade);
    }
    modbus_close(FContexto.get());
    FConectado = modbus_connect(FContexto.get()) == 0;
    if (!FConectado)
        modbus_close(FContexto.get());
    return FConectado ? WTCLIENT_OK : WTCLIENT_NAO_CONECTADO;
}

// A link that failed is tried again on demand, but not on every call: the engine polls without
// pause, and a dead device must not turn that into a stream of connection attempts.
int ConexaoModbus::Garante() {
    if (FConectado)
        return WTCLIENT_OK;
    if (std::chrono::steady_clock::now() - FUltimaTentativa <
        std::chrono::milliseconds(WTCLIENT_INTERVALO_RECONEXAO_MS))
        return WTCLIENT_NAO_CONECTADO;
    return Conecta();
}

int ConexaoModbus::Falha() {
    const int e = errno;
    if (e > MODBUS_ENOBASE && e <= EMBXGTAR)
        return WTCLIENT_RECUSADO; // the device answered properly, with an exception: the link is fine
    // Anything else leaves the stream in an unknown state (a late answer would be taken for the next
    // one), so the link is dropped and rebuilt.
    Fecha();
    if (e == EMBBADCRC || e == EMBBADDATA || e == EMBBADEXC || e == EMBUNKEXC || e == EMBBADSLAVE)
        return WTCLIENT_RESPOSTA_INVALIDA;
    return WTCLIENT_NAO_CONECTADO;
}

int ConexaoModbus::Le(int registro, std::uint16_t& valor) {
    if (const int r = Garante(); r != WTCLIENT_OK)
        return r;
    return modbus_read_registers(FContexto.get(), registro, 1, &valor) == 1 ? WTCLIENT_OK : Falha();
}

int ConexaoModbus::Escreve(int registro, std::uint16_t valor) {
    if (const int r = Garante(); r != WTCLIENT_OK)
        return r;
    // Function 6 is what every PLC takes; some only take function 16, and say so the first time.
    if (!FSoEscritaMultipla) {
        if (modbus_write_register(FContexto.get(), registro, valor) == 1)
            return WTCLIENT_OK;
        if (errno != EMBXILFUN)
            return Falha();
        FSoEscritaMultipla = true;
    }
    return modbus_write_registers(FContexto.get(), registro, 1, &valor) == 1 ? WTCLIENT_OK : Falha();
}

void ConexaoModbus::Fecha() {
    if (FContexto)
        modbus_close(FContexto.get());
    FConectado = false;
    FUltimaTentativa = std::chrono::steady_clock::now();
}

} // namespace wtclient
