/*
 * Parses the tag client's texts (server addresses, register items, write values) and converts time
 * stamps between the Unix and 1601-based clocks. Each parser trims blanks with semBrancos and
 * reads numbers through numero, which accepts bare digits only, so any stray sign or inner
 * character fails the whole text with nullopt.
 */
#include "NomesOPC.h"

#include <charconv>

namespace wtclient {

namespace {

std::string_view semBrancos(std::string_view t) {
    const auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && branco(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && branco(t.back()))
        t.remove_suffix(1);
    return t;
}

// Digits only (no sign, no blanks), within [0, maximo].
std::optional<long> numero(std::string_view t, long maximo) {
    // Longer texts are refused before parsing; a value past long's range is caught by from_chars'
    // error.
    if (t.empty() || t.size() > 10)
        return std::nullopt;
    long v = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars accepts a leading minus by itself, so the sign is tested here to keep the
    // digits-only rule.
    if (erro != std::errc() || fim != t.data() + t.size() || t.front() == '-' || t.front() == '+' ||
        v > maximo)
        return std::nullopt;
    return v;
}

} // namespace

std::optional<EnderecoServidor> InterpretaServidor(std::string_view texto) {
    std::string_view t = semBrancos(texto);
    EnderecoServidor e;
    // The unit is split off at the last slash first: "[::1]:502/7" gives unit 7 and leaves
    // "[::1]:502". An empty or out-of-range unit fails the whole text.
    if (const auto barra = t.rfind('/'); barra != std::string_view::npos) {
        const auto unidade = numero(t.substr(barra + 1), 255);
        if (!unidade)
            return std::nullopt;
        e.unidade = int(*unidade);
        t = t.substr(0, barra);
    }
    std::string_view host, porta;
    if (!t.empty() && t.front() == '[') {
        const auto fecha = t.find(']');
        // A bracketed host must be followed at once by ":" and a port, so "[::1]" alone fails.
        if (fecha == std::string_view::npos || fecha + 1 >= t.size() || t[fecha + 1] != ':')
            return std::nullopt;
        host = t.substr(1, fecha - 1);
        porta = t.substr(fecha + 2);
    } else {
        const auto doisPontos = t.find(':');
        // Exactly one colon is allowed, so an unbracketed IPv6 host such as "::1:502" fails.
        if (doisPontos == std::string_view::npos || t.find(':', doisPontos + 1) != std::string_view::npos)
            return std::nullopt;
        host = t.substr(0, doisPontos);
        porta = t.substr(doisPontos + 1);
    }
    const auto p = numero(porta, 65535);
    // Port 0 is refused; the port is rewritten by to_string, so "0502" becomes "502".
    if (host.empty() || !p || *p == 0)
        return std::nullopt;
    e.host = std::string(host);
    e.porta = std::to_string(*p);
    return e;
}

std::optional<int> InterpretaItem(std::string_view texto) {
    std::string_view t = semBrancos(texto);
    long deslocamento = 0;
    if (!t.empty() && t.back() == ']') {
        const auto abre = t.rfind('[');
        if (abre == std::string_view::npos)
            return std::nullopt;
        // Blanks inside the brackets are allowed: "100[ 3 ]" is register 100 with offset 3, giving
        // 103.
        const auto n = numero(semBrancos(t.substr(abre + 1, t.size() - abre - 2)), 65535);
        if (!n)
            return std::nullopt;
        deslocamento = *n;
        t = semBrancos(t.substr(0, abre));
    }
    const auto registro = numero(t, 65535);
    // "65535[1]" fails here because the sum passes 65535.
    if (!registro || *registro + deslocamento > 65535)
        return std::nullopt;
    return int(*registro + deslocamento);
}

std::optional<std::uint16_t> InterpretaValor(std::string_view texto) {
    std::string_view t = semBrancos(texto);
    bool negativo = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negativo = t.front() == '-';
        t.remove_prefix(1);
    }
    const auto v = numero(t, negativo ? 32768 : 65535);
    if (!v)
        return std::nullopt;
    // "-1" gives 65535 and "-32768" gives 32768; "-0" gives 65536, which wraps to 0.
    return static_cast<std::uint16_t>(negativo ? 65536 - *v : *v);
}

std::string TextoDoValor(std::uint16_t valor) {
    return std::to_string(valor);
}

double FileTimeParaData(std::uint64_t intervalos) {
    // 109205 days lie between 1601-01-01 and 1899-12-30; a day has 864e9 intervals of 100 ns.
    constexpr double intervalosPorDia = 864000000000.0;
    constexpr std::uint64_t inicioDatas = 109205ULL * 864000000000ULL;
    // Split so the unsigned subtraction never goes below zero: a stamp half a day past inicioDatas
    // gives 0.5, and earlier stamps give negative days.
    if (intervalos >= inicioDatas)
        return double(intervalos - inicioDatas) / intervalosPorDia;
    return -double(inicioDatas - intervalos) / intervalosPorDia;
}

std::uint64_t FileTimeDeUnix(std::int64_t microssegundos) {
    // 11644473600 s between 1601-01-01 and 1970-01-01.
    constexpr std::int64_t inicioUnix = 116444736000000000LL;
    // 0 microseconds gives 116444736000000000; times before 1970 only lower this sum.
    return std::uint64_t(inicioUnix + microssegundos * 10);
}

} // namespace wtclient
