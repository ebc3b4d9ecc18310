#ifndef VORNKEPMASKCHECK_H
#define VORNKEPMASKCHECK_H

#include <QtGlobal>

// Reads the frame headers of a WebSocket client's byte stream where they
// stand, without touching a payload, and says how much of it may reach the
// WebSocket library: whole headers of masked frames and their payloads as
// they come. A client must mask every frame; an unmasked one is where the
// stream is refused, and nothing from its header on is to be read.
class VornKepMaskCheck
{
public:
    struct Step
    {
        // Bytes from the start of those checked that may be read.
        qint64 passable = 0;
        // Payload bytes of the last frame still to come after them.
        quint64 payloadLeft = 0;
        bool unmasked = false;
    };

    // `data` starts at a frame header, or within a payload of which
    // `payloadLeft` bytes were still to come. A header not yet whole is
    // left for the next call, with the bytes that follow it.
    static Step check(const char* data, qint64 size, quint64 payloadLeft);
};

#endif
