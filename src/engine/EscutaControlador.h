#pragma once
// Where the station listens for a "Torfresma" or "WR Automação" line controller, and whom it takes
// texts from, by the line's controller setting (linha_producao.host_automatizacao):
//
// - "*", "0.0.0.0" or "::": every interface of this computer, and any peer. Only an explicit value
//   opens the port to every network the computer is on.
// - empty: the loopback only (127.0.0.1), any peer there: a controller elsewhere needs its address.
// - an address or a host name: the controller's. The station listens on the one address of this
//   computer through which it reaches that host (the loopback for a controller on this computer, the
//   plant network's interface for one elsewhere), and takes texts only from connections whose peer
//   is one of the host's addresses. A name is resolved once, when the station starts.
//
// The readings decide which box is registered and which order it goes to: a controller's port is
// no place for whoever reaches the computer.
//
// Runs on the user-interface thread, at set-up (a host name is looked up there, as the controller of
// an "Aplipack" line is dialled there).

#include <QHostAddress>
#include <QList>
#include <QString>

enum class TTipoEnderecoControlador {
    Qualquer, // every interface, any peer
    Nenhum,   // no controller named: the loopback, any peer
    Host,     // the named controller only
};
TTipoEnderecoControlador TipoEnderecoControlador(const QString& host);

struct TEscutaControlador {
    QHostAddress Endereco;          // where to listen
    QList<QHostAddress> Permitidos; // the controller's addresses; empty: any peer
    QString Erro;                   // not empty: the station has nowhere to listen (why, for the operator)

    bool Aceita(const QHostAddress& par) const;
};

// The address to listen on and the peers to take for the setting `host`; `porta` is the
// controller's port (only used to ask the system for its route, no packet is sent).
TEscutaControlador EscutaControlador(const QString& host, quint16 porta);
