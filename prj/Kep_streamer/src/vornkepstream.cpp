#include "vornkepstream.h"

#include <cstring>

#include "vornkepframe.h"

VornKepStream::VornKepStream(int capacity)
    : m_capacity(qBound(2 * VornKepFrame::maxLength, capacity, maxCharBuffSize))
{
}

VornKepStream::~VornKepStream() = default;

bool VornKepStream::allocate()
{
    if (m_data)
        return false;
    m_data.reset(new char[size_t(m_capacity)]());
    clearState();
    m_first = true;
    return true;
}

void VornKepStream::release()
{
    m_data.reset();
    clearState();
}

void VornKepStream::clearState()
{
    m_fill = 0;
    m_scanPos = 0;
    m_frameSize = 0;
    m_sendTimeMs = 0;
    m_first = false;
    m_chanFrames.clear();
}

qint64 VornKepStream::chunkLimit() const
{
    return m_capacity - VornKepFrame::maxLength;
}

char* VornKepStream::reserve(qint64 size, bool* wrapped)
{
    *wrapped = m_fill + size > m_capacity;
    if (*wrapped) {
        const int tail = m_fill - m_scanPos;
        // What lies behind the write position is the older pass: a zero ends
        // the newer one for a reader of the whole buffer.
        if (m_fill < m_capacity)
            m_data[m_fill] = 0;
        // The unfinished frame goes on at the start instead of being cut in two.
        if (tail > 0 && tail < VornKepFrame::maxLength)
            std::memmove(m_data.get(), m_data.get() + m_scanPos, size_t(tail));
        m_fill = tail > 0 && tail < VornKepFrame::maxLength ? tail : 0;
        m_scanPos = 0;
        // Their positions now hold newer bytes.
        m_chanFrames.clear();
    }
    return m_data.get() + m_fill;
}

void VornKepStream::commit(qint64 size)
{
    m_fill += int(size);
}

// Bytes that are no frame are passed over at memchr's pace, not one check
// of a header each: only a byte that begins the marker can start a frame.
// Past the last place with room for a header the search stops, and the
// next run takes up from there.
int VornKepStream::nextCandidate(int from) const
{
    const int last = m_fill - VornKepFrame::checkedBytes;
    if (from > last)
        return last + 1;
    const void* found = std::memchr(m_data.get() + from, VornKepFrame::markerFirstByte, size_t(last - from + 1));
    return found ? int(static_cast<const char*>(found) - m_data.get()) : last + 1;
}

VornKepStream::Run VornKepStream::parse(bool clientsConnected)
{
    Run run;
    const char* data = m_data.get();
    int pos = m_scanPos;
    while (m_fill - pos >= VornKepFrame::checkedBytes) {
        const int length = VornKepFrame::lengthAt(data, m_fill, pos);
        if (length == 0) {
            pos = nextCandidate(pos + 1);
            continue;
        }
        if (pos + length > m_fill)
            break;
        const char* frame = data + pos;
        m_lastKind = VornKepFrame::kind(frame);
        m_frameSize = length;
        m_lastSec2000 = VornKepFrame::seconds2000(frame);
        if (m_sendTimeMs == 0)
            m_sendTimeMs = VornKepFrame::timeMs(frame);
        if (m_first) {
            run.firstFrame = pos;
            m_first = false;
        }
        if (clientsConnected)
            handOver(pos, run);
        pos += length;
    }
    m_scanPos = pos;
    return run;
}

// The difference is unsigned: a frame stamped before the last hand-over is
// handed over, so a device whose clock was set back is not silenced.
void VornKepStream::handOver(int position, Run& run)
{
    const char* frame = m_data.get() + position;
    const quint64 timeMs = VornKepFrame::timeMs(frame);
    const bool due = quint64(m_intervalMs) < timeMs - m_sendTimeMs;
    if (VornKepFrame::kind(frame) == 1) {
        if (due) {
            m_sendTimeMs = timeMs;
            if (!m_chanFrames.isEmpty()) {
                HandOver table;
                table.table = m_chanFrames;
                run.handOvers.append(table);
            }
            m_chanFrames.clear();
        }
        m_chanFrames.insert(VornKepFrame::channel(frame), position);
    } else if (due) {
        m_sendTimeMs = timeMs;
        HandOver single;
        single.position = position;
        run.handOvers.append(single);
    }
}
