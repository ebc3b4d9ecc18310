/*
 * Finds the end of the next raw line without searching old bytes again, as m_scanned keeps the
 * position between calls. Each call first lets m_overflow drop what is left of a refused line. An
 * over-long line is removed whole by ended if its end is there, while unended starts the skipping
 * if it is not.
 */
#include "vornrawlinecutter.h"

#include <QCoreApplication>

#include "vornframing.h"

QString VornRawLineCutter::refusalText()
{
    return QCoreApplication::translate("VornRawLineCutter", "превышен максимальный размер входного буфера");
}

void VornRawLineCutter::clear()
{
    m_scanned = 0;
    m_overflow.stop();
}

VornRawLineCutter::Cut VornRawLineCutter::byStopChar(QByteArray* buffer, char stopChar, quint32 maxFrameSize)
{
    if (skipOverflow(buffer))
        return {};
    const int end = buffer->indexOf(stopChar, m_scanned);
    if (end >= 0)
        return ended(buffer, end + 1, maxFrameSize);
    // The next call searches only new bytes: after "abc" without a stop character it starts at
    // index 3.
    m_scanned = buffer->size();
    return unended(buffer, QByteArray(1, stopChar), false, maxFrameSize);
}

VornRawLineCutter::Cut VornRawLineCutter::byStopWord(QByteArray* buffer, const QByteArray& word,
                                                     quint32 maxFrameSize)
{
    if (skipOverflow(buffer))
        return {};
    for (int lineEnd = buffer->indexOf('\n', m_scanned); lineEnd >= 0; lineEnd = buffer->indexOf('\n', m_scanned)) {
        const bool holdsWord
            = QByteArray::fromRawData(buffer->constData() + m_scanned, lineEnd + 1 - m_scanned).contains(word);
        // This line is finished with. For "ab\ncd" without the word the position becomes 3, and
        // "cd" is looked at again once its line feed is there, so a word split between two reads
        // is still found.
        m_scanned = lineEnd + 1;
        if (holdsWord)
            return ended(buffer, lineEnd + 1, maxFrameSize);
    }
    // A word that ends with a line feed ends its line itself.
    return unended(buffer, word, !word.endsWith('\n'), maxFrameSize);
}

bool VornRawLineCutter::skipOverflow(QByteArray* buffer)
{
    if (!m_overflow.active())
        return false;
    const bool more = m_overflow.skip(buffer);
    // Bytes have left the front, so the old position no longer fits.
    m_scanned = 0;
    return more;
}

// A line that came whole is bound as one that is still coming.
VornRawLineCutter::Cut VornRawLineCutter::ended(QByteArray* buffer, int length, quint32 maxFrameSize)
{
    m_scanned = 0;
    if (quint32(length) <= VornFraming::maxRawLine(maxFrameSize))
        return {Outcome::Line, length};
    buffer->remove(0, length);
    return {Outcome::Refused, 0};
}

VornRawLineCutter::Cut VornRawLineCutter::unended(QByteArray* buffer, const QByteArray& mark, bool thenLineEnd,
                                                  quint32 maxFrameSize)
{
    if (quint32(buffer->size()) <= VornFraming::maxRawLine(maxFrameSize))
        return {};
    m_overflow.start(mark, thenLineEnd);
    // Drops what has already come; the result is not needed, because the refusal is reported
    // either way.
    skipOverflow(buffer);
    return {Outcome::Refused, 0};
}
