#pragma once
// The plant's Western Windows code page (Windows-1252), in which the line controllers and the
// station's serial devices talk. One byte is one character, so positions in a scale frame or a
// reading count the same in bytes and in characters.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Bytes from the equipment as text. 0x80-0x9F are the code page's signs (0x80 is "€"); the five
// bytes the code page leaves undefined become the control characters of the same number, as
// Windows decodes them. A NUL byte becomes U+FFFD, the replacement character: it stays visible in
// the text and in every row written from it, where a NUL would silently end the text.
QString TextoWindows1252(QByteArrayView bytes);

// Text in the code page, as the controllers expect their answers: the inverse of TextoWindows1252
// for every character it produces except U+FFFD; characters the code page lacks become "?".
QByteArray BytesWindows1252(const QString& texto);
