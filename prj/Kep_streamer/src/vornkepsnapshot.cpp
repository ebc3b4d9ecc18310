#include "vornkepsnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>

#include "vornkepframe.h"
#include "vornkepstream.h"

namespace {

const QLatin1String namePattern("zz-*");

// The older pass starts at its first frame behind the write position.
int olderStart(const VornKepStream& stream)
{
    for (int pos = stream.fill(); pos < stream.capacity(); ++pos) {
        if (VornKepFrame::lengthAt(stream.data(), stream.capacity(), pos) > 0)
            return pos;
    }
    return stream.capacity();
}

bool writeAll(QIODevice& out, const char* data, qint64 size)
{
    return size <= 0 || out.write(data, size) == size;
}

QByteArray csvRows(const char* frame)
{
    QByteArray rows;
    const int values = 2 * VornKepFrame::count(frame);
    const bool narrow = VornKepFrame::kind(frame) == 1;
    for (int i = 0; i < values; ++i) {
        qint64 value;
        if (narrow) {
            // In 16 bits, as the device's tools show it: -32768 has no opposite.
            const qint16 sample = VornKepFrame::read<qint16>(frame + VornKepFrame::headerSize + 2 * i);
            value = sample == -32768 ? sample : qAbs(sample);
        } else {
            value = VornKepFrame::read<quint32>(frame + VornKepFrame::headerSize + 4 * i);
        }
        rows += QByteArray::number(i) + ';' + QByteArray::number(value) + "\r\n";
    }
    return rows;
}

} // namespace

QString VornKepSnapshot::fileName(quint8 lastKind, qint64 lastSec2000, int counter, const QString& text)
{
    const QString extension = text.trimmed().left(4);
    return QStringLiteral("zz-%1_%2_%3.%4")
        .arg(lastKind == 1 ? QStringLiteral("uzk") : QStringLiteral("vtp"))
        .arg(lastSec2000)
        .arg(counter, 4, 10, QLatin1Char('0'))
        .arg(extension.isEmpty() ? QStringLiteral("kep") : extension);
}

bool VornKepSnapshot::writeBuf(QIODevice& out, const VornKepStream& stream)
{
    const int start = olderStart(stream);
    return writeAll(out, stream.data() + start, stream.capacity() - start)
        && writeAll(out, stream.data(), stream.fill());
}

bool VornKepSnapshot::writeCsv(QIODevice& out, const VornKepStream& stream)
{
    if (!writeAll(out, "x;y\r\n", 5))
        return false;
    int pos = stream.fill();
    if (qint64(pos) + stream.frameSize() > stream.capacity())
        pos = 0;
    if (!VornKepFrame::completeAt(stream.data(), stream.capacity(), pos))
        return true;
    const QByteArray rows = csvRows(stream.data() + pos);
    return writeAll(out, rows.constData(), rows.size());
}

// Oldest first; files of one moment in the order of their counters.
void VornKepSnapshot::prune(const QString& dir, int limit)
{
    QFileInfoList files = QDir(dir).entryInfoList(QStringList{namePattern}, QDir::Files);
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime timeA = a.lastModified();
        const QDateTime timeB = b.lastModified();
        return timeA != timeB ? timeA < timeB : a.fileName() < b.fileName();
    });
    for (int i = 0; i + qMax(limit, 0) < files.size(); ++i)
        QFile::remove(files.at(i).absoluteFilePath());
}
