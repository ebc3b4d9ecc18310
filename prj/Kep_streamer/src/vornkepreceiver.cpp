#include "vornkepreceiver.h"

#include <QIODevice>
#include <QTimerEvent>

#include <cstring>

#include "vornkepframe.h"
#include "vornkeptrace.h"
#include "websocketserver.h"

namespace {

constexpr double mebibyte = 1048576.0;
// About half a millisecond of a fast device's bytes: hand-overs queued in a
// turn reach the clients right after it.
constexpr qint64 maxTurnBytes = 1024 * 1024;

} // namespace

VornKepReceiver::VornKepReceiver(WebSocketServer* server, QObject* parent, int capacity)
    : QObject(parent)
    , m_stream(capacity)
    , m_server(server)
{
    m_stream.setInterval(WebSocketServer::sendInterval());
    m_rateTimer.start();
}

VornKepReceiver::~VornKepReceiver() = default;

void VornKepReceiver::restartIdleTimer()
{
    if (m_idleTimerId != 0)
        killTimer(m_idleTimerId);
    m_idleTimerId = startTimer(idleMs);
}

// The place for `size` bytes; a restart at the start of the buffer is traced
// with the rate the buffer was filled at.
char* VornKepReceiver::place(qint64 size)
{
    bool wrapped = false;
    char* at = m_stream.reserve(size, &wrapped);
    if (wrapped) {
        const double ms = qMax<qint64>(m_rateTimer.restart(), 1);
        KEP_TRACE("readyRead") << "\t" << qPrintable(QString::number(m_stream.capacity() / mebibyte, 'g', 3)) << "Mb  "
                               << qPrintable(QString::number(m_stream.capacity() / (ms * 1024), 'g', 2))
                               << "Mb/sec";
    }
    return at;
}

// The bytes go from the kernel straight into the receive buffer. A turn
// takes everything waiting, up to its bound: the parser keeps an unfinished
// frame for the next arrival, so a short frame after a long one is not held
// back. Past the bound the event loop goes to the clients' sockets and
// timers.
VornKepReceiver::Intake VornKepReceiver::readFrom(QIODevice* device)
{
    // Readiness without bytes is the end of the stream or a byte that came
    // after the count; only a read tells which.
    if (device->bytesAvailable() == 0) {
        char byte;
        const qint64 got = device->read(&byte, 1);
        if (got > 0)
            receive(&byte, got);
        return got < 0 ? Intake::Ended : Intake::Open;
    }
    restartIdleTimer();
    if (m_stream.allocate())
        m_rateTimer.restart();
    const qint64 chunkLimit = qMin(m_stream.chunkLimit(), maxTurnBytes);
    for (qint64 taken = 0; taken < maxTurnBytes;) {
        const qint64 chunk = qMin(device->bytesAvailable(), chunkLimit);
        if (chunk == 0)
            break;
        const qint64 got = device->read(place(chunk), chunk);
        if (got < 0)
            return Intake::Ended;
        if (got == 0)
            break;
        m_stream.commit(got);
        parse();
        taken += got;
    }
    return Intake::Open;
}

void VornKepReceiver::receive(const char* data, qint64 size)
{
    restartIdleTimer();
    if (m_stream.allocate())
        m_rateTimer.restart();
    for (qint64 done = 0; done < size;) {
        const qint64 chunk = qMin(size - done, m_stream.chunkLimit());
        std::memcpy(place(chunk), data + done, size_t(chunk));
        m_stream.commit(chunk);
        parse();
        done += chunk;
    }
}

void VornKepReceiver::parse()
{
    const bool clients = m_server && m_server->hasClients();
    const VornKepStream::Run run = m_stream.parse(clients);
    if (run.firstFrame >= 0)
        traceFirstFrame(run.firstFrame);
    for (const VornKepStream::HandOver& handOver : run.handOvers) {
        if (handOver.position >= 0)
            m_server->sendKep(m_stream, handOver.position);
        else
            m_server->sendKep(m_stream, handOver.table);
    }
}

void VornKepReceiver::traceFirstFrame(int position)
{
    const char* frame = m_stream.data() + position;
    const bool kind1 = VornKepFrame::kind(frame) == 1;
    if (kind1)
        KEP_TRACE("calcBuff") << "\t" << VornKepFrame::read<float>(frame + 44) << VornKepFrame::read<float>(frame + 48);
    else
        KEP_TRACE("calcBuff") << "\t" << VornKepFrame::read<float>(frame + 40);
    KEP_TRACE("calcBuff") << "frameSize:" << m_stream.frameSize() << "  charBuffSize:"
                          << qPrintable(QString::number(m_stream.capacity() / mebibyte, 'g', 3)) << "Mb"
                          << " (" << m_stream.capacity() << "b )"
                          << (kind1 ? int(quint8(frame[16])) : -1) << VornKepFrame::count(frame);
}

void VornKepReceiver::timerEvent(QTimerEvent* event)
{
    if (m_idleTimerId == 0)
        return;
    if (event->timerId() != m_idleTimerId) {
        KEP_TRACE("timerEvent") << "\t" << event->timerId() << "skip";
        return;
    }
    killTimer(m_idleTimerId);
    m_idleTimerId = 0;
    dumpCounter = 0;
    m_stream.release();
    m_rateTimer.restart();
    KEP_TRACE("timerEvent") << "\t" << "off";
}
