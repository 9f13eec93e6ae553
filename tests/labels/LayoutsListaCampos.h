#pragma once
// Test helpers for field-list layouts: writing a layout with its records and fields, and the
// hexadecimal UTF-16 form the "U" fields read.

#include "BancoDeTeste.h"

#include <QList>
#include <QString>

struct CampoDef {
    QString tipo; // "V", "U" or "C" (a constant)
    QString conteudo;
    QString formato;
    int tamanho = -1; // -1: null
    bool elimina = false;
};
struct RegistroDef {
    int ordem;
    bool fixo;
    QList<CampoDef> campos;
};

inline QString LiteralTeste(const QString& s) {
    return s.isNull() ? QStringLiteral("NULL")
                      : QLatin1Char('\'') + QString(s).replace('\'', "''") + QLatin1Char('\'');
}

// Text as a column read by a "U" field delivers it: four hexadecimal digits per UTF-16 unit, low
// byte first.
inline QString HexUtf16(const QString& texto) {
    QString r;
    for (QChar c : texto)
        r += QStringLiteral("%1%2")
                 .arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0'))
                 .arg(c.unicode() >> 8, 2, 16, QLatin1Char('0'));
    return r;
}

// Layout id ("Lista <id>"), field-list kind, with its records and fields (ordem 1, 2, ... in the
// order given).
inline void CriaLayoutListaCampos(const BancoDeTeste& banco, int id, const QString& sql,
                                  const QList<RegistroDef>& registros, int ativo = 1) {
    banco.Executa(
        QStringLiteral("INSERT INTO orvel_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout) "
                       "VALUES (%1, 'Lista %1', %2, %3, 0)")
            .arg(id)
            .arg(LiteralTeste(sql))
            .arg(ativo));
    for (const RegistroDef& r : registros) {
        const QString idRegistro = banco.Valor(
            QStringLiteral("INSERT INTO orvel_ven.layout_exp_registro (id_layout_exp, ordem, fixo) "
                           "VALUES (%1, %2, %3) RETURNING id_layout_exp_registro")
                .arg(id)
                .arg(r.ordem)
                .arg(r.fixo ? 1 : 0));
        int ordem = 0;
        for (const CampoDef& c : r.campos)
            banco.Executa(
                QStringLiteral("INSERT INTO orvel_ven.layout_exp_campo (id_layout_exp_registro, ordem, tipo, "
                               "formato, tamanho, conteudo, elimina_espaco_vazio) "
                               "VALUES (%1, %2, %3, %4, %5, %6, %7)")
                    .arg(idRegistro)
                    .arg(++ordem)
                    .arg(LiteralTeste(c.tipo), LiteralTeste(c.formato.isEmpty() ? QString() : c.formato),
                         c.tamanho < 0 ? QStringLiteral("NULL") : QString::number(c.tamanho),
                         LiteralTeste(c.conteudo))
                    .arg(c.elimina ? 1 : 0));
    }
}
