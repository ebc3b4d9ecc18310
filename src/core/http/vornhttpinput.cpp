#include "vornhttpinput.h"

#include <QIODevice>

namespace {

// One read of the system's: a request head mostly fits, a body comes in
// several. Read on the stack, the buffer grows by what came only.
constexpr int kChunk = 16384;

}  // namespace

bool VornHttpInput::isUnbuffered(const QIODevice* device)
{
    return device->openMode() & QIODevice::Unbuffered;
}

VornHttpInput::Pull VornHttpInput::pull(QIODevice* device)
{
    if (isUnbuffered(device))
        return pullUnbuffered(device);
    // The socket holds the bytes already and says when it is gone.
    const qint64 waiting = device->bytesAvailable();
    const qint64 take = qMin<qint64>(m_bound - m_bytes.size(), waiting);
    m_deferred = take < waiting;
    if (take > 0)
        m_bytes.append(device->read(take));
    return Pull::Read;
}

VornHttpInput::Pull VornHttpInput::pullUnbuffered(QIODevice* device)
{
    char chunk[kChunk];
    for (;;) {
        const int room = m_bound - m_bytes.size();
        m_deferred = room <= 0;
        if (m_deferred)
            return Pull::Read;
        const int want = qMin(room, kChunk);
        const qint64 got = device->read(chunk, want);
        if (got < 0)
            return Pull::Ended;
        m_bytes.append(chunk, int(got));
        if (got < want)
            return Pull::Read;
    }
}

// At most a bound's worth a call: a client that keeps sending must not hold
// the thread; what it sends more comes back with the next readyRead.
VornHttpInput::Pull VornHttpInput::drain(QIODevice* device)
{
    m_bytes.clear();
    m_deferred = false;
    if (!isUnbuffered(device)) {
        device->readAll();
        return Pull::Read;
    }
    char chunk[kChunk];
    for (int read = 0; read < m_bound; read += kChunk) {
        const qint64 got = device->read(chunk, kChunk);
        if (got < 0)
            return Pull::Ended;
        if (got < kChunk)
            return Pull::Read;
    }
    return Pull::Read;
}
