/*
 * Spools the body of a POST into a temporary file and reads it back. One QFile serves both phases:
 * open() makes it write-only, so reopenForReading() has to come before the methods that read.
 * Those move the shared file position themselves, which lets them be called in any order and
 * repeatedly. scanMultipart() fills the list that readFragment() indexes, and clear() drops the
 * list and the file.
 */
#include "vornhttpbodyreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "vornhttplog.h"
#include "vorntext.h"

using VornText::utf8UpToZero;

namespace {

// Names drawn for the body file before giving up.
const int s_bodyFileAttempts = 16;
// The multipart scan lets the event loop run this long at its pauses.
const int s_scanPauseMs = 10;

}  // namespace

bool VornHttpBodyReader::open()
{
    if (m_file.isOpen())
        return true;
    // A fresh name opened exclusively: never a file or link someone planted.
    for (int attempt = 0; attempt < s_bodyFileAttempts; ++attempt) {
        // Eight hex digits padded with zeros: a draw of 255 becomes 000000FF.
        const QString number = QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        const QString name = QStringLiteral("%1/vorn2-%2.tmp").arg(QDir::tempPath(), number.toUpper());
        if (QFile::exists(name))
            continue;
        m_file.setFileName(name);
        m_named = true;
        // NewOnly fails if the name appeared since the check above, and the loop draws another.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return m_file.seek(0);
    }
    // The last name tried is not our file: kept, it would let remove() delete what someone else
    // put there.
    forgetFile();
    return false;
}

bool VornHttpBodyReader::reopenForReading()
{
    if (!m_file.exists())
        return false;
    // Closing flushes what write() left buffered and allows the change of open mode.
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
    forgetFile();
}

void VornHttpBodyReader::clear()
{
    m_fragments.clear();
    // Most requests leave no body file behind, and asking the file reads its
    // private part, far from the connection.
    if (!m_named)
        return;
    remove();
}

void VornHttpBodyReader::forgetFile()
{
    m_file.setFileName(QString());
    m_named = false;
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
    VornHttpMultipart::Hooks hooks;
    // Other slots run inside this call, those of the same connection included.
    hooks.pause = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, s_scanPauseMs); };
    hooks.extraParameter = [this](const QString& key, const QString& text) {
        VORN_HTTP_LOG_FROM(m_logSender, "slotReadyRead", QStringLiteral("POST: найдены доп.параметры %1=%2").arg(key, text),
                           LogDump);
    };
    return VornHttpMultipart::scan(&m_file, boundary, &m_fragments, failure, hooks);
}

QByteArray VornHttpBodyReader::readAll()
{
    if (!m_file.isOpen() || !m_file.seek(0))
        return QByteArray();
    return m_file.readAll();
}

QByteArray VornHttpBodyReader::readFragment(int num)
{
    // The index is not checked here: callers compare it with the size of fragments() first.
    const Fragment& fragment = m_fragments.at(num);
    m_file.seek(fragment.dataOffset);
    return m_file.read(qMax<qint64>(0, fragment.dataLength));
}
