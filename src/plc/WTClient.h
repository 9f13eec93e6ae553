#pragma once
/*
 * libWTClient: the PLC tag client of "Asuan" stations. The engine loads libWTClient.so at run time
 * from the host executable's folder and resolves the eleven functions below with dlsym; the typedefs
 * at the end are the pointer types it stores.
 *
 * Tags live on a Modbus TCP device:
 *   server name  "host:port" or "host:port/unit" (unit 0..255; without it the Modbus TCP default
 *                unit 255 is addressed). An IPv6 host goes between brackets: "[::1]:502".
 *   item name    a holding register number (0..65535), the 0-based address of the Modbus protocol
 *                (a PLC manual's "40101" is 100), optionally followed by "[n]", which adds n:
 *                "100[3]" is register 103. This is how the station names the 32 characters of a
 *                reading ("TagRead[0]" .. "TagRead[31]").
 *   value        a read gives the register's value as decimal text ("0".."65535"); a write sends
 *                the integer value of the text (-32768..65535, negatives as their 16-bit pattern).
 *   functions    reads: 3 (read holding registers), one register per call. Writes: 6 (write single
 *                register); a device that answers 6 as an illegal function is written from then on
 *                with 16 (write multiple registers), one register per call.
 *
 * Texts are single-byte and zero-terminated. Handles are >= 1; every failure is a negative code
 * (WTCLIENT_NAO_CONECTADO etc.), so a caller may test "< 0" or "<= 0" alike.
 *
 * Threads: every function may be called from any thread. Calls on one connection run one at a time
 * (each connection has its own lock); different connections do not wait for each other. A call that
 * talks to the device waits at most WTCLIENT_TEMPO_RESPOSTA_MS for its answer.
 *
 * A device that goes away (reset, refused, silent, talking garbage) is a disconnect, never a crash:
 * the call fails, the connection is closed, and later calls on the same handle reconnect on their own,
 * at most once per WTCLIENT_INTERVALO_RECONEXAO_MS (in between they fail at once with
 * WTCLIENT_NAO_CONECTADO instead of flooding the device with connection attempts). No C++ exception
 * leaves these functions.
 */

#include <stdint.h>

#define WTCLIENT_TAMANHO_TEXTO 100 /* bytes of a value text and of the station's name buffers */
#define WTCLIENT_TEMPO_RESPOSTA_MS 1000
#define WTCLIENT_INTERVALO_RECONEXAO_MS 1000

/* Results. */
#define WTCLIENT_OK 0
#define WTCLIENT_NAO_CONECTADO (-1)  /* unknown connection, or the device cannot be reached */
#define WTCLIENT_GRUPO_INVALIDO (-2) /* unknown group of this connection */
#define WTCLIENT_ITEM_INVALIDO (-3)  /* unknown item of this group, or an item name that is no register */
#define WTCLIENT_ARGUMENTO_INVALIDO                                                                          \
    (-4)                       /* null pointer, value text that is no 16-bit integer, short buffer */
#define WTCLIENT_RECUSADO (-5) /* the device answered with a Modbus exception (e.g. no such register) */
#define WTCLIENT_RESPOSTA_INVALIDA                                                                           \
    (-6)                            /* the device's answer is not a valid Modbus reply; connection closed */
#define WTCLIENT_FALHA_INTERNA (-7) /* out of memory or another failure inside the library */

/* OPC quality of a read: good, or bad when the read failed. */
#define WTCLIENT_QUALIDADE_BOA 192
#define WTCLIENT_QUALIDADE_RUIM 0

/* The value of a read or write (the station's "OLE variant holding a text"): zero-terminated text. */
typedef struct TVarianteOPC {
    char texto[WTCLIENT_TAMANHO_TEXTO];
} TVarianteOPC;

/* A time stamp: 100-nanosecond intervals since 1 January 1601, UTC, split in two 32-bit halves. */
typedef struct TFileTimeOPC {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
} TFileTimeOPC;

#if defined(WTCLIENT_CONSTRUINDO)
#define WTCLIENT_EXPORTA __attribute__((visibility("default")))
#else
#define WTCLIENT_EXPORTA
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a connection to the device named by `servidor`. `maquina` (the station passes "") and
 * `bufferizado` (-1 = true) are accepted and not used: the device address is all in `servidor`,
 * and every read goes to the device. Result: connection handle, or -1 when the name is not a
 * server name or the device cannot be reached within WTCLIENT_TEMPO_RESPOSTA_MS. */
WTCLIENT_EXPORTA int32_t ConnectOPC(const char* maquina, const char* servidor, int32_t bufferizado);

/* Adds a group to the connection. `nome` (may be "" or null), `taxaAtualizacao` (ms, written back
 * unchanged: reads are not cached) and `bandaMorta` (may be null) are kept for the caller's sake.
 * Result: group handle, or -1. */
WTCLIENT_EXPORTA int32_t AddOPCGroup(int32_t conexao, const char* nome, int32_t* taxaAtualizacao,
                                     float* bandaMorta);

