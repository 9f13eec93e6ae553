#pragma once
// The texts of the tag client, as pure functions: server names, item names, values and time stamps.
// Nothing here touches a socket, so every rule is tested on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wtclient {

struct EnderecoServidor {
    std::string host;
    std::string porta;          // decimal text, 1..65535 (libmodbus takes the service as text)
    std::optional<int> unidade; // Modbus unit id 0..255; none = the device's TCP default
};

// "host:port" or "host:port/unit"; an IPv6 host between brackets. Surrounding blanks are ignored.
std::optional<EnderecoServidor> InterpretaServidor(std::string_view texto);

// "R" or "R[n]" = holding register R + n, when the sum fits in 0..65535.
std::optional<int> InterpretaItem(std::string_view texto);

// The integer value of a text, as the 16-bit pattern a register holds: -32768..65535 (surrounding
// blanks allowed, an optional sign, digits only).
std::optional<std::uint16_t> InterpretaValor(std::string_view texto);

// The register's value as the caller sees it: unsigned decimal text.
std::string TextoDoValor(std::uint16_t valor);

// 100-ns intervals since 1601-01-01 UTC -> days since 1899-12-30 (the time of day as the fraction).
double FileTimeParaData(std::uint64_t intervalos);

// Microseconds since 1970-01-01 UTC -> 100-ns intervals since 1601-01-01.
std::uint64_t FileTimeDeUnix(std::int64_t microssegundos);

} // namespace wtclient
