#ifndef VORNKEPSTREAM_H
#define VORNKEPSTREAM_H

#include <QMap>
#include <QVector>

#include <memory>

// The receive buffer of one device stream and the parser over it: bytes in,
// frames and hand-overs out, no socket or timer. Frames are found by their
// marker, parsed only once all their bytes are in, and handed over at most
// once per send interval (kind 1: the newest frame of each channel as one
// table; kind 2: one frame).
class VornKepStream
{
public:
    static constexpr int maxCharBuffSize = 64 * 1024 * 1024;

    // A kind-2 frame by its position, or a table of kind-1 frames.
    struct HandOver
    {
        int position = -1;
        QMap<qint8, int> table;
    };
    struct Run
    {
        QVector<HandOver> handOvers;
        // The first frame after the buffer was allocated, for its trace lines.
        int firstFrame = -1;
    };

    explicit VornKepStream(int capacity = maxCharBuffSize);
    ~VornKepStream();

    bool allocated() const { return bool(m_data); }
    // Allocates a zero-filled buffer when there is none; true when it did.
    bool allocate();
    void release();

    // The most bytes one append takes: an unfinished frame carried to the
    // start of the buffer always fits beside them.
    qint64 chunkLimit() const;
    // Where `size` bytes (at most chunkLimit) are to be written. When they do
    // not fit behind the write position, it restarts at 0 with the
    // unfinished frame moved there, and `wrapped` is set.
    char* reserve(qint64 size, bool* wrapped);
    // The bytes written at the reserved place are in.
    void commit(qint64 size);
    // Parses what came in since the last run.
    Run parse(bool clientsConnected);

    const char* data() const { return m_data.get(); }
    int capacity() const { return m_capacity; }
    int fill() const { return m_fill; }
    int frameSize() const { return m_frameSize; }
    void clearFrameSize() { m_frameSize = 0; }
    quint8 lastKind() const { return m_lastKind; }
    qint64 lastSec2000() const { return m_lastSec2000; }
    quint16 interval() const { return m_intervalMs; }
    void setInterval(quint16 ms) { m_intervalMs = ms; }

private:
    void clearState();
    // The first place at or after `from` whose byte may begin a marker.
    int nextCandidate(int from) const;
    void handOver(int position, Run& run);

    std::unique_ptr<char[]> m_data;
    int m_capacity;
    int m_fill = 0;
    // Where the next run starts: right after the last whole frame, or at a
    // frame not yet all in.
    int m_scanPos = 0;
    int m_frameSize = 0;
    quint8 m_lastKind = 0;
    qint64 m_lastSec2000 = 0;
    quint64 m_sendTimeMs = 0;
    quint16 m_intervalMs = 50;
    bool m_first = false;
    QMap<qint8, int> m_chanFrames;
};

#endif
