#include "vornwebsocketframescan.h"

namespace {

constexpr unsigned char kFin = 0x80;
constexpr unsigned char kMask = 0x80;
constexpr unsigned char kControl = 0x08;
constexpr unsigned char kLength16 = 126;
constexpr unsigned char kLength64 = 127;

} // namespace

// The header's length once its second byte is known: two bytes, the
// extended length, the masking key.
int VornWebSocketFrameScan::headerLength() const
{
    const unsigned char length = m_header[1] & 0x7F;
    const int extended = length == kLength16 ? 2 : length == kLength64 ? 8 : 0;
    return 2 + extended + ((m_header[1] & kMask) ? 4 : 0);
}

void VornWebSocketFrameScan::headerComplete()
{
    const unsigned char length = m_header[1] & 0x7F;
    quint64 payload = length;
    if (length == kLength16 || length == kLength64) {
        payload = 0;
        for (int i = 2; i < (length == kLength16 ? 4 : 10); ++i)
            payload = (payload << 8) | m_header[i];
    }
    m_payloadLeft = payload;
    m_inPayload = true;
    if (payload == 0)
        payloadDone();
}

// A data frame with FIN ends its message: the bytes held for it are then
// the library's to hand over, not the client's to keep.
void VornWebSocketFrameScan::payloadDone()
{
    m_inPayload = false;
    m_headerHave = 0;
    if (!(m_header[0] & kControl) && (m_header[0] & kFin))
        m_messageBytes = 0;
}

// The first byte of a header is held back until the second shows the mask
// bit, so an unmasked frame never reaches the library at all.
qint64 VornWebSocketFrameScan::feed(const char* data, qint64 size)
{
    if (m_unmasked)
        return 0;
    qint64 released = 0;
    qint64 at = 0;
    while (at < size) {
        if (m_inPayload) {
            const qint64 take = qint64(qMin<quint64>(m_payloadLeft, quint64(size - at)));
            m_payloadLeft -= quint64(take);
            if (!(m_header[0] & kControl))
                m_messageBytes += quint64(take);
            at += take;
            released += take;
            if (m_payloadLeft == 0)
                payloadDone();
            continue;
        }
        m_header[m_headerHave++] = static_cast<unsigned char>(data[at++]);
        if (m_headerHave == 1)
            continue;
        if (m_headerHave == 2) {
            if (!(m_header[1] & kMask)) {
                m_unmasked = true;
                return released;
            }
            ++released;
        }
        ++released;
        if (m_headerHave == headerLength())
            headerComplete();
    }
    return released;
}
