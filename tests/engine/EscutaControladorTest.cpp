// Where the station listens for its line's controller and whose connections it takes, by the line's
// controller setting. Only loopback addresses: the route to them is the same on every computer.
#include "EscutaControlador.h"

#include <gtest/gtest.h>

namespace {

TEST(EscutaControlador, EnderecoDeEscutaEParesAceitos) {
    const QHostAddress local1(QStringLiteral("127.0.0.1")), local2(QStringLiteral("127.0.0.2")),
        mapeado(QStringLiteral("::ffff:127.0.0.1")), rede(QStringLiteral("192.0.2.7"));
    struct Caso {
        QString host;
        TTipoEnderecoControlador tipo;
        QHostAddress escuta;
        QList<QHostAddress> aceitos, recusados;
    } casos[] = {
        // Only an explicit value opens every interface, to any peer.
        {QStringLiteral("*"), TTipoEnderecoControlador::Qualquer, QHostAddress(QHostAddress::Any), {local1, rede}, {}},
        {QStringLiteral(" 0.0.0.0 "), TTipoEnderecoControlador::Qualquer, QHostAddress(QHostAddress::Any), {rede}, {}},
        {QStringLiteral("::"), TTipoEnderecoControlador::Qualquer, QHostAddress(QHostAddress::Any), {rede}, {}},
        // No controller named: this computer only.
        {QString(), TTipoEnderecoControlador::Nenhum, QHostAddress(QHostAddress::LocalHost), {local1, local2}, {}},
        {QStringLiteral("  "), TTipoEnderecoControlador::Nenhum, QHostAddress(QHostAddress::LocalHost), {local1}, {}},
        // A controller on this computer: the loopback, and that address only.
        {QStringLiteral("127.0.0.1"), TTipoEnderecoControlador::Host, local1, {local1, mapeado}, {local2, rede}},
        // 127.0.0.2 is reached through 127.0.0.1, where the station listens; the peer must be 127.0.0.2.
        {QStringLiteral("127.0.0.2"), TTipoEnderecoControlador::Host, local1, {local2}, {local1, rede}},
        {QStringLiteral("localhost"), TTipoEnderecoControlador::Host, local1, {local1}, {local2, rede}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.host.toStdString());
        EXPECT_EQ(TipoEnderecoControlador(c.host), c.tipo);
        const TEscutaControlador e = EscutaControlador(c.host, 9101);
        EXPECT_TRUE(e.Erro.isEmpty()) << e.Erro.toStdString();
        EXPECT_EQ(e.Endereco, c.escuta) << e.Endereco.toString().toStdString();
        for (const QHostAddress& a : c.aceitos)
            EXPECT_TRUE(e.Aceita(a)) << a.toString().toStdString();
        for (const QHostAddress& a : c.recusados)
            EXPECT_FALSE(e.Aceita(a)) << a.toString().toStdString();
    }
}

} // namespace
