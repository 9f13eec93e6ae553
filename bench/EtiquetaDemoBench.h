#pragma once
// The demo box label as the benchmarks of the label drawing take it: the ZPL templates of
// sql/seed/demo_etiquetas.sql (ORVEL_ROOT: the environment's, else the compile definition), so the
// benchmarks follow the layout the demo prints, filled in for one box as the station sends it.

#include "U_EtiquetaZPL.h"

#include <QFile>
#include <QList>
#include <QString>

namespace bench {

inline QString Raiz() {
    const QString r = qEnvironmentVariable("ORVEL_ROOT");
    return r.isEmpty() ? QStringLiteral(ORVEL_ROOT) : r;
}

// The n-th ZPL template of the demo seed (0: the box label at 203 dpi, 1: 300 dpi, 2: 600 dpi).
inline QString ModeloDemo(int n) {
    QFile f(Raiz() + QStringLiteral("/sql/seed/demo_etiquetas.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString sql = QString::fromUtf8(f.readAll());
    qsizetype inicio = -1;
    for (int i = 0; i <= n; ++i)
        inicio = sql.indexOf(QStringLiteral("^XA"), inicio + 1);
    const qsizetype fim = sql.indexOf(QStringLiteral("^XZ"), inicio);
    return inicio < 0 || fim < 0 ? QString() : sql.mid(inicio, fim + 3 - inicio);
}

// The demo box label for a box of picanha, 20.6 kg, as the station sends it.
inline QByteArray EtiquetaDemo(int n) {
    QString descricaoHex;
    for (QChar c : QStringLiteral("Picanha bovina resfriada"))
        descricaoHex += QStringLiteral("%1%2")
                            .arg(c.unicode() & 0xff, 2, 16, QLatin1Char('0'))
                            .arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
    const QList<TCampoEtiqueta> campos = {
        {QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1001")},
        {QStringLiteral("DESCRICAO_HEX"), descricaoHex},
        {QStringLiteral("NUMERO_CAIXA"), QStringLiteral("00000050017")},
        {QStringLiteral("PESO_LIQUIDO"), QStringLiteral("20,600")},
        {QStringLiteral("PESO_BRUTO"), QStringLiteral("21,200")},
        {QStringLiteral("DATA_PRODUCAO"), QStringLiteral("05/03/2025")},
        {QStringLiteral("DATA_VALIDADE"), QStringLiteral("04/04/2025")},
        {QStringLiteral("PESO_GS1"), QStringLiteral("020600")},
        {QStringLiteral("PRODUCAO_GS1"), QStringLiteral("250305")},
        {QStringLiteral("VALIDADE_GS1"), QStringLiteral("250404")},
        {QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Frigorífico Demonstração Ltda")},
        {QStringLiteral("SIF"), QStringLiteral("1234")},
    };
    return TModeloZPL(ModeloDemo(n)).Substitui(campos).toUtf8() + "\r\n";
}

} // namespace bench
