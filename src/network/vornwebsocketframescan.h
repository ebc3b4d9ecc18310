#ifndef VORNWEBSOCKETFRAMESCAN_H
#define VORNWEBSOCKETFRAMESCAN_H

#include <QtGlobal>

// Follows the frames of a WebSocket client's byte stream by their headers
// alone, as the bytes arrive, without holding or copying a payload. A client
// must mask every frame; the first unmasked one ends the scan, and the bytes
// from its header on are not to be read by anyone. It also counts the
// payload bytes of the data message still being received, which is what a
// client makes the server hold.
class VornWebSocketFrameScan
{
public:
    static constexpr int kMaxHeader = 14;

    // Takes the next bytes of the stream; the result is how many bytes more,
    // counted from the first not yet let through, may now go on: every byte
    // but the first of a header whose mask bit has not come, and none from
    // an unmasked frame on.
    qint64 feed(const char* data, qint64 size);
    bool unmasked() const { return m_unmasked; }
    // Payload bytes received of the text or binary message not yet whole,
    // its earlier fragments included.
    quint64 messageBytes() const { return m_messageBytes; }

private:
    int headerLength() const;
    void headerComplete();
    void payloadDone();

    unsigned char m_header[kMaxHeader] = {};
    int m_headerHave = 0;
    quint64 m_payloadLeft = 0;
    bool m_inPayload = false;
    bool m_unmasked = false;
    quint64 m_messageBytes = 0;
};

#endif
