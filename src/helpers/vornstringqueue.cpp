/*
 * Keeps texts with their arrival times, oldest first, and writes them out as JavaScript for a
 * page. append() and a repeating timer both run revision(), which drops entries from the front by
 * count and, when enabled, by age. getFuncUpdateJsArray() only reads the queue and returns the
 * source of a function that brings the page's own array up to date.
 */
#include "vornstringqueue.h"

#include <QDateTime>
#include <QTimer>

#include "vornscripttext.h"
#include "vornscriptobjects.h"

namespace {

constexpr int kDefaultRevisionMs = 100;
constexpr int kShortestRevisionMs = 10;
constexpr int kLongestRevisionMs = 1000;
// The largest queue pages were built for.
constexpr int kLargestSize = 35536;

// Fixed notation with six decimals; the default formatting would shorten a time of ten integer
// digits to an exponent.
QString seconds(double time)
{
    return QString::asprintf("%.6f", time);
}

} // namespace

VornStringQueue::VornStringQueue(QObject* server, QObject* post, QScriptEngine* engine)
    : QObject(vornParentInThread(post, engine))
    , m_revisionTimer(new QTimer(this))
{
    Q_UNUSED(server)
    Q_UNUSED(engine)
    connect(m_revisionTimer, &QTimer::timeout, this, &VornStringQueue::revision);
    m_revisionTimer->start(kDefaultRevisionMs);
}

void VornStringQueue::setMaxSize(int size)
{
    // A size of 0 is allowed: the next revision() then empties the queue, and an appended text is
    // dropped at once.
    m_maxSize = qBound(0, size, kLargestSize);
}

int VornStringQueue::timeRevisionMs() const
{
    return m_revisionTimer->interval();
}

void VornStringQueue::setTimeRevisionMs(int ms)
{
    m_revisionTimer->setInterval(qBound(kShortestRevisionMs, ms, kLongestRevisionMs));
}

// Whole seconds of the date-time and the milliseconds of the time of day,
// read apart.
double VornStringQueue::currentTimeSec() const
{
    const qint64 whole = QDateTime::currentDateTime().toSecsSinceEpoch();
    return double(whole) + double(QTime::currentTime().msec()) / 1000;
}

QString VornStringQueue::currentTimeTxt() const
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"));
}

void VornStringQueue::append(QString string)
{
    m_entries.append(Entry{string, currentTimeSec()});
    // Trimmed right away, so the count limit holds without waiting for the timer.
    revision();
}

void VornStringQueue::revision()
{
    // The count limit applies even when the revision by time is switched off.
    while (m_entries.size() > m_maxSize)
        m_entries.removeFirst();
    if (!m_enableTimeRevision)
        return;
    const double now = currentTimeSec();
    // An entry exactly m_intervalSec old stays: with 600, an age of 600.5 goes and 600 doesn't.
    while (!m_entries.isEmpty() && now - m_entries.first().time > m_intervalSec)
        m_entries.removeFirst();
}

QString VornStringQueue::getFuncUpdateJsArray(QString strTime)
{
    // A text that isn't a number reads as 0, which selects all entries.
    const double since = strTime.toDouble();
    const double now = currentTimeSec();
    QStringList items;
    for (const Entry& entry : qAsConst(m_entries)) {
        if (entry.time > since) {
            // Both values go into one arg() call, so a %1 inside the entry's text isn't taken for
            // a placeholder.
            items << QStringLiteral("[%1, '%2']").arg(seconds(entry.time), VornScriptText::singleQuotedContent(entry.text));
        }
    }
    const QString crlf = QStringLiteral("\r\n");
    const QString tab = QStringLiteral("\t");
    // The generated loop shifts old items off the front and stops at the first one young enough.
    // The properties are set after concat(), because concat() returns a new array without them.
    return QStringLiteral("(function update(array) {") + crlf
        + tab + QStringLiteral("if(typeof array !== 'object') { array = []; }") + crlf
        + tab + QStringLiteral("for(var i = 0; i < array.length; i++) {") + crlf
        + tab + tab + QStringLiteral("if(array[i][0] < ") + seconds(now - m_intervalSec) + QStringLiteral(") {") + crlf
        + tab + tab + tab + QStringLiteral("array.shift(); i--; continue;") + crlf
        + tab + tab + QStringLiteral("}") + crlf
        + tab + tab + QStringLiteral("break;") + crlf
        + tab + QStringLiteral("}") + crlf
        + tab + QStringLiteral("array = array.concat([ ") + items.join(QStringLiteral(", ")) + QStringLiteral(" ]);") + crlf
        + tab + QStringLiteral("array.currentTimeSec = ") + seconds(now) + QStringLiteral(";") + crlf
        + tab + QStringLiteral("array.currentTimeTxt = '") + currentTimeTxt() + QStringLiteral("';") + crlf
        + tab + QStringLiteral("array.intervalSec = ") + QString::asprintf("%g", m_intervalSec) + QStringLiteral(";") + crlf
        + tab + QStringLiteral("return array;") + crlf
        + QStringLiteral("})");
}
