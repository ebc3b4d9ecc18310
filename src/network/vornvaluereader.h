#ifndef VORNVALUEREADER_H
#define VORNVALUEREADER_H

#include <QByteArray>
#include <QString>
#include <QVariant>

class QDataStream;

// Reads one QVariant of a version-12 data stream from bytes a peer sent.
// Qt's own reader trusts the stream: it recurses as deep as lists nest and
// reserves whatever count a list declares. This one refuses a value nested
// deeper than kMaxDepth and any count or length that the bytes left cannot
// hold, so no input overflows the stack or allocates more than it carries.
// Types outside the set script values and the host's links use (numbers,
// texts, bytes, lists, maps, dates, points and the like) are refused.
class VornValueReader
{
public:
    static constexpr int kMaxDepth = 64;

    enum class Refusal { None, Truncated, TooDeep, CountPastEnd, UnknownType };

    struct Result
    {
        QVariant value;
        Refusal refusal = Refusal::None;
        // Bytes the value took from the offset on.
        int consumed = 0;
        bool ok() const { return refusal == Refusal::None; }
    };

    // The value that starts at `offset` of `bytes`.
    static Result read(const QByteArray& bytes, int offset = 0);
    // The log text of a refusal (None gives an empty text).
    static QString refusalText(Refusal refusal);

private:
    explicit VornValueReader(QDataStream& in, qint64 size);

    // A whole text or byte array at `offset`; false for anything else.
    static bool readPlain(const QByteArray& bytes, int offset, Result* result);

    QVariant variant(int depth);
    int namedType();
    QVariant value(int qtType, int depth);
    QVariant leaf(int qtType);
    QVariant list(int depth);
    template <typename Map>
    QVariant map(int depth);
    template <typename List, typename Item>
    QVariant flatList(int itemSize);
    QString text();
    QByteArray bytes();
    // A count or length the rest of the input can hold `itemSize` bytes each of.
    bool fits(quint32 count, int itemSize);
    bool lengthFits(quint32 length);
    // The count that leads a container, checked as fits() does.
    bool readCount(int itemSize, quint32* count);
    qint64 remaining() const;
    bool refuse(Refusal refusal);

    QDataStream& m_in;
    qint64 m_size;
    Refusal m_refusal = Refusal::None;
};

#endif
