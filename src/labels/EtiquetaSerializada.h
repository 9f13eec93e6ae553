#pragma once
// A box's label request as bytes: the label a station built for a registered box, kept with the box
// until its line is answered, so a station that went away between the commit and the label can
// print exactly that label when the box comes back (orvel_pcp.etiqueta_pendente).

#include "Etiqueta.h"

#include <QByteArray>

QByteArray SerializaEtiqueta(const TEtiqueta& etiqueta);
// False, leaving `etiqueta` alone, when the bytes are no label request of this build's layout or of
// an earlier one it still reads (a request without its origin: TOrigemEtiqueta left empty).
bool LeEtiquetaSerializada(const QByteArray& bytes, TEtiqueta& etiqueta);
