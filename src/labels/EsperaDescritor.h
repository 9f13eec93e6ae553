#pragma once
// Bounded waits on a file descriptor, shared by the printer outputs (TCP and device ports).

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <poll.h>

// Milliseconds left for poll(): never negative, never "forever".
inline int RestanteMs(const QDeadlineTimer& prazo) {
    return int(std::clamp<qint64>(prazo.remainingTime(), 0, 24 * 3600 * 1000));
}

// Waits until `fd` has one of `eventos` (or an error or hang-up) or the deadline passes. Returns
// the events that happened; 0 when the deadline passed first.
inline short AguardaDescritor(int fd, short eventos, const QDeadlineTimer& prazo) {
    for (;;) {
        pollfd p{fd, eventos, 0};
        const int r = ::poll(&p, 1, RestanteMs(prazo));
        if (r > 0)
            return p.revents;
        if (r == 0)
            return 0;
        if (errno != EINTR)
            return POLLERR;
    }
}
