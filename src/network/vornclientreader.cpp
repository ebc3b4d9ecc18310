/*
 * Decodes the bytes of one client's link and puts the messages into an inbox, telling the script's
 * side by signals. feed runs the data through m_decoder and deliver, publishes what is still
 * buffered and lets followFrame set the deadline of an unfinished frame. A second timer watches
 * for a link without traffic. A full inbox sets m_paused until readOn; a fault or a timeout sets
 * m_broken, after which feed drops its input.
 */
#include "vornclientreader.h"

#include <QCoreApplication>
#include <QTimer>

#include "vorndirectwriter.h"
#include "vornmessageinbox.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VORNClientReader", text);
}

} // namespace

// m_settings must be declared before m_decoder, whose initializer reads it. The settings passed in
// arrive only with apply in the body.
VORNClientReader::VORNClientReader(const Settings& settings, std::shared_ptr<Backlog> backlog,
                                   std::shared_ptr<VornMessageInbox> inbox,
                                   std::shared_ptr<const VornDirectWriter> direct, QObject* parent)
    : QObject(parent)
    , m_decoder(m_settings.framing)
    , m_backlog(std::move(backlog))
    , m_inbox(std::move(inbox))
    , m_direct(std::move(direct))
{
    apply(settings);
}

// Serves the constructor and later changes; the timers are null until start, hence the tests. A
// change restarts the idle countdown, but a frame already being timed keeps its old deadline
// unless the new timeout is zero or less, which stops it.
void VORNClientReader::apply(const Settings& settings)
{
    m_settings = settings;
    // The assignment above replaces the framing as a whole, so its report hook is set again each
    // time.
    m_settings.framing.setReport([this](const char* function, const QString& text, int level) { report(function, text, level); },
                                 [this] { return m_settings.traceLog; });
    m_decoder.stopChar = settings.stopChar;
    m_decoder.setStopWord(settings.stopWord);
    if (m_idleTimer)
        restartIdle();
    if (m_frameTimer)
        followFrame();
}

// Must run in the thread this object lives in: the timers are its children, and a QTimer can be
// started only from its own thread.
void VORNClientReader::start()
{
    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, &VORNClientReader::frameTimedOut);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, &VORNClientReader::idleTimedOut);
    restartIdle();
}

void VORNClientReader::report(const char* function, const QString& text, int level)
{
    emit s_msg(__FILE__, __LINE__, function, text, level);
}

void VORNClientReader::feed(const QByteArray& data)
{
    if (m_broken)
        return;
    noteActivity();
    deliver(m_decoder.feed(data, m_settings.maxFrameSize));
    // Stored even after a fault, so the counts follow what the decoder then holds. The two are
    // separate stores, and a reader may see one new and the other old.
    m_backlog->bytes.storeRelease(m_decoder.buffered());
    m_backlog->hasLine.storeRelease(m_decoder.hasLine() ? 1 : 0);
    if (!m_broken)
        followFrame();
}

// One wake-up for all that the inbox got since the script's thread last
// emptied it, given before the link may close behind them.
void VORNClientReader::deliver(const QList<VornStreamDecoder::Event>& events)
{
    bool wake = false;
    bool full = false;
    for (const VornStreamDecoder::Event& event : events) {
        if (event.kind != VornStreamDecoder::Event::Fault) {
            const VornMessageInbox::Put put = m_inbox->put(event);
            wake = put.wake || wake;
            full = put.full || full;
            continue;
        }
        // The messages ahead of the fault are already in the inbox and must be announced before
        // broken(). Events behind it are dropped.
        if (wake)
            emit arrived();
        report("ReadyRead", event.text, 0);
        m_broken = true;
        emit broken();
        return;
    }
    // The pause is only announced here; feed still decodes what comes in, so the receiver of
    // paused() has to stop the reading.
    if (full) {
        m_paused = true;
        emit paused();
    }
    if (wake)
        emit arrived();
}

void VORNClientReader::readOn()
{
    if (!m_paused)
        return;
    m_paused = false;
    // The deadline of a frame begun before starts again: its rest waited
    // on this side.
    if (m_frameTimer)
        m_frameTimer->stop();
    noteActivity();
    // m_paused is cleared before this, or followFrame would stop the timer again. A directly
    // connected slot may feed data at once and break the link, hence the test of m_broken after
    // it.
    emit resumed();
    if (!m_broken)
        followFrame();
}

void VORNClientReader::noteTraffic()
{
    noteActivity();
}

// A running idle timer is not restarted for each piece of traffic; only the time is noted, and
// idleTimedOut works out what remains.
void VORNClientReader::noteActivity()
{
    m_lastTraffic.start();
    if (m_idleTimer && !m_idleTimer->isActive())
        restartIdle();
}

// The deadline runs from a frame's length on and is not restarted by its
// further bytes: a peer that sends a byte now and then holds no link.
void VORNClientReader::followFrame()
{
    if (!m_frameTimer)
        return;
    if (m_paused || !m_decoder.collecting() || m_settings.frameTimeoutMs <= 0) {
        m_frameTimer->stop();
        return;
    }
    // One feed can end a frame and begin the next while the timer still runs. The count of frames
    // begun tells them apart, so the new one gets its full time.
    if (m_frameTimer->isActive() && m_timedFrame == m_decoder.framesBegun())
        return;
    m_timedFrame = m_decoder.framesBegun();
    m_frameTimer->start(m_settings.frameTimeoutMs);
}

void VORNClientReader::restartIdle()
{
    if (!m_idleTimer)
        return;
    m_lastTraffic.start();
    if (m_settings.idleTimeoutMs > 0 && !m_broken)
        m_idleTimer->start(m_settings.idleTimeoutMs);
    else
        m_idleTimer->stop();
}

void VORNClientReader::frameTimedOut()
{
    if (m_broken || !m_decoder.collecting())
        return;
    report("ReadyRead", tr("таймаут принятия сообщения"), 0);
    m_decoder.clear();
    m_broken = true;
    emit broken();
}

void VORNClientReader::idleTimedOut()
{
    if (m_broken)
        return;
    // A peer this side does not read is not idle.
    if (m_paused) {
        restartIdle();
        return;
    }
    // Sends through m_direct count as traffic too, so the later of the two times decides. With a
    // timeout of 30000, data received 12000 ms ago and a direct send 5000 ms ago, the quiet time
    // is 5000 and the timer runs for another 25000.
    qint64 quietMs = m_lastTraffic.isValid() ? m_lastTraffic.elapsed() : m_settings.idleTimeoutMs;
    if (m_direct && m_direct->lastSendMs() > 0)
        quietMs = qMin(quietMs, VornDirectWriter::nowMs() - m_direct->lastSendMs());
    if (quietMs < m_settings.idleTimeoutMs) {
        m_idleTimer->start(int(m_settings.idleTimeoutMs - quietMs));
        return;
    }
    report("ReadyRead", tr("нет обмена с клиентом %1 мс, соединение закрыто").arg(m_settings.idleTimeoutMs), 0);
    m_broken = true;
    emit broken();
}
