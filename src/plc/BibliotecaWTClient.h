#pragma once
// Loading libWTClient at run time, as the engine and orvel-diag do: the file in a given folder,
// dlopen, and the eleven exports resolved by name. Header-only so that callers never link the library
// itself (link target orvel_wtclient_api for the include path and libdl).

#include "WTClient.h"

#include <dlfcn.h>
#include <filesystem>
#include <string>

class BibliotecaWTClient {
  public:
    static constexpr const char* NomeArquivo = "libWTClient.so";
    // The station's own wording when the file is missing (it names the library as the plant knows it).
    static constexpr const char* MensagemFaltaArquivo =
        "Ocorreu uma falha na carga da biblioteca dinâmica \"WTClient.DLL\"!";

    BibliotecaWTClient() = default;
    BibliotecaWTClient(const BibliotecaWTClient&) = delete;
    BibliotecaWTClient& operator=(const BibliotecaWTClient&) = delete;
    ~BibliotecaWTClient() {
        if (FHandle)
            dlclose(FHandle);
    }

    // Loads NomeArquivo from `pasta`. On failure returns false with the reason in `erro`:
    // MensagemFaltaArquivo when the file does not exist, else the loader's own message.
    bool Carrega(const std::string& pasta, std::string& erro) {
        const std::filesystem::path caminho = std::filesystem::path(pasta) / NomeArquivo;
        std::error_code ec;
        if (!std::filesystem::exists(caminho, ec)) {
            erro = MensagemFaltaArquivo;
            return false;
        }
        FHandle = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!FHandle) {
            erro = dlerror();
            return false;
        }
        const bool ok =
            resolve(ConnectOPC, "ConnectOPC", erro) && resolve(AddOPCGroup, "AddOPCGroup", erro) &&
            resolve(NumberOfOPCItems, "NumberOfOPCItems", erro) &&
            resolve(GetOPCItemName, "GetOPCItemName", erro) && resolve(AddOPCItem, "AddOPCItem", erro) &&
            resolve(ReadOPCItem, "ReadOPCItem", erro) &&
            resolve(ConvertFileTimeToVBDate, "ConvertFileTimeToVBDate", erro) &&
            resolve(WriteOPCItem, "WriteOPCItem", erro) && resolve(RemoveOPCItem, "RemoveOPCItem", erro) &&
            resolve(RemoveOPCGroup, "RemoveOPCGroup", erro) && resolve(DisconnectOPC, "DisconnectOPC", erro);
        if (!ok) {
            dlclose(FHandle);
            FHandle = nullptr;
        }
        return ok;
    }
    bool Carregada() const { return FHandle != nullptr; }

    TConnectOPC ConnectOPC = nullptr;
    TAddOPCGroup AddOPCGroup = nullptr;
    TNumberOfOPCItems NumberOfOPCItems = nullptr;
    TGetOPCItemName GetOPCItemName = nullptr;
    TAddOPCItem AddOPCItem = nullptr;
    TReadOPCItem ReadOPCItem = nullptr;
    TConvertFileTimeToVBDate ConvertFileTimeToVBDate = nullptr;
    TWriteOPCItem WriteOPCItem = nullptr;
    TRemoveOPCItem RemoveOPCItem = nullptr;
    TRemoveOPCGroup RemoveOPCGroup = nullptr;
    TDisconnectOPC DisconnectOPC = nullptr;

  private:
    template <typename F> bool resolve(F& funcao, const char* nome, std::string& erro) {
        dlerror();
        funcao = reinterpret_cast<F>(dlsym(FHandle, nome));
        if (funcao)
            return true;
        const char* motivo = dlerror();
        erro = motivo ? motivo : std::string(nome) + ": símbolo ausente";
        return false;
    }

    void* FHandle = nullptr;
};
