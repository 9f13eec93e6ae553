/*
 * Converts between TDateTime day counts from the 1899-12-30 epoch and Qt dates, with the time of
 * day as a fraction of 86,400,000 ms.
 */
#include "TDateTime.h"

#include <cmath>

namespace {
const QDate kEpoca(1899, 12, 30);
constexpr double kMsPorDia = 86400000.0;
} // namespace

TDateTime DateFromQt(const QDate& valor) { return static_cast<double>(kEpoca.daysTo(valor)); }

TDateTime DateTimeFromQt(const QDateTime& valor) {
    return DateFromQt(valor.date()) + valor.time().msecsSinceStartOfDay() / kMsPorDia;
}

QDateTime DateTimeToQt(TDateTime valor) {
    // For example, 1.75 gives day 1 and 64,800,000 ms, which is 31 December 1899 at 18:00.
    double dias = std::floor(valor);
    // Rounded to the millisecond so that a value read back from text compares equal.
    qint64 ms = std::llround((valor - dias) * kMsPorDia);
    // A fraction just below 1 can round up to a whole day. The carry moves it to midnight of the
    // next day, because QTime cannot hold 24:00.
    if (ms >= static_cast<qint64>(kMsPorDia)) {
        dias += 1;
        ms -= static_cast<qint64>(kMsPorDia);
    }
    return QDateTime(kEpoca.addDays(static_cast<qint64>(dias)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime Now() { return DateTimeFromQt(QDateTime::currentDateTime()); }
TDateTime Date() { return DateFromQt(QDate::currentDate()); }
