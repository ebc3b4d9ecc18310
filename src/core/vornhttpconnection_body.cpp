/*
 * Receives a POST body and turns it into arguments or parts before the answer is scheduled.
 * checkPostHead validates the length and type, then readBody appends arriving bytes to a temporary
 * file and returns false until the announced length is there. The file is then reopened for
 * reading and handed to the decoder that fits its type: form pairs go to m_postArgs, multipart
 * offsets to m_fragments, plain text stays in the file. A refusal before the body is read also
 * marks the connection for closing, while one after it does not need to.
 */
#include "vornhttpconnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "vornhttpconnection_p.h"

using VornHttp::utf8UpToNul;

namespace {
// Names drawn for the body file before giving up.
const int s_bodyFileAttempts = 16;
// The multipart scan lets the event loop run after this many bytes.
const qint64 s_scanPauseBytes = 65536;
// Upper bound for one such pause, so a busy event queue cannot hold up the scan for long.
const int s_scanPauseMs = 10;
}

// Refuses a request on the strength of its head. The text goes to the log, while the client gets
// the bare status code.
bool VornHttpConnection::refusePost(const QString& text, int code)
{
    VORN_HTTP_LOG("slotReadyRead", text, -1);
    // The body is not read, so its bytes cannot be told from a next request.
    m_closeAfterAnswer = true;
    return respError(code, QString());
}

bool VornHttpConnection::checkPostHead(QIODevice* device)
{
    if (!headerExist(QStringLiteral("Content-Length")))
        return refusePost(QStringLiteral("необходима длина POST запроса. Content-Length не найден"), 411);
    // The conversion fails for text such as "12x" and for numbers beyond 64 bits. A negative
    // number converts without error, so it needs its own test.
    bool ok = false;
    const qint64 length = headerValue(QStringLiteral("Content-Length")).toLongLong(&ok);
    if (!ok || length < 0)
        return refusePost(QStringLiteral("недопустимая длина POST запроса. Content-Length: %1")
                              .arg(headerValue(QStringLiteral("Content-Length")).left(32)), 400);
    const int limit = settings().maxSizeBodyPOST;
    // Compared in 64 bits before the cast below: a length of 3000000000 is refused here, whereas
    // cast to int first it could turn negative and slip under the limit.
    if (length > limit)
        return refusePost(QStringLiteral("ограничение на объем файла %1").arg(limit), 413);
    m_postBodyLen = int(length);
    if (!headerExist(QStringLiteral("Content-Type")))
        return refusePost(QStringLiteral("не указан тип POST запроса. Content-Type не найден"), 415);

    QStringList params = headerValue(QStringLiteral("Content-Type")).split(QLatin1Char(';'));
    // Removing the type leaves just the attributes: "multipart/form-data; boundary=AB" gives the
    // type and the list " boundary=AB". split() returns at least one element, so takeFirst() has
    // something to take even for an empty value.
    m_postType = params.takeFirst().trimmed();
    if (m_postType.compare(QLatin1String("multipart/form-data"), Qt::CaseInsensitive) == 0
        && !checkMultipartType(params))
        return true;
    // Part of the body may have come in together with the head, so reading starts at once instead
    // of waiting for the next signal.
    m_state = 2;
    return readBody(device);
}

// Stores the boundary and returns true, or answers the request itself and returns false; the
// caller must not answer a second time.
bool VornHttpConnection::checkMultipartType(const QStringList& params)
{
    if (params.isEmpty()) {
        refusePost(QStringLiteral("указан тип POST запроса. Content-Type не однозначен"), 417);
        return false;
    }
    for (const QString& param : params) {
        const QStringList parts = param.split(QLatin1Char('='));
        if (parts.size() < 2) {
            refusePost(QStringLiteral("атрибут boundary должен иметь имя и значение"), 417);
            return false;
        }
        // Other attributes with a value, charset=utf-8 for instance, are passed over; one without
        // "=" ahead of the boundary has already ended the request above.
        if (parts.at(0).trimmed() == QLatin1String("boundary")) {
            m_boundary = parts.at(1).trimmed();
            return true;
        }
    }
    refusePost(QStringLiteral("поле %1 не найдено").arg(QStringLiteral("boundary")), 417);
    return false;
}

