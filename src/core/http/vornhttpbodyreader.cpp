#include "vornhttpbodyreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "vornhttpconnection_p.h"
#include "vorntext.h"

using VornText::utf8UpToZero;

namespace {

// Names drawn for the body file before giving up.
const int s_bodyFileAttempts = 16;
// The multipart scan lets the event loop run after this many bytes.
const qint64 s_scanPauseBytes = 65536;
const int s_scanPauseMs = 10;

// One line of at most maxBytes bytes, its line feed included when it fits.
QByteArray readLineAtMost(QIODevice* device, qint64 maxBytes)
{
    QByteArray line(int(maxBytes) + 1, Qt::Uninitialized);
    const qint64 got = device->readLine(line.data(), maxBytes + 1);
    line.resize(got > 0 ? int(got) : 0);
    return line;
}

}  // namespace

bool VornHttpBodyReader::open()
{
    if (m_file.isOpen())
        return true;
    // A fresh name opened exclusively: never a file or link someone planted.
    for (int attempt = 0; attempt < s_bodyFileAttempts; ++attempt) {
        const QString number = QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        const QString name = QStringLiteral("%1/vorn2-%2.tmp").arg(QDir::tempPath(), number.toUpper());
        if (QFile::exists(name))
            continue;
        m_file.setFileName(name);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return m_file.seek(0);
    }
    m_file.setFileName(QString());
    return false;
}

bool VornHttpBodyReader::reopenForReading()
{
    if (!m_file.exists())
        return false;
    if (m_file.isOpen())
        m_file.close();
    return m_file.open(QIODevice::ReadOnly) && m_file.seek(0);
}

void VornHttpBodyReader::remove()
{
    if (m_file.fileName().isEmpty() || !m_file.exists())
        return;
    if (m_file.isOpen())
        m_file.close();
    m_file.remove();
    m_file.setFileName(QString());
}

void VornHttpBodyReader::clear()
{
    remove();
    m_file.setFileName(QString());
    m_fragments.clear();
}

VornHttpRequest::Args VornHttpBodyReader::urlEncodedArgs()
{
    m_file.seek(0);
    const QString line = utf8UpToZero(m_file.readLine().trimmed());
    VornHttpRequest::Args args;
    const auto items = QUrlQuery(line).queryItems();
    for (const auto& item : items)
        args.append(qMakePair(QUrl::fromPercentEncoding(item.first.trimmed().toUtf8()),
                              QUrl::fromPercentEncoding(item.second.trimmed().toUtf8())));
    return args;
}

bool VornHttpBodyReader::scanMultipart(const QString& boundary, QString* failure)
{
    const int n = boundary.size();
    findBoundaryLines(boundary);
    if (m_fragments.size() >= 2) {
        for (int i = 0; i + 1 < m_fragments.size(); ++i) {
            Fragment& fragment = m_fragments[i];
            m_file.seek(fragment.boundaryEnd);
            if (!m_file.readLine().trimmed().isEmpty()) {
                *failure = QStringLiteral("POST: считана пустая строка");
                return false;
            }
            if (!readFragmentHead(fragment, failure))
                return false;
            fragment.dataOffset = m_file.pos();
            fragment.dataLength = (m_fragments.at(i + 1).boundaryEnd - 2) - fragment.dataOffset - n - 2;
        }
    }
    if (!m_fragments.isEmpty())
        m_fragments.removeLast();
    return true;
}

// Pass 1: a record per line that carries the boundary. Chunks are the
// boundary's length plus 2, so a part's data is never held in memory.
void VornHttpBodyReader::findBoundaryLines(const QString& boundary)
{
    const int n = boundary.size();
    m_file.seek(0);
    qint64 lastPause = 0;
    while (!m_file.atEnd()) {
        const QByteArray chunk = readLineAtMost(&m_file, n + 2);
        if (chunk.isEmpty())
            break;
        const QString text = utf8UpToZero(chunk);
        if (text.size() < n)
            continue;
        if (text.trimmed().indexOf(boundary) > 0) {
            Fragment fragment;
            fragment.boundaryEnd = m_file.pos();
            m_fragments.append(fragment);
        }
        // A chunk that took its whole line must not swallow the next one.
        char c = chunk.endsWith('\n') ? '\n' : '\0';
        while (c != '\n' && m_file.getChar(&c)) {
            if (m_file.pos() - lastPause > s_scanPauseBytes) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, s_scanPauseMs);
                lastPause = m_file.pos();
            }
        }
    }
}

bool VornHttpBodyReader::readFragmentHead(Fragment& fragment, QString* failure)
{
    while (!m_file.atEnd()) {
        const QString line = utf8UpToZero(m_file.readLine().trimmed());
        if (line.isEmpty())
            break;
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
            fragment.contentType = value.trimmed();
        else if (name == QLatin1String("Content-Disposition"))
            readDisposition(fragment, value);
    }
    return true;
}

void VornHttpBodyReader::readDisposition(Fragment& fragment, const QString& value)
{
    const QStringList pieces = value.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const QStringList pair = piece.split(QLatin1Char('='));
        if (pair.size() != 2)
            continue;
        const QString key = pair.at(0).trimmed();
        const QString text = pair.at(1).mid(1, pair.at(1).size() - 2);
        if (key == QLatin1String("name"))
            fragment.name = text;
        else if (key == QLatin1String("filename"))
            fragment.fileName = text;
        else
            VORN_HTTP_LOG_FROM(m_logSender, "slotReadyRead",
                               QStringLiteral("POST: найдены доп.параметры %1=%2").arg(key, text), 6);
    }
}

QByteArray VornHttpBodyReader::readAll()
{
    if (!m_file.isOpen() || !m_file.seek(0))
        return QByteArray();
    return m_file.readAll();
}

QByteArray VornHttpBodyReader::readFragment(int num)
{
    const Fragment& fragment = m_fragments.at(num);
    m_file.seek(fragment.dataOffset);
    return m_file.read(qMax<qint64>(0, fragment.dataLength));
}
