#ifndef VORNDEBUGPACKET_H
#define VORNDEBUGPACKET_H

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>

using VornWatchList = QList<QPair<QString, QString>>;

// The remote debugger's wire format: a frame is a 4-byte little-endian
// length and a payload, a Qt data stream (version 12, big-endian) that
// starts with a qint32 code. Socket-free, so it is tested on bytes.
class VornDebugPacket
{
    Q_DECLARE_TR_FUNCTIONS(VornDebugController)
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

    // Why the bytes of a link were refused; any refusal closes the link.
    enum class Refusal {
        None,
        // A frame announced a negative length or one above the limit.
        FrameLength,
        // A count or length declared more than the payload still holds.
        CountPastEnd,
        // A text of an odd number of bytes, which no UTF-16 text has.
        OddText,
    };

    // A command as the front end sent it. A payload that ends before an
    // argument, or inside a number or flag, reads it as 0, false or an
    // empty list; a list or text that declares more than the payload holds
    // is refused, and so nothing is allocated that the bytes do not carry.
    struct Command
    {
        qint32 code = 0;
        qint32 line = 0;
        bool flag = false;
        VornWatchList watches;
        Refusal refusal = Refusal::None;
    };

    static QByteArray frame(const QByteArray& payload);
    static Command decode(const QByteArray& payload);
    // The log text of a refusal (None gives an empty text).
    static QString refusalText(Refusal refusal);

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
