/*
 * Keeps the books on what snapshots cost over the last minute and turns a refusal into text. A
 * caller goes through ask, then started when granted, then finished with the same wholeBuffer
 * flag. Files are charged at the start and bytes at the end, in two queues that ask trims before
 * it compares them with the limits.
 */
#include "vornkepsnapshotbudget.h"

#include <QCoreApplication>

#include <chrono>

namespace {

// By verdict; %1 is the limit it names.
const char* const refusalReasons[] = {
    "",
    QT_TRANSLATE_NOOP("VornKepSnapshotBudget", "исчерпан предел снимков в минуту (файлов: %1)"),
    QT_TRANSLATE_NOOP("VornKepSnapshotBudget", "исчерпан предел снимков в минуту (МиБ: %1)"),
    QT_TRANSLATE_NOOP("VornKepSnapshotBudget", "ещё пишется предыдущий снимок"),
};

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

VornKepSnapshotBudget::VornKepSnapshotBudget(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(steadyMs))
{
}

void VornKepSnapshotBudget::setLimits(int files, int mebibytes)
{
    m_files = files;
    m_bytes = qint64(mebibytes) * mebibyte;
}

void VornKepSnapshotBudget::forgetOlderThanTheWindow()
{
    const qint64 oldest = m_clock() - windowMs;
    // Both queues are in time order, as the clock does not run back, so dropping from the front is
    // enough; an entry exactly 60000 ms old is dropped.
    while (!m_startedAt.empty() && m_startedAt.front() <= oldest)
        m_startedAt.pop_front();
    while (!m_written.empty() && m_written.front().atMs <= oldest) {
        m_bytesInWindow -= m_written.front().bytes;
        m_written.pop_front();
    }
}

VornKepSnapshotBudget::Verdict VornKepSnapshotBudget::ask(bool wholeBuffer)
{
    forgetOlderThanTheWindow();
    if (qint64(m_startedAt.size()) >= m_files)
        return FilesSpent;
    // Sizes are known only after writing, so the snapshot that crosses the limit still goes
    // through: with 256 MiB allowed, 255 written grant and 256 refuse.
    if (m_bytesInWindow >= m_bytes)
        return BytesSpent;
    if (wholeBuffer && m_buffersWriting > 0)
        return BufferBusy;
    return Granted;
}

void VornKepSnapshotBudget::started(bool wholeBuffer)
{
    m_startedAt.push_back(m_clock());
    if (wholeBuffer)
        ++m_buffersWriting;
}

void VornKepSnapshotBudget::finished(bool wholeBuffer, qint64 bytes)
{
    if (wholeBuffer && m_buffersWriting > 0)
        --m_buffersWriting;
    if (bytes <= 0)
        return;
    m_written.push_back({m_clock(), bytes});
    m_bytesInWindow += bytes;
}

QString VornKepSnapshotBudget::refusal(Verdict verdict, const QString& command) const
{
    // The verdict is the index into the reasons, so both must keep one order.
    QString reason = QCoreApplication::translate("VornKepSnapshotBudget", refusalReasons[verdict]);
    if (verdict == FilesSpent)
        reason = reason.arg(m_files);
    else if (verdict == BytesSpent)
        reason = reason.arg(mebibytes());
    return QCoreApplication::translate("VornKepSnapshotBudget", "%1: отказ, %2").arg(command, reason);
}
