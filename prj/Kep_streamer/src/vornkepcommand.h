#ifndef VORNKEPCOMMAND_H
#define VORNKEPCOMMAND_H

#include <QString>

// A WebSocket client's text command read into what it asks: "ims N" a new
// send interval (N decimal, 2 to 60000), "buf" and "csv" a snapshot. The
// words are case-sensitive; anything else is unknown.
class VornKepCommand
{
public:
    enum Kind { Unknown, Interval, Snapshot };
    static constexpr int minIntervalMs = 2;
    static constexpr int maxIntervalMs = 60000;

    static VornKepCommand parse(const QString& text);
    // "buf" writes the whole receive buffer; "csv" one frame.
    static bool wholeBuffer(const QString& word) { return word == QLatin1String("buf"); }

    Kind kind = Unknown;
    quint16 intervalMs = 0;
    // The snapshot word, "buf" or "csv".
    QString word;
};

#endif
