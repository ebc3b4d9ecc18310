/*
 * Splits the bytes of a control connection into lines while bounding what an endless line can
 * occupy. append() fills the buffer and takeLine() empties it, sharing one state: Reading turns
 * into SkippingLine when too much arrives without a line end, into LineSkipped once that end is
 * found, and back to Reading when takeLine() reports Overlong.
 */
#include "qtservicecontrolreader.h"

namespace {

const char kLineEnd[] = "\r\n";

// A "\r" at the end may be the first half of a line end.
QByteArray halfLineEnd(const QByteArray& bytes)
{
    return bytes.endsWith('\r') ? QByteArray(1, '\r') : QByteArray();
}

} // namespace

void QtServiceControlReader::append(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    const QByteArray kept = zero < 0 ? bytes : bytes.left(zero);
    if (m_state != State::SkippingLine) {
        m_buffer.append(kept);
        skipWhenOverlong();
        return;
    }
    // A "\r" kept from the last read is joined to the new bytes, so a line end split between two
    // reads is still found.
    const QByteArray looked = m_buffer + kept;
    const int end = looked.indexOf(kLineEnd);
    if (end < 0) {
        m_buffer = halfLineEnd(looked);
        return;
    }
    m_buffer = looked.mid(end + 2);
    m_state = State::LineSkipped;
}

QtServiceControlReader::Take QtServiceControlReader::takeLine(QByteArray* line)
{
    if (m_state == State::LineSkipped) {
        m_state = State::Reading;
        return Take::Overlong;
    }
    if (m_state == State::SkippingLine)
        return Take::None;
    const int end = m_buffer.indexOf(kLineEnd);
    if (end < 0) {
        // append() does not start skipping while a complete line is buffered, so the remainder is
        // measured here.
        skipWhenOverlong();
        return Take::None;
    }
    const bool overlong = end > kMaxLine;
    *line = overlong ? QByteArray() : m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    if (overlong)
        return Take::Overlong;
    return line->isEmpty() ? Take::None : Take::Line;
}

// A line of kMaxLine bytes may still wait for the "\n" of its end.
void QtServiceControlReader::skipWhenOverlong()
{
    if (m_state != State::Reading || m_buffer.size() <= kMaxLine + 1 || m_buffer.contains(kLineEnd))
        return;
    m_buffer = halfLineEnd(m_buffer);
    m_state = State::SkippingLine;
}
