#pragma once
// Date-time values as the module handles them: days since 30 December 1899, the fraction being the
// time of day. Converted to and from Qt types only at the boundaries (database, widgets).

#include <QDateTime>

using TDateTime = double;

TDateTime DateTimeFromQt(const QDateTime& valor);
TDateTime DateFromQt(const QDate& valor);
QDateTime DateTimeToQt(TDateTime valor);
TDateTime Now();
TDateTime Date();                                 // today at midnight
inline TDateTime DateOf(TDateTime v) { return static_cast<double>(static_cast<long long>(v)); }