/* Number of items the server offers: every holding register, so 65536. Result: the count, or -1. */
WTCLIENT_EXPORTA int32_t NumberOfOPCItems(int32_t conexao);

/* Writes the name of item `indice` (0-based; the register number as decimal text) into `nome`, a
 * buffer of `tamanho` bytes, zero-terminated. Result: the name's length, WTCLIENT_ITEM_INVALIDO for
 * an index out of range, WTCLIENT_ARGUMENTO_INVALIDO when the buffer is too small (it then holds ""),
 * or -1. */
WTCLIENT_EXPORTA int32_t GetOPCItemName(int32_t conexao, int32_t indice, char* nome, int32_t tamanho);

/* Adds item `nome` (register, optionally "[n]") to the group. The register is read once, so a
 * register the device does not have is refused here rather than at every poll. Result: item handle,
 * WTCLIENT_ITEM_INVALIDO for a name that is no register, WTCLIENT_RECUSADO when the device refuses
 * the register, -1 when not connected, WTCLIENT_GRUPO_INVALIDO. */
WTCLIENT_EXPORTA int32_t AddOPCItem(int32_t conexao, int32_t grupo, const char* nome);

/* Reads the item from the device. `valor` receives the decimal text ("" on failure); `horario` the
 * time of the read and `qualidade` WTCLIENT_QUALIDADE_BOA or _RUIM (either may be null).
 * Result: WTCLIENT_OK or a negative code. */
WTCLIENT_EXPORTA int32_t ReadOPCItem(int32_t conexao, int32_t grupo, int32_t item, TVarianteOPC* valor,
                                     TFileTimeOPC* horario, int32_t* qualidade);

/* Converts a time stamp into a date: days since 30 December 1899 with the time of day as the
 * fraction (UTC; no time zone shift). Result: WTCLIENT_OK or WTCLIENT_ARGUMENTO_INVALIDO. */
WTCLIENT_EXPORTA int32_t ConvertFileTimeToVBDate(const TFileTimeOPC* horario, double* data);

/* Writes the integer value of `valor->texto` to the item's register. `reservado` (the station
 * passes 0) is not used. Result: WTCLIENT_OK or a negative code. */
WTCLIENT_EXPORTA int32_t WriteOPCItem(int32_t conexao, int32_t grupo, int32_t item, const TVarianteOPC* valor,
                                      int32_t reservado);

/* Forgets an item. Result: WTCLIENT_OK or a negative code. */
WTCLIENT_EXPORTA int32_t RemoveOPCItem(int32_t conexao, int32_t grupo, int32_t item);

/* Forgets a group and its remaining items. Result: WTCLIENT_OK or a negative code. */
WTCLIENT_EXPORTA int32_t RemoveOPCGroup(int32_t conexao, int32_t grupo);

/* Closes the connection; the handle is invalid afterwards. Result: WTCLIENT_OK or -1. */
WTCLIENT_EXPORTA int32_t DisconnectOPC(int32_t conexao);

#ifdef __cplusplus
}
#endif

/* Pointer types for dlsym. */
typedef int32_t (*TConnectOPC)(const char*, const char*, int32_t);
typedef int32_t (*TAddOPCGroup)(int32_t, const char*, int32_t*, float*);
typedef int32_t (*TNumberOfOPCItems)(int32_t);
typedef int32_t (*TGetOPCItemName)(int32_t, int32_t, char*, int32_t);
typedef int32_t (*TAddOPCItem)(int32_t, int32_t, const char*);
typedef int32_t (*TReadOPCItem)(int32_t, int32_t, int32_t, TVarianteOPC*, TFileTimeOPC*, int32_t*);
typedef int32_t (*TConvertFileTimeToVBDate)(const TFileTimeOPC*, double*);
typedef int32_t (*TWriteOPCItem)(int32_t, int32_t, int32_t, const TVarianteOPC*, int32_t);
typedef int32_t (*TRemoveOPCItem)(int32_t, int32_t, int32_t);
typedef int32_t (*TRemoveOPCGroup)(int32_t, int32_t);
typedef int32_t (*TDisconnectOPC)(int32_t);

/* A short description of a result, for messages. */
static inline const char* DescricaoResultadoWTClient(int32_t resultado) {
    switch (resultado) {
    case WTCLIENT_NAO_CONECTADO:
        return "não conectado ao dispositivo";
    case WTCLIENT_GRUPO_INVALIDO:
        return "grupo inválido";
    case WTCLIENT_ITEM_INVALIDO:
        return "item inválido";
    case WTCLIENT_ARGUMENTO_INVALIDO:
        return "argumento inválido";
    case WTCLIENT_RECUSADO:
        return "recusado pelo dispositivo";
    case WTCLIENT_RESPOSTA_INVALIDA:
        return "resposta inválida do dispositivo";
    case WTCLIENT_FALHA_INTERNA:
        return "falha interna";
    default:
        return resultado >= 0 ? "ok" : "falha";
    }
}
