/*
 * Decides whether an answer body may go out deflated, and makes both the compressed body and the
 * head that announces it. The client's header goes through accepted and the answer's head through
 * headAllows; compress then gives the size that announce writes into the head. The order matters,
 * since announce adds no encoding line to a head without a length line.
 */
#include "vornhttpdeflate.h"

#include <QStringList>

#include "vorntext.h"

namespace {

// qCompress puts a four-byte length and the two-byte zlib header before the
// stream and the four-byte checksum behind it.
const int s_wrapperHead = 6;
const int s_wrapperTail = 4;
const char s_lengthField[] = "Content-Length";
const char s_encodingField[] = "Content-Encoding";

}  // namespace

bool VornHttpDeflate::startsWithField(const QString& line, const char* field)
{
    return line.leftRef(int(qstrlen(field))).compare(QLatin1String(field), Qt::CaseInsensitive) == 0;
}

bool VornHttpDeflate::accepted(const QString& acceptEncoding)
{
    const QStringList codings = acceptEncoding.split(QLatin1Char(','));
    for (const QString& coding : codings) {
        const QStringList parts = coding.split(QLatin1Char(';'));
        // The first deflate entry decides: "gzip, deflate;q=0.5" is taken, "deflate;q=0" and a
        // weight that is no number are not.
        if (parts.first().trimmed().compare(QLatin1String("deflate"), Qt::CaseInsensitive) != 0)
            continue;
        for (int i = 1; i < parts.size(); ++i) {
            const QString parameter = parts.at(i).trimmed();
            if (parameter.startsWith(QLatin1String("q="), Qt::CaseInsensitive)) {
                bool ok = false;
                const double weight = parameter.mid(2).trimmed().toDouble(&ok);
                return ok && weight > 0;
            }
        }
        return true;
    }
    return false;
}

bool VornHttpDeflate::headAllows(const QByteArray& head)
{
    bool hasLength = false;
    const QStringList lines = VornText::utf8UpToZero(head).split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (startsWithField(line, s_encodingField))
            return false;
        // The search goes on after the length line, as an encoding line may still follow it.
        hasLength = hasLength || startsWithField(line, s_lengthField);
    }
    return hasLength;
}

QByteArray VornHttpDeflate::compress(const QByteArray& body)
{
    const QByteArray wrapped = qCompress(body, -1);
    // qCompress gives four bytes for an empty body and none when it fails; both end as an empty
    // result.
    if (wrapped.size() < s_wrapperHead + s_wrapperTail)
        return QByteArray();
    // Of 110 wrapped bytes, the 100 from offset 6 on are the stream.
    return wrapped.mid(s_wrapperHead, wrapped.size() - s_wrapperHead - s_wrapperTail);
}

QByteArray VornHttpDeflate::announce(const QByteArray& head, int oldSize, int newSize)
{
    QStringList lines = VornText::utf8UpToZero(head).split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
        if (!startsWithField(lines.at(i), s_lengthField))
            continue;
        lines[i] = QStringLiteral("Content-Length: %1").arg(newSize);
        // A shared cache must not hand this form to a client that did not ask for it.
        lines.insert(i + 1, QStringLiteral("Vary: Accept-Encoding"));
        // Both inserts at i push the length line down, so the one made last ends on top.
        lines.insert(i, QStringLiteral("Content-Encoding: deflate"));
        lines.insert(i, QStringLiteral("Compression: %1 > %2").arg(oldSize).arg(newSize));
        // Going on would reach the length line again, now at i + 2, and insert without end.
        break;
    }
    // The split kept empty parts, so the blank line that ends a head survives the join.
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}
