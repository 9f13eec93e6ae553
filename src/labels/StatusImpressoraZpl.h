#pragma once
// The host status of a ZPL printer (its answer to "~HS"): pure decoding, no sockets, so the
// printer's words can be tested and fuzzed apart from the transport in SaidaImpressora.
//
// The answer is three strings, each framed as STX text ETX CR LF:
//   1  aaa,b,c,dddd,eee,f,g,h,iii,j,k,l  b paper out, c paused, f receive buffer full,
//                                        k under temperature, l over temperature
//   2  mmm,n,o,p,q,r,s,t,uuuuuuuu,v,www  o head up (open), p ribbon out
//   3  xxxx,y                            password, static RAM
// Only the flags the station acts on or shows are kept.

#include <QByteArray>
#include <QString>

// What the station sends to ask for the host status.
inline constexpr char kComandoStatusZpl[] = "~HS";

struct TStatusImpressoraZpl {
    bool papelAcabou = false;
    bool pausada = false;
    bool bufferCheio = false;
    bool temperaturaBaixa = false;
    bool temperaturaAlta = false;
    bool cabecaAberta = false;
    bool ribbonAcabou = false;
    int formatosNoBuffer = 0;
    int etiquetasRestantes = 0;

    // A label sent now would not come out: no paper, no ribbon or the head open. A paused printer
    // keeps what it receives and prints it when resumed, so pause alone does not refuse.
    bool RecusaEtiqueta() const { return papelAcabou || ribbonAcabou || cabecaAberta; }
    // The reasons of RecusaEtiqueta in the operator's words ("Impressora sem papel."); empty when
    // the printer can print.
    QString MotivoRecusa() const;
};

enum class TResultadoStatusZpl {
    Completo,   // three strings read and decoded
    Incompleto, // more bytes are needed (keep reading until the deadline)
    Invalido,   // three framed strings that are not a host status
};

// Decodes the first three framed strings of `resposta` (bytes before the first STX are ignored,
// as a printer may still be echoing something). Fills `status` only when Completo.
TResultadoStatusZpl DecodificaStatusZpl(const QByteArray& resposta, TStatusImpressoraZpl& status);

// The answer a printer in `status` gives, in the printer's own format (the simulator sends it and
// the tests build replies with it).
QByteArray RespostaStatusZpl(const TStatusImpressoraZpl& status);
