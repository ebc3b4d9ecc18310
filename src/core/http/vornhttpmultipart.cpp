#include "vornhttpmultipart.h"

#include <QIODevice>
#include <QStringList>

#include "vorntext.h"

using VornText::utf8UpToZero;

namespace {

// The pause hook runs after this many skipped bytes.
const qint64 s_pauseBytes = 65536;
// The rest of a long line is skipped in pieces of this size.
const qint64 s_skipPiece = 4096;

// One line of at most maxBytes bytes, its line feed included when it fits.
QByteArray readLineAtMost(QIODevice* device, qint64 maxBytes)
{
    if (maxBytes <= 0)
        return QByteArray();
    QByteArray line(int(maxBytes) + 1, Qt::Uninitialized);
    const qint64 got = device->readLine(line.data(), maxBytes + 1);
    line.resize(got > 0 ? int(got) : 0);
    return line;
}

QByteArray upToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

const QString& headPastBoundary()
{
    static const QString text = QStringLiteral("POST: заголовок части заходит за её границу");
    return text;
}

}  // namespace

bool VornHttpMultipart::scan(QIODevice* device, const QString& boundary, QList<Part>* parts, QString* failure,
                             const Hooks& hooks)
{
    parts->clear();
    // No boundary, no parts: a body of another type is not read at all.
    if (boundary.isEmpty())
        return true;
    const QByteArray marker = boundary.toUtf8();
    const qint64 n = marker.size();
    findBoundaryLines(device, marker, parts, hooks);
    for (int i = 0; i + 1 < parts->size(); ++i) {
        Part& part = (*parts)[i];
        device->seek(part.boundaryEnd);
        if (!readLineAtMost(device, s_skipPiece).trimmed().isEmpty()) {
            *failure = QStringLiteral("POST: считана пустая строка");
            return false;
        }
        // The part ends with the line end before the next boundary line.
        const qint64 nextLine = parts->at(i + 1).boundaryEnd - n - 2;
        const qint64 dataEnd = nextLine - 2;
        if (!readPartHead(device, nextLine, part, failure, hooks))
            return false;
        part.dataOffset = device->pos();
        if (dataEnd < part.dataOffset) {
            *failure = headPastBoundary();
            return false;
        }
        part.dataLength = dataEnd - part.dataOffset;
    }
    if (!parts->isEmpty())
        parts->removeLast();
    return true;
}

// A record per line that carries the boundary. Chunks are the boundary's
// length plus 2, so a part's data is never held in memory.
void VornHttpMultipart::findBoundaryLines(QIODevice* device, const QByteArray& boundary, QList<Part>* parts,
                                          const Hooks& hooks)
{
    const qint64 n = boundary.size();
    device->seek(0);
    qint64 lastPause = 0;
    QByteArray skipped(int(s_skipPiece), Qt::Uninitialized);
    while (!device->atEnd()) {
        const QByteArray chunk = readLineAtMost(device, n + 2);
        if (chunk.isEmpty())
            break;
        const QByteArray text = upToZero(chunk);
        if (text.size() < n)
            continue;
        if (text.trimmed().indexOf(boundary) > 0) {
            Part part;
            part.boundaryEnd = device->pos();
            parts->append(part);
        }
        // A chunk that took its whole line must not swallow the next one.
        bool lineEnded = chunk.endsWith('\n');
        while (!lineEnded) {
            const qint64 got = device->readLine(skipped.data(), s_skipPiece);
            if (got <= 0)
                break;
            lineEnded = skipped.at(int(got) - 1) == '\n';
            if (hooks.pause && device->pos() - lastPause > s_pauseBytes) {
                hooks.pause();
                lastPause = device->pos();
            }
        }
    }
}

// The head lines of a part up to its blank line, never past `limit`.
bool VornHttpMultipart::readPartHead(QIODevice* device, qint64 limit, Part& part, QString* failure, const Hooks& hooks)
{
    for (;;) {
        if (device->pos() >= limit) {
            *failure = headPastBoundary();
            return false;
        }
        const QString line = utf8UpToZero(readLineAtMost(device, limit - device->pos()).trimmed());
        if (line.isEmpty())
            return true;
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            *failure = QStringLiteral("POST: не найден парный параметр");
            return false;
        }
        // The value runs to the end of the line: file names such as
        // "C:\x.txt" hold colons of their own.
        const QString name = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1);
        if (name == QLatin1String("Content-Type"))
            part.contentType = value.trimmed();
        else if (name == QLatin1String("Content-Disposition"))
            readDisposition(part, value, hooks);
    }
}

void VornHttpMultipart::readDisposition(Part& part, const QString& value, const Hooks& hooks)
{
    const QStringList pieces = value.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const QStringList pair = piece.split(QLatin1Char('='));
        if (pair.size() != 2)
            continue;
        const QString key = pair.at(0).trimmed();
        const QString text = pair.at(1).mid(1, pair.at(1).size() - 2);
        if (key == QLatin1String("name"))
            part.name = text;
        else if (key == QLatin1String("filename"))
            part.fileName = text;
        else if (hooks.extraParameter)
            hooks.extraParameter(key, text);
    }
}
