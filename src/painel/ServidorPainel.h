#pragma once
// The overview's HTTP side (cpp-httplib): the page and its scripts, the tiles' snapshot
// (/api/linhas), the event stream (/api/eventos, Server-Sent Events), the plots' data, the box
// search and the label pictures.
//
// Threads: each connection is served by a worker of a bounded pool; a stream keeps its worker
// while it is open and only ever waits on the listener's memory or on its own socket (bounded by
// the write limit), so a slow or vanished browser holds up nobody else. Streams are limited so
// that workers always remain for the other requests; connections beyond the pool wait in a bounded
// queue, and beyond it in the system's accept queue.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class TCentralEventos;
class TReservaPainel;

struct TOpcoesPainel {
    std::string conninfo;
    std::string endereco = "127.0.0.1";
    int porta = 8080;
    std::string token;        // required on every request when not empty
    int trabalhadores = 48;   // pool of HTTP workers
    int maximoFluxos = 32;    // open event streams at once
    int filaMaxima = 256;     // connections waiting for a worker
    int conexoesBanco = 6;    // connections of the requests to the database
};

// The address is the loopback (127.0.0.0/8, ::1, localhost).
bool EnderecoLocal(const std::string& endereco);

class TServidorPainel {
public:
    explicit TServidorPainel(TOpcoesPainel opcoes);
    ~TServidorPainel();
    // Binds the address; false with the reason in `erro`. Then Executa serves until Para.
    bool Liga(std::string& erro);
    int Porta() const; // the bound port (for --escuta ...:0)
    void Executa();
    void Para();

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
