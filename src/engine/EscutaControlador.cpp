/*
 * Works out which local address the controller's listening socket binds to and which peers it
 * admits. An empty host means localhost only. A wildcard means any address with no peer filter.
 * Any other host is resolved into the allowed peers, and the local address is the one the system
 * routes from towards them. Failures go into Erro instead of being thrown.
 */
#include "EscutaControlador.h"

#include <QHostInfo>
#include <QUdpSocket>

#include <utility>

TTipoEnderecoControlador TipoEnderecoControlador(const QString& host) {
    const QString h = host.trimmed();
    // The host is trimmed, so a host of only blanks also counts as none.
    if (h.isEmpty())
        return TTipoEnderecoControlador::Nenhum;
    if (h == QLatin1String("*") || h == QLatin1String("0.0.0.0") || h == QLatin1String("::"))
        return TTipoEnderecoControlador::Qualquer;
    return TTipoEnderecoControlador::Host;
}

bool TEscutaControlador::Aceita(const QHostAddress& par) const {
    // An empty list admits every peer; this is the case for the wildcard and localhost results.
    if (Permitidos.isEmpty())
        return true;
    for (const QHostAddress& p : Permitidos)
        if (p.isEqual(par, QHostAddress::TolerantConversion))
            return true;
    return false;
}

namespace {

// The address of this computer that the system would send from to reach `destino`: connecting a
// datagram socket only asks for the route, nothing goes out.
QHostAddress EnderecoLocalPara(const QHostAddress& destino, quint16 porta) {
    QUdpSocket u;
    // Port 0 is replaced by 9 because a connect needs a nonzero port; the port only serves the
    // route lookup.
    u.connectToHost(destino, porta != 0 ? porta : 9);
    // A datagram connect usually completes at once; otherwise this waits up to one second and
    // returns a null address.
    if (u.state() != QAbstractSocket::ConnectedState && !u.waitForConnected(1000))
        return QHostAddress();
    return u.localAddress();
}

} // namespace

TEscutaControlador EscutaControlador(const QString& host, quint16 porta) {
    TEscutaControlador e;
    switch (TipoEnderecoControlador(host)) {
    case TTipoEnderecoControlador::Qualquer:
        e.Endereco = QHostAddress::Any;
        return e;
    case TTipoEnderecoControlador::Nenhum:
        e.Endereco = QHostAddress::LocalHost;
        return e;
    case TTipoEnderecoControlador::Host:
        break;
    }
    const QString nome = host.trimmed();
    QHostAddress literal;
    // A literal address is used as is, with no name lookup.
    if (literal.setAddress(nome)) {
        e.Permitidos = {literal};
    } else {
        // fromName blocks until the lookup finishes, so the calling thread waits on DNS.
        const QHostInfo info = QHostInfo::fromName(nome);
        e.Permitidos = info.addresses();
        if (e.Permitidos.isEmpty()) {
            e.Erro = QStringLiteral("o controlador da linha \"%1\" não foi encontrado (%2)").arg(nome, info.errorString());
            return e;
        }
    }
    // The plant's networks are IPv4: a name with both kinds of address is reached by its IPv4 one.
    QHostAddress destino = e.Permitidos.first();
    for (const QHostAddress& a : std::as_const(e.Permitidos))
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            destino = a;
            break;
        }
    e.Endereco = EnderecoLocalPara(destino, porta);
    // A null local address means no route was found; Endereco stays null and Erro explains why.
    if (e.Endereco.isNull())
        e.Erro = QStringLiteral("não há caminho deste computador até o controlador da linha %1").arg(destino.toString());
    return e;
}