bool VornHttpConnection::failBody(const QString& text, int level, int code)
{
    VORN_HTTP_LOG("slotReadyRead", text, level);
    removePostTmpFile();
    return respError(code, QString());
}

// Called again as bytes arrive. With a length of 10 and 6 bytes at hand, the first call stores 6
// and returns false; the second asks for the missing 4 and goes on. A length of 0 passes straight
// through with an empty file.
bool VornHttpConnection::readBody(QIODevice* device)
{
    m_state = 3;
    // The body is still in the socket at this point, hence the closing. When reopening fails
    // further down, the body has been consumed and the connection can go on.
    if (!m_bodyFile.isOpen() && !openBodyFile()) {
        m_closeAfterAnswer = true;
        return failBody(QStringLiteral("не смог открыть временный файл %1").arg(QStringLiteral("mode=rw")), -1, 500);
    }
    // Only the announced bytes belong to this body; what follows them is the
    // next request of a pipelining client.
    const qint64 missing = m_postBodyLen - m_bodyFile.pos();
    if (missing > 0)
        m_bodyFile.write(device->read(missing));
    if (m_bodyFile.pos() < m_postBodyLen) {
        m_state = 2;
        return false;
    }
    if (!reopenBodyFile())
        return failBody(QStringLiteral("не смог открыть временный файл %1").arg(QStringLiteral("mode=ro")), -1, 500);

    // Types other than these two go through the multipart scan, JSON for example. If no boundary
    // line turns up, the scan succeeds with no parts and the body stays readable from the file.
    if (m_postType.compare(QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive) == 0)
        decodeUrlEncodedBody();
    else if (m_postType.compare(QLatin1String("text/plain"), Qt::CaseInsensitive) != 0 && !scanMultipart())
        return true;
    return scheduleAnswer();
}

