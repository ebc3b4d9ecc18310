/*
 * Drops the rest of a message in up to two stages, first through the mark, then, if asked, through
 * the next line feed. The stage is kept between calls, as the end may come in a later read.
 */
#include "vornrawoverflow.h"

void VornRawOverflow::start(const QByteArray& mark, bool thenLineEnd)
{
    m_mark = mark;
    m_thenLineEnd = thenLineEnd;
    m_state = mark.isEmpty() ? (thenLineEnd ? State::ToLineEnd : State::Off) : State::ToMark;
}

bool VornRawOverflow::skip(QByteArray* buffer)
{
    while (m_state != State::Off) {
        if (m_state == State::ToMark) {
            const int at = buffer->indexOf(m_mark);
            if (at < 0) {
                // The mark may be split between reads, so its length less one stays: with a 4-byte
                // mark and 10 bytes, 7 go and 3 stay.
                buffer->remove(0, qMax(0, buffer->size() - (m_mark.size() - 1)));
                return true;
            }
            buffer->remove(0, at + m_mark.size());
            m_state = m_thenLineEnd ? State::ToLineEnd : State::Off;
            continue;
        }
        const int at = buffer->indexOf('\n');
        if (at < 0) {
            buffer->clear();
            return true;
        }
        buffer->remove(0, at + 1);
        m_state = State::Off;
    }
    return false;
}
