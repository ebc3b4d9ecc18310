#include "vornkepsnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "vornkepframe.h"
#include "vornkepstream.h"

namespace {

const QLatin1String namePattern("zz-*");

// The older pass starts at its first frame behind the write position. The
// bytes there are mostly the zeros of a buffer never filled this far: they
// are passed over at memchr's pace, only a byte that begins the marker is
// checked as a header.
int olderStart(const char* data, int capacity, int fill)
{
    const int last = capacity - VornKepFrame::checkedBytes;
    for (int pos = fill; pos <= last; ++pos) {
        const void* found = std::memchr(data + pos, VornKepFrame::markerFirstByte, size_t(last - pos + 1));
        if (!found)
            break;
        pos = int(static_cast<const char*>(found) - data);
        if (VornKepFrame::lengthAt(data, capacity, pos) > 0)
            return pos;
    }
    return capacity;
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

QString VornKepSnapshot::attemptName(const QString& name, int attempt)
{
    if (attempt == 0)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int at = dot < 0 ? name.size() : dot;
    return name.left(at) + QStringLiteral("-%1").arg(attempt) + name.mid(at);
}

// Another user who may write into the folder could have put a link at the
// name, to have the relay write where it points.
int VornKepSnapshot::create(const QString& dir, const QString& name, QString* path)
{
    for (int attempt = 0; attempt <= maxNameAttempts; ++attempt) {
        *path = QDir::cleanPath(QDir(dir).absoluteFilePath(attemptName(name, attempt)));
        const int fd = ::open(QFile::encodeName(*path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool VornKepSnapshot::writeBuf(QIODevice& out, const char* data, int capacity, int fill)
{
    const int start = olderStart(data, capacity, fill);
    return writeAll(out, data + start, capacity - start) && writeAll(out, data, fill);
}

QByteArray VornKepSnapshot::csvFrame(const VornKepStream& stream)
{
    int pos = stream.fill();
    if (qint64(pos) + stream.frameSize() > stream.capacity())
        pos = 0;
    if (!VornKepFrame::completeAt(stream.data(), stream.capacity(), pos))
        return QByteArray();
    return QByteArray(stream.data() + pos, VornKepFrame::lengthAt(stream.data(), stream.capacity(), pos));
}

bool VornKepSnapshot::writeCsv(QIODevice& out, const QByteArray& frame)
{
    if (!writeAll(out, "x;y\r\n", 5))
        return false;
    if (frame.isEmpty())
        return true;
    const QByteArray rows = csvRows(frame.constData());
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
