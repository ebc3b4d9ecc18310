#ifndef VORNDEBUGPACKET_H
#define VORNDEBUGPACKET_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

using VornWatchList = QList<QPair<QString, QString>>;

// The remote debugger's wire format: a frame is a 4-byte little-endian
// length and a payload, a Qt data stream (version 12, big-endian) that
// starts with a qint32 code. Socket-free, so it is tested on bytes.
class VornDebugPacket
{
public:
    enum Code {
        ToggleBreakpoint = 1,
        SetWatchVariables = 2,
        Continue = 3,
        Pause = 4,
        StepOver = 5,
        StepInto = 6,
        StepOut = 7,
        PauseOnLoad = 8,
        RealTimeWatchEnabled = 9,
        PositionChange = 10,
        SetListBreakpoints = 11,
        SetRealTimeWatch = 12,
        RealTimeWatch = 13,
        ScriptUnload = 255,
    };

    // A command as the front end sent it; arguments cut off read as 0,
    // false or an empty list.
    struct Command
    {
        qint32 code = 0;
        qint32 line = 0;
        bool flag = false;
        VornWatchList watches;
    };

    static QByteArray frame(const QByteArray& payload);
    static Command decode(const QByteArray& payload);

    static QByteArray watchReply(qint32 code, const VornWatchList& watches);
    static QByteArray breakpointList(const QList<int>& lines);
    static QByteArray positionChange(const QString& source, const QString& message, qint32 line,
                                     const QList<int>& breakpoints, const VornWatchList& watches,
                                     const VornWatchList& realTimeWatch, bool pauseOnLoad, bool realTimeWatchEnabled);
    static QByteArray realTimeWatch(const VornWatchList& watches, const VornWatchList& realTimeWatch);
};

// Cuts frames out of the bytes of a link. A frame that announces a negative
// length or one above the limit spoils the link: the reader says so and the
// link is closed.
class VornDebugFrameReader
{
public:
    static constexpr qint32 kMaxPayload = 1 << 20;

    void append(const QByteArray& bytes) { m_buffer += bytes; }
    bool spoiled() const { return m_spoiled; }
    // The next whole payload; false when none is complete yet.
    bool next(QByteArray* payload);

private:
    QByteArray m_buffer;
    bool m_spoiled = false;
};

#endif
