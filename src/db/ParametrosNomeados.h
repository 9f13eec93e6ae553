#pragma once
// Named parameters (":name") of the module's statements become PostgreSQL's positional "$n".
// Pure text work: literals, quoted identifiers, comments, dollar quotes, "::" casts and ":="
// assignments are copied untouched; a name used twice maps to the same position (names compare
// case-insensitively).

#include <QString>
#include <QStringList>

struct TComandoPosicional {
    QString Texto;          // the statement with $1, $2, ...
    QStringList Parametros; // upper-case name of $1, $2, ... in order of first appearance
};

TComandoPosicional ConverteParametrosNomeados(const QString& comando);