bool VornHttpConnection::openBodyFile()
{
    if (m_bodyFile.isOpen())
        return true;
    // A fresh name opened exclusively: never a file or link someone planted.
    for (int attempt = 0; attempt < s_bodyFileAttempts; ++attempt) {
        // Eight hex digits padded with zeros: 255 becomes 000000FF.
        const QString number = QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        const QString name = QStringLiteral("%1/vorn2-%2.tmp").arg(QDir::tempPath(), number.toUpper());
        if (QFile::exists(name))
            continue;
        m_bodyFile.setFileName(name);
        // NewOnly makes the open fail if the file appeared after the exists() test, and the loop
        // then draws another name.
        if (m_bodyFile.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return m_bodyFile.seek(0);
    }
    // The last name tried may belong to someone else's file. Left in place, it would be deleted by
    // removePostTmpFile.
    m_bodyFile.setFileName(QString());
    return false;
}

bool VornHttpConnection::reopenBodyFile()
{
    if (!m_bodyFile.exists())
        return false;
    // Closing writes out what QFile still buffers, and an open QFile cannot be opened a second
    // time.
    if (m_bodyFile.isOpen())
        m_bodyFile.close();
    return m_bodyFile.open(QIODevice::ReadOnly) && m_bodyFile.seek(0);
}

void VornHttpConnection::removePostTmpFile()
{
    if (m_bodyFile.fileName().isEmpty() || !m_bodyFile.exists())
        return;
    if (m_bodyFile.isOpen())
        m_bodyFile.close();
    m_bodyFile.remove();
    // With the name gone, a repeated call returns at the top.
    m_bodyFile.setFileName(QString());
}

void VornHttpConnection::decodeUrlEncodedBody()
{
    m_bodyFile.seek(0);
    const QString line = utf8UpToNul(m_bodyFile.readLine().trimmed());
    const auto items = QUrlQuery(line).queryItems();
    // Pairs are appended in order and repeated names are kept. Decoding each side after the split
    // keeps an encoded %26 from acting as a separator.
    for (const auto& item : items)
        m_postArgs.append(qMakePair(QUrl::fromPercentEncoding(item.first.trimmed().toUtf8()),
                                    QUrl::fromPercentEncoding(item.second.trimmed().toUtf8())));
}

bool VornHttpConnection::scanMultipart()
{
    const int n = m_boundary.size();
    findBoundaryLines(n);
    // A part lies between two boundary lines, so fewer than two records mean there is no part to
    // read.
    if (m_fragments.size() >= 2) {
        for (int i = 0; i + 1 < m_fragments.size(); ++i) {
            Fragment& fragment = m_fragments[i];
            m_bodyFile.seek(fragment.boundaryEnd);
            // boundaryEnd stands before the line break, so this reads the rest of the boundary
            // line, which has to be blank.
            if (!m_bodyFile.readLine().trimmed().isEmpty()) {
                VORN_HTTP_LOG("slotReadyRead", QStringLiteral("POST: считана пустая строка"), -1);
                respError(417, QString());
                return false;
            }
            if (!readFragmentHead(fragment))
                return false;
            fragment.dataOffset = m_bodyFile.pos();
            // Steps back from the end of the next boundary over its text (n), its two dashes and
            // the line break before them. With boundary AB (n = 2), data starting at 50 and the
            // next boundaryEnd at 58: 56 - 50 - 2 - 2 = 2 bytes of data.
            fragment.dataLength = (m_fragments.at(i + 1).boundaryEnd - 2) - fragment.dataOffset - n - 2;
        }
    }
    // The last record is the closing boundary, which served only to end the part before it.
    if (!m_fragments.isEmpty())
        m_fragments.removeLast();
    return true;
}

// Pass 1: a record per line that carries the boundary. Chunks are the
// boundary's length plus 2, so a part's data is never held in memory.
void VornHttpConnection::findBoundaryLines(int n)
{
    m_bodyFile.seek(0);
    qint64 lastPause = 0;
    while (!m_bodyFile.atEnd()) {
        const QByteArray chunk = VornHttp::readLineAtMost(&m_bodyFile, n + 2);
        if (chunk.isEmpty())
            break;
        const QString text = utf8UpToNul(chunk);
        if (text.size() < n)
            continue;
        // The position must be above 0 because dashes precede the boundary in the body; a line
        // that begins with the bare boundary text is not a match.
        if (text.trimmed().indexOf(m_boundary) > 0) {
            Fragment fragment;
            fragment.boundaryEnd = m_bodyFile.pos();
            m_fragments.append(fragment);
        }
        // A chunk that took its whole line must not swallow the next one.
        char c = chunk.endsWith('\n') ? '\n' : '\0';
        while (c != '\n' && m_bodyFile.getChar(&c)) {
            // Counted from the last pause, not per line: a single line of 200000 bytes from offset
            // 0 pauses at 65537, 131074 and 196611. Other handlers run during a pause while
            // m_state is still 3.
            if (m_bodyFile.pos() - lastPause > s_scanPauseBytes) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, s_scanPauseMs);
                lastPause = m_bodyFile.pos();
            }
        }
    }
}

// Leaves the file position right behind the blank line, where scanMultipart takes dataOffset.
bool VornHttpConnection::readFragmentHead(Fragment& fragment)
{
    while (!m_bodyFile.atEnd()) {
        const QString line = utf8UpToNul(m_bodyFile.readLine().trimmed());
        if (line.isEmpty())
            break;
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            VORN_HTTP_LOG("slotReadyRead", QStringLiteral("POST: не найден парный параметр"), -1);
            respError(417, QString());
            return false;
        }
        // The value runs to the end of the line: file names such as
        // "C:\x.txt" hold colons of their own.
        const QString name = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1);
        if (name == QLatin1String("Content-Type")) {
            fragment.contentType = value.trimmed();
            continue;
        }
        if (name != QLatin1String("Content-Disposition"))
            continue;
        const QStringList pieces = value.split(QLatin1Char(';'));
        for (const QString& piece : pieces) {
            // The leading "form-data" has no "=" and is skipped here.
            const QStringList pair = piece.split(QLatin1Char('='));
            if (pair.size() != 2)
                continue;
            const QString key = pair.at(0).trimmed();
            // Cuts off the first and last character, which are the quotes: "abc" with its quotes
            // has 5 characters, and mid(1, 3) leaves abc.
            const QString text = pair.at(1).mid(1, pair.at(1).size() - 2);
            if (key == QLatin1String("name"))
                fragment.name = text;
            else if (key == QLatin1String("filename"))
                fragment.fileName = text;
            else
                VORN_HTTP_LOG("slotReadyRead", QStringLiteral("POST: найдены доп.параметры %1=%2").arg(key, text), 5);
        }
    }
    return true;
}
