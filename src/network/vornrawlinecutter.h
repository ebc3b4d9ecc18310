#ifndef VORNRAWLINECUTTER_H
#define VORNRAWLINECUTTER_H

#include <QByteArray>
#include <QString>

#include "vornrawoverflow.h"

// Cuts the raw input of a client into the lines of a stop rule: up to a
// stop byte, or up to the end of a line that holds a stop word. It takes
// the buffer its reader appends to and tells where a line ends; a line
// still without its end stays in the buffer, so the reader never waits for
// it. A line longer than maxFrameSize (at most kMaxRawLine) is refused,
// once, whether its end came with it or not; its bytes are dropped up to
// that end as they come.
class VornRawLineCutter
{
public:
    enum class Outcome
    {
        Waiting,
        // The first `length` bytes of the buffer; the reader takes them
        // off before the next call.
        Line,
        // An over-long line, already dropped as far as it came.
        Refused,
    };
    struct Cut
    {
        Outcome outcome = Outcome::Waiting;
        int length = 0;
    };

    Cut byStopChar(QByteArray* buffer, char stopChar, quint32 maxFrameSize);
    Cut byStopWord(QByteArray* buffer, const QByteArray& word, quint32 maxFrameSize);
    void clear();
    // The log line of a refusal.
    static QString refusalText();

private:
    // True while the rest of a refused line is still out.
    bool skipOverflow(QByteArray* buffer);
    Cut ended(QByteArray* buffer, int length, quint32 maxFrameSize);
    Cut unended(QByteArray* buffer, const QByteArray& mark, bool thenLineEnd, quint32 maxFrameSize);

    // The bytes at the buffer's front already searched: for a stop word,
    // the whole lines before the one still coming.
    int m_scanned = 0;
    VornRawOverflow m_overflow;
};

#endif
