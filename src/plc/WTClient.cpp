// The exports of libWTClient: handle bookkeeping (connections, their groups and items) over
// ConexaoModbus. Every export catches everything: no C++ exception may cross into the engine.

#define WTCLIENT_CONSTRUINDO
#include "WTClient.h"

#include "ConexaoModbus.h"
#include "NomesOPC.h"

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

using namespace wtclient;

namespace {

constexpr int32_t quantidadeItensServidor = 65536; // every holding register is an item

struct Item {
    int32_t grupo;
    int registro;
};

// One connection handle. FTrava guards everything below it, the link included: libmodbus contexts
// must not be used by two threads at once.
struct Conexao {
    std::mutex FTrava;
    ConexaoModbus FLink;
    bool FAberta = true; // false once DisconnectOPC ran (a caller may still hold the pointer)
    std::set<int32_t> FGrupos;
    std::map<int32_t, Item> FItens;
    int32_t FProximoGrupo = 1;
    int32_t FProximoItem = 1;

    explicit Conexao(EnderecoServidor e) : FLink(std::move(e)) {}
};

// The table of connection handles. Its lock guards only the table; a call looks its connection up,
// lets go of the table and then takes the connection's own lock, so a slow device never blocks calls
// on other connections.
class Registro {
  public:
    static Registro& Instancia() {
        static Registro r;
        return r;
    }
    int32_t Adiciona(std::shared_ptr<Conexao> c) {
        std::lock_guard trava(FTrava);
        const int32_t h = FProximo++;
        FConexoes.emplace(h, std::move(c));
        return h;
    }
    std::shared_ptr<Conexao> Busca(int32_t h) {
        std::lock_guard trava(FTrava);
        const auto i = FConexoes.find(h);
        return i == FConexoes.end() ? nullptr : i->second;
    }
    std::shared_ptr<Conexao> Retira(int32_t h) {
        std::lock_guard trava(FTrava);
        const auto i = FConexoes.find(h);
        if (i == FConexoes.end())
            return nullptr;
        auto c = std::move(i->second);
        FConexoes.erase(i);
        return c;
    }

  private:
    std::mutex FTrava;
    std::map<int32_t, std::shared_ptr<Conexao>> FConexoes;
    int32_t FProximo = 1;
};

// Runs `corpo` with the connection locked; unknown or closed handles give WTCLIENT_NAO_CONECTADO.
template <typename F> int32_t comConexao(int32_t h, F&& corpo) {
    try {
        const auto c = Registro::Instancia().Busca(h);
        if (!c)
            return WTCLIENT_NAO_CONECTADO;
        std::lock_guard trava(c->FTrava);
        if (!c->FAberta)
            return WTCLIENT_NAO_CONECTADO;
        return corpo(*c);
    } catch (...) {
        return WTCLIENT_FALHA_INTERNA;
    }
}

// The item of the group, or the code that says why not.
int32_t buscaItem(Conexao& c, int32_t grupo, int32_t item, const Item*& encontrado) {
    if (!c.FGrupos.count(grupo))
        return WTCLIENT_GRUPO_INVALIDO;
    const auto i = c.FItens.find(item);
    if (i == c.FItens.end() || i->second.grupo != grupo)
        return WTCLIENT_ITEM_INVALIDO;
    encontrado = &i->second;
    return WTCLIENT_OK;
}

TFileTimeOPC agora() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const std::uint64_t ft = FileTimeDeUnix(us);
    return TFileTimeOPC{uint32_t(ft & 0xFFFFFFFFU), uint32_t(ft >> 32)};
}

} // namespace

extern "C" {

int32_t ConnectOPC(const char* /*maquina*/, const char* servidor, int32_t /*bufferizado*/) {
    try {
        if (!servidor)
            return WTCLIENT_NAO_CONECTADO;
        auto endereco = InterpretaServidor(servidor);
        if (!endereco)
            return WTCLIENT_NAO_CONECTADO;
        auto c = std::make_shared<Conexao>(std::move(*endereco));
        if (c->FLink.Conecta() != WTCLIENT_OK)
            return WTCLIENT_NAO_CONECTADO;
        return Registro::Instancia().Adiciona(std::move(c));
    } catch (...) {
        return WTCLIENT_NAO_CONECTADO;
    }
}

int32_t AddOPCGroup(int32_t conexao, const char* /*nome*/, int32_t* /*taxaAtualizacao*/,
                    float* /*bandaMorta*/) {
    return comConexao(conexao, [](Conexao& c) {
        const int32_t g = c.FProximoGrupo++;
        c.FGrupos.insert(g);
        return g;
    });
}

int32_t NumberOfOPCItems(int32_t conexao) {
    return comConexao(conexao, [](Conexao&) { return quantidadeItensServidor; });
}

int32_t GetOPCItemName(int32_t conexao, int32_t indice, char* nome, int32_t tamanho) {
    return comConexao(conexao, [&](Conexao&) -> int32_t {
        if (!nome || tamanho <= 0)
            return WTCLIENT_ARGUMENTO_INVALIDO;
        nome[0] = '\0';
        if (indice < 0 || indice >= quantidadeItensServidor)
            return WTCLIENT_ITEM_INVALIDO;
        const std::string texto = std::to_string(indice);
        if (int32_t(texto.size()) >= tamanho)
            return WTCLIENT_ARGUMENTO_INVALIDO;
        std::memcpy(nome, texto.c_str(), texto.size() + 1);
        return int32_t(texto.size());
    });
}

int32_t AddOPCItem(int32_t conexao, int32_t grupo, const char* nome) {
    return comConexao(conexao, [&](Conexao& c) -> int32_t {
        if (!c.FGrupos.count(grupo))
            return WTCLIENT_GRUPO_INVALIDO;
        if (!nome)
            return WTCLIENT_ARGUMENTO_INVALIDO;
        // The station hands over a 100-byte buffer; never read past it even without a terminator.
        const auto registro = InterpretaItem(std::string_view(nome, strnlen(nome, WTCLIENT_TAMANHO_TEXTO)));
        if (!registro)
            return WTCLIENT_ITEM_INVALIDO;
        std::uint16_t valor = 0;
        if (const int r = c.FLink.Le(*registro, valor); r != WTCLIENT_OK)
            return r;
        const int32_t h = c.FProximoItem++;
        c.FItens.emplace(h, Item{grupo, *registro});
        return h;
    });
}

int32_t ReadOPCItem(int32_t conexao, int32_t grupo, int32_t item, TVarianteOPC* valor, TFileTimeOPC* horario,
                    int32_t* qualidade) {
    // The outputs say "failed" until a read succeeds, whatever path returns.
    if (valor)
        valor->texto[0] = '\0';
    if (qualidade)
        *qualidade = WTCLIENT_QUALIDADE_RUIM;
    if (horario)
        *horario = agora();
    if (!valor)
        return WTCLIENT_ARGUMENTO_INVALIDO;
    return comConexao(conexao, [&](Conexao& c) -> int32_t {
        const Item* i = nullptr;
        if (const int32_t r = buscaItem(c, grupo, item, i); r != WTCLIENT_OK)
            return r;
        std::uint16_t v = 0;
        if (const int r = c.FLink.Le(i->registro, v); r != WTCLIENT_OK)
            return r;
        const std::string texto = TextoDoValor(v);
        std::memcpy(valor->texto, texto.c_str(), texto.size() + 1);
        if (qualidade)
            *qualidade = WTCLIENT_QUALIDADE_BOA;
        if (horario)
            *horario = agora();
        return WTCLIENT_OK;
    });
}

int32_t ConvertFileTimeToVBDate(const TFileTimeOPC* horario, double* data) {
    if (!horario || !data)
        return WTCLIENT_ARGUMENTO_INVALIDO;
    *data = FileTimeParaData((std::uint64_t(horario->dwHighDateTime) << 32) | horario->dwLowDateTime);
    return WTCLIENT_OK;
}

int32_t WriteOPCItem(int32_t conexao, int32_t grupo, int32_t item, const TVarianteOPC* valor,
                     int32_t /*reservado*/) {
    return comConexao(conexao, [&](Conexao& c) -> int32_t {
        const Item* i = nullptr;
        if (const int32_t r = buscaItem(c, grupo, item, i); r != WTCLIENT_OK)
            return r;
        if (!valor)
            return WTCLIENT_ARGUMENTO_INVALIDO;
        const auto v =
            InterpretaValor(std::string_view(valor->texto, strnlen(valor->texto, sizeof valor->texto)));
        if (!v)
            return WTCLIENT_ARGUMENTO_INVALIDO;
        return c.FLink.Escreve(i->registro, *v);
    });
}

int32_t RemoveOPCItem(int32_t conexao, int32_t grupo, int32_t item) {
    return comConexao(conexao, [&](Conexao& c) -> int32_t {
        const Item* i = nullptr;
        if (const int32_t r = buscaItem(c, grupo, item, i); r != WTCLIENT_OK)
            return r;
        c.FItens.erase(item);
        return WTCLIENT_OK;
    });
}

int32_t RemoveOPCGroup(int32_t conexao, int32_t grupo) {
    return comConexao(conexao, [&](Conexao& c) -> int32_t {
        if (!c.FGrupos.erase(grupo))
            return WTCLIENT_GRUPO_INVALIDO;
        std::erase_if(c.FItens, [grupo](const auto& par) { return par.second.grupo == grupo; });
        return WTCLIENT_OK;
    });
}

int32_t DisconnectOPC(int32_t conexao) {
    try {
        const auto c = Registro::Instancia().Retira(conexao);
        if (!c)
            return WTCLIENT_NAO_CONECTADO;
        std::lock_guard trava(c->FTrava);
        c->FAberta = false;
        c->FLink.Fecha();
        return WTCLIENT_OK;
    } catch (...) {
        return WTCLIENT_FALHA_INTERNA;
    }
}

} // extern "C"
