/*
 * Forms the head of an answer as bytes, and for an error its body too, replacing whatever head was
 * there. Heads for script output and typed content announce the size of the stored body, so that
 * body must be in place before they are built; a file head takes its length from the file instead.
 * A pending cookie is spent by the first head that includes it, while extra lines stay until
 * clear(). Closing is a last step on the finished head, since building another would undo it. Date
 * texts are cached per thread, so heads formed within one second share them.
 */
#include "vornhttpresponse.h"

#include <QCoreApplication>
#include <QLocale>

#include <charconv>
#include <ctime>
#include <limits>

#include "vornblobcopy.h"
#include "vornhttpfileanswer.h"
#include "vornhttprequest.h"
#include "vornprocess.h"
#include "vorntext.h"
#include "vornversion.h"

using VornText::fillTemplate;
using VornText::utf8UpToZero;

namespace {

// The texts keep the connection's translation context: translations were
// made under it.
const struct
{
    int code;
    // The source text, which QT_TRANSLATE_NOOP only marks for extraction. statusText() looks it up
    // at run time under the same context, so a changed text here loses its translation until the
    // catalogue follows.
    const char* text;
} s_statusTexts[] = {
    {100, QT_TRANSLATE_NOOP("VornHttpConnection", "100 Continue («продолжить»)")},
    {101, QT_TRANSLATE_NOOP("VornHttpConnection", "101 Switching Protocols («переключение протоколов»)")},
    {102, QT_TRANSLATE_NOOP("VornHttpConnection", "102 Processing («идёт обработка»)")},
    {200, QT_TRANSLATE_NOOP("VornHttpConnection", "200 OK («хорошо»)")},
    {201, QT_TRANSLATE_NOOP("VornHttpConnection", "201 Created («создано»)")},
    {202, QT_TRANSLATE_NOOP("VornHttpConnection", "202 Accepted («принято»)")},
    {203, QT_TRANSLATE_NOOP("VornHttpConnection", "203 Non-Authoritative Information («информация не авторитетна»)")},
    {204, QT_TRANSLATE_NOOP("VornHttpConnection", "204 No Content («нет содержимого»)")},
    {205, QT_TRANSLATE_NOOP("VornHttpConnection", "205 Reset Content («сбросить содержимое»)")},
    {206, QT_TRANSLATE_NOOP("VornHttpConnection", "206 Partial Content («частичное содержимое»)")},
    {207, QT_TRANSLATE_NOOP("VornHttpConnection", "207 Multi-Status («многостатусный»)")},
    {226, QT_TRANSLATE_NOOP("VornHttpConnection", "226 IM Used («использован IM»)")},
    {300, QT_TRANSLATE_NOOP("VornHttpConnection", "300 Multiple Choices («множество выборов»)")},
    {301, QT_TRANSLATE_NOOP("VornHttpConnection", "301 Moved Permanently («перемещено навсегда»)")},
    {302, QT_TRANSLATE_NOOP("VornHttpConnection", "302 Moved Temporarily («перемещено временно»)")},
    {303, QT_TRANSLATE_NOOP("VornHttpConnection", "303 See Other (смотреть другое)")},
    {304, QT_TRANSLATE_NOOP("VornHttpConnection", "304 Not Modified (не изменялось)")},
    {305, QT_TRANSLATE_NOOP("VornHttpConnection", "305 Use Proxy («использовать прокси»)")},
    {306, QT_TRANSLATE_NOOP("VornHttpConnection", "306 — зарезервировано (код использовался только в ранних спецификациях)")},
    {307, QT_TRANSLATE_NOOP("VornHttpConnection", "307 Temporary Redirect («временное перенаправление»)")},
    {400, QT_TRANSLATE_NOOP("VornHttpConnection", "400 Bad Request («плохой, неверный запрос»)")},
    {401, QT_TRANSLATE_NOOP("VornHttpConnection", "401 Unauthorized («неавторизован»)")},
    {402, QT_TRANSLATE_NOOP("VornHttpConnection", "402 Payment Required («необходима оплата»)")},
    {403, QT_TRANSLATE_NOOP("VornHttpConnection", "403 Forbidden («запрещено»)")},
    {404, QT_TRANSLATE_NOOP("VornHttpConnection", "404 Not Found («не найдено»)")},
    {405, QT_TRANSLATE_NOOP("VornHttpConnection", "405 Method Not Allowed («метод не поддерживается»)")},
    {406, QT_TRANSLATE_NOOP("VornHttpConnection", "406 Not Acceptable («не приемлемо»)")},
    {407, QT_TRANSLATE_NOOP("VornHttpConnection", "407 Proxy Authentication Required («необходима аутентификация прокси»)")},
    {408, QT_TRANSLATE_NOOP("VornHttpConnection", "408 Request Timeout («истекло время ожидания»)")},
    {409, QT_TRANSLATE_NOOP("VornHttpConnection", "409 Conflict («конфликт»)")},
    {410, QT_TRANSLATE_NOOP("VornHttpConnection", "410 Gone («удалён»)")},
    {411, QT_TRANSLATE_NOOP("VornHttpConnection", "411 Length Required («необходима длина»)")},
    {412, QT_TRANSLATE_NOOP("VornHttpConnection", "412 Precondition Failed («условие ложно»)")},
    {413, QT_TRANSLATE_NOOP("VornHttpConnection", "413 Request Entity Too Large («размер запроса слишком велик»)")},
    {414, QT_TRANSLATE_NOOP("VornHttpConnection", "414 Request-URI Too Large («запрашиваемый URI слишком длинный»)")},
    {415, QT_TRANSLATE_NOOP("VornHttpConnection", "415 Unsupported Media Type («неподдерживаемый тип данных»)")},
    {416, QT_TRANSLATE_NOOP("VornHttpConnection", "416 Requested Range Not Satisfiable («запрашиваемый диапазон не достижим»)")},
    {417, QT_TRANSLATE_NOOP("VornHttpConnection", "417 Expectation Failed («ожидаемое неприемлемо»)")},
    {422, QT_TRANSLATE_NOOP("VornHttpConnection", "422 Unprocessable Entity («необрабатываемый экземпляр»)")},
    {423, QT_TRANSLATE_NOOP("VornHttpConnection", "423 Locked («заблокировано»)")},
    {424, QT_TRANSLATE_NOOP("VornHttpConnection", "424 Failed Dependency («невыполненная зависимость»)")},
    {425, QT_TRANSLATE_NOOP("VornHttpConnection", "425 Unordered Collection («неупорядоченный набор»)")},
    {426, QT_TRANSLATE_NOOP("VornHttpConnection", "426 Upgrade Required («необходимо обновление»)")},
    {431, QT_TRANSLATE_NOOP("VornHttpConnection", "431 Request Header Fields Too Large («поля заголовка слишком велики»)")},
    {449, QT_TRANSLATE_NOOP("VornHttpConnection", "449 Retry With («повторить с»)")},
    {456, QT_TRANSLATE_NOOP("VornHttpConnection", "456 Unrecoverable Error («некорректируемая ошибка»)")},
    {499, QT_TRANSLATE_NOOP("VornHttpConnection", "499 Используется Nginx, когда клиент закрывает соединение до получения ответа")},
    {500, QT_TRANSLATE_NOOP("VornHttpConnection", "500 Internal Server Error («внутренняя ошибка сервера»)")},
    {501, QT_TRANSLATE_NOOP("VornHttpConnection", "501 Not Implemented («не реализовано»)")},
    {502, QT_TRANSLATE_NOOP("VornHttpConnection", "502 Bad Gateway («плохой, ошибочный шлюз»)")},
    {503, QT_TRANSLATE_NOOP("VornHttpConnection", "503 Service Unavailable («сервис недоступен»)")},
    {504, QT_TRANSLATE_NOOP("VornHttpConnection", "504 Gateway Timeout («шлюз не отвечает»)")},
    {505, QT_TRANSLATE_NOOP("VornHttpConnection", "505 HTTP Version Not Supported («версия HTTP не поддерживается»)")},
    {506, QT_TRANSLATE_NOOP("VornHttpConnection", "506 Variant Also Negotiates («вариант тоже проводит согласование»)")},
    {507, QT_TRANSLATE_NOOP("VornHttpConnection", "507 Insufficient Storage («переполнение хранилища»)")},
    {508, QT_TRANSLATE_NOOP("VornHttpConnection", "508 Loop Detected («обнаружена петля»)")},
    {509, QT_TRANSLATE_NOOP("VornHttpConnection", "509 Bandwidth Limit Exceeded («исчерпана пропускная ширина канала»)")},
    {510, QT_TRANSLATE_NOOP("VornHttpConnection", "510 Not Extended («не расширено»)")},
};

// Whole lines, the last with its CR LF too, so the block can go between any two header lines.
const char s_noCacheBlock[] =
    "Expires: Thu, 01 Jan 1970 00:00:01 GMT\r\nCache-Control: no-cache, must-revalidate\r\nPragma: no-cache\r\n";
// closingHead() searches for exactly these bytes. A builder that spelled the line otherwise would
// keep its keep-alive: the fallback there sees a connection line and adds none.
const char s_keepAliveLine[] = "Connection: Keep-Alive\r\n";
// Matched case-sensitively, at its first occurrence in the script's head.
const char s_statusField[] = "Status:";
// Only its length counts: 11 characters are cut from a script's line to reach the cookie's value.
const char s_setCookieField[] = "set-cookie:";
// Enough of a script's header line to tell the fields it may not set.
const int s_fieldNameProbe = 15;
// A static answer may be kept this long.
const int s_staticValidityDays = 7;
// The session cookie outlives the server's unused-cookie lifetime twice over.
const qint64 s_cookieLifeFactor = 2;
const char s_closeLine[] = "Connection: close\r\n";
// Room for a whole head of the usual answers without growing.
const int s_headReserve = 512;

// %1 continues the list of header names and so brings its own leading comma; %3 is a whole line
// with its CR LF or nothing. A bare line end in its place would end the head early.
const char s_preflightTemplate[] =
    "HTTP/1.1 200 OK\r\n"
    "Access-Control-Allow-Methods: OPTIONS, GET, POST\r\n"
    "Access-Control-Allow-Headers: Accept, Accept-Encoding, Accept-Language, Content-Language, Content-Type, "
    "Cookie, Host, Origin, Pragma, Referer, Set-Cookie, User-Agent%1\r\n"
    "Access-Control-Max-Age: %2\r\n"
    "%3Connection: Keep-Alive\r\n"
    "Content-Length: 0\r\n"
    "Content-Type: text/plain\r\n"
    "Vary: Accept-Encoding, Origin\r\n"
    "\r\n";

// The process's system block as it goes into heads built as bytes.
const QByteArray& systemBlock()
{
    // Formed at the first call and kept for the life of the process, so a system text that changes
    // later does not show in these heads. systemInfoFor() asks for it anew each time.
    static const QByteArray block = VornProcess::systemText().toUtf8();
    return block;
}

// The years the short form below writes with exactly four digits.
const int s_firstFastYear = 1000;
const int s_lastFastYear = 9999;
const qint64 s_msPerSecond = 1000;
const qint64 s_exactSecondsBelow = 1000;
const qint64 s_secondsPerDay = 86400;

// Rounds down, also before 1970, where plain division rounds towards zero: -1 ms gives 0 - 1 = -1,
// -1000 ms gives -1 and 1500 ms gives 1. Without the correction, the last second before 1970 would
// share its number with the first one after.
qint64 secondOf(qint64 ms)
{
    return ms / s_msPerSecond - (ms % s_msPerSecond < 0 ? 1 : 0);
}

// The C locale's form of the date, without a locale or calendar on the way.
bool formatUtcSecond(qint64 second, QByteArray* text)
{
    // Three letters and the ending zero that put() stops at. The order is that of tm_wday, where 0
    // is Sunday.
    static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // In the order of tm_mon, which counts from 0.
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t seconds = time_t(second);
    struct tm utc;
    // A year outside 1000 to 9999 would not fit the fixed width below. False leaves the text
    // untouched, and httpDateBytes() then takes the way through QLocale.
    if (!gmtime_r(&seconds, &utc) || utc.tm_year + 1900 < s_firstFastYear || utc.tm_year + 1900 > s_lastFastYear)
        return false;
    // "ddd, dd MMM yyyy hh:mm:ss", digit by digit.
    text->resize(int(sizeof "ddd, dd MMM yyyy hh:mm:ss") - 1);
    // Taken after the resize, which may move the bytes. The parts below add up to exactly the 25
    // bytes made room for: second 0 gives "Thu, 01 Jan 1970 00:00:00". No zone is written;
    // appendCacheBlock() adds GMT itself.
    char* out = text->data();
    const auto put = [&out](const char* part) {
        while (*part)
            *out++ = *part++;
    };
    // Moves the write position past the digits; the width pads with zeros, so day 1 becomes "01"
    // and the length stays fixed.
    const auto number = [&out](int value, int width) { out = VornText::putDigits(out, value, width); };
    put(days[utc.tm_wday]);
    put(", ");
    number(utc.tm_mday, 2);
    put(" ");
    put(months[utc.tm_mon]);
    put(" ");
    number(utc.tm_year + 1900, 4);
    put(" ");
    number(utc.tm_hour, 2);
    put(":");
    number(utc.tm_min, 2);
    put(":");
    number(utc.tm_sec, 2);
    return true;
}

// Now and a week from now, formed once per second for the heads of every
// static answer of that second.
struct SecondTexts
{
    // No clock gives this value, so the first call on a thread always forms the texts.
    qint64 second = std::numeric_limits<qint64>::min();
    QByteArray now;
    QByteArray expires;
};

// The cache is keyed by the second alone, so callers must agree on validityDays: another number
// within the same second would get the texts of the first. The reference stays good for the
// thread's life, but the next call may change what it refers to.
const SecondTexts& secondTexts(int validityDays)
{
    // One set per thread, so no lock is needed.
    thread_local SecondTexts texts;
    const qint64 second = secondOf(QDateTime::currentMSecsSinceEpoch());
    if (second != texts.second) {
        texts.now = VornHttpResponse::httpDateBytes(QDateTime::fromMSecsSinceEpoch(second * s_msPerSecond, Qt::UTC));
        // Seven days are 7 * 86400 = 604800 seconds. The day constant is a qint64, which keeps the
        // whole product in 64 bits.
        texts.expires = VornHttpResponse::httpDateBytes(
            QDateTime::fromMSecsSinceEpoch((second + validityDays * s_secondsPerDay) * s_msPerSecond, Qt::UTC));
        // Noted after both texts are formed, so the key never names a second whose texts are not
        // there yet.
        texts.second = second;
    }
    return texts;
}

// Header texts are ASCII but for a file name or a cookie now and then:
// appended as they are, without a temporary array; the rest as UTF-8.
void appendText(QByteArray& bytes, const QString& text)
{
    const QChar* chars = text.constData();
    const int size = text.size();
    int ascii = 0;
    // Stops at the first character beyond ASCII; everything from there on is converted in one
    // piece. Both halves of a surrogate pair lie above 0x80, so the cut never falls inside one. Of
    // "filé.txt", "fil" is copied directly and "é.txt" becomes six bytes of UTF-8.
    while (ascii < size && chars[ascii].unicode() < 0x80)
        ++ascii;
    const int at = bytes.size();
    // Before data() is asked for: growing may move the array, and a pointer taken earlier would
    // dangle.
    bytes.resize(at + ascii);
    char* out = bytes.data() + at;
    for (int i = 0; i < ascii; ++i)
        out[i] = char(chars[i].unicode());
    if (ascii < size)
        bytes.append(QStringView(chars + ascii, size - ascii).toUtf8());
}

void appendDecimal(QByteArray& bytes, qint64 value)
{
    // The longest qint64 takes 20 characters with its sign, so to_chars() cannot run out of room.
    // It writes no ending zero, hence the length from its end pointer.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    bytes.append(digits, int(end - digits));
}

}  // namespace

// A code that is not in the table still gets a text with its number in it, so an error body is
// never without a first line. The language is the one installed when this is called.
QString VornHttpResponse::statusText(int code)
{
    for (const auto& entry : s_statusTexts) {
        if (entry.code == code)
            return QCoreApplication::translate("VornHttpConnection", entry.text);
    }
    return QCoreApplication::translate("VornHttpConnection", "%1 Неизвестный код ошибки").arg(code);
}

QString VornHttpResponse::httpDate(const QDateTime& dateTime)
{
    // The date is plain ASCII, so Latin-1 reads it exactly.
    return QString::fromLatin1(httpDateBytes(dateTime));
}

// Keeps the last text formed on this thread. The form has no fraction, so times of 1000 ms and
// 1999 ms share second 1 and one text.
QByteArray VornHttpResponse::httpDateBytes(const QDateTime& dateTime)
{
    // The file time of the answers before is likely the one asked now.
    thread_local qint64 lastSecond = std::numeric_limits<qint64>::min();
    thread_local QByteArray lastText;
    // An invalid time has no second to compare, so it passes by the cache.
    if (dateTime.isValid()) {
        const qint64 second = secondOf(dateTime.toMSecsSinceEpoch());
        if (second == lastSecond)
            return lastText;
        QByteArray text;
        if (formatUtcSecond(second, &text)) {
            // Key and text change together, and only after the text was formed; a failed attempt
            // leaves the earlier pair usable.
            lastSecond = second;
            lastText = text;
            return text;
        }
    }
    const QDateTime utc = dateTime.toUTC();
    // For the times the short form turns down. The C locale gives English names for days and
    // months whatever the system's language, as HTTP needs. These texts are not cached.
    const QLocale c = QLocale::c();
    return (c.toString(utc.date(), QStringLiteral("ddd, dd MMM yyyy")) + QLatin1Char(' ')
            + c.toString(utc.time(), QStringLiteral("hh:mm:ss")))
        .toLatin1();
}

// Keeps a value on its own header line: a CR or LF inside would begin another field or end the
// head. What was behind it is joined on, so "a\r\nX: b" becomes "aX: b". Other characters pass
// unchanged.
QString VornHttpResponse::headerSafe(const QString& value)
{
    QString safe = value;
    safe.remove(QLatin1Char('\r'));
    safe.remove(QLatin1Char('\n'));
    return safe;
}

// A string is taken as UTF-8 directly; a value of another type is written into the local array by
// the blob copier, which is gone before the array is returned.
QByteArray VornHttpResponse::scriptBytes(const QVariant& var)
{
    if (var.type() == QVariant::String)
        return var.toString().toUtf8();
    QByteArray bytes;
    VornBlobCopy(&bytes).copyFrom(var, true, false);
    return bytes;
}

// Returns a complete answer and touches no stored head, body or cookie.
QString VornHttpResponse::preflightAnswer(const QString& requestedHeaders, bool chrome, const QString& origin,
                                          bool hasOrigin)
{
    QString requested;
    // A null text stands for no requested headers. Otherwise each name is trimmed and put behind
    // ", ", since the list in the template ends with a name and no comma.
    if (!requestedHeaders.isNull()) {
        const QStringList pieces = requestedHeaders.trimmed().split(QLatin1Char(','));
        for (const QString& piece : pieces)
            requested += QStringLiteral(", ") + VornHttpRequest::toTitleCase(piece.trimmed());
    }
    // In seconds: ten minutes or six hours for which the browser may reuse this answer.
    const QString age = chrome ? QStringLiteral("600") : QStringLiteral("21600");
    // The whole line is left out when the request named no origin.
    const QString originLine =
        hasOrigin ? QStringLiteral("Access-Control-Allow-Origin: %1\r\n").arg(headerSafe(origin)) : QString();
    return fillTemplate(QString::fromLatin1(s_preflightTemplate), {headerSafe(requested), age, originLine});
}

// The pending cookie survives, so it can still go out with a later head. m_saveToDisk stays as
// well, but it is read only beside a content name, which is emptied here.
void VornHttpResponse::clear()
{
    m_head.clear();
    m_body.clear();
    m_extraLines.clear();
    m_contentName.clear();
}

// A text without a colon is no header field and is dropped silently.
void VornHttpResponse::addExtraLine(const QString& param)
{
    if (!param.contains(QLatin1Char(':')))
        return;
    // Only the first line is taken: of "X-A: 1\r\nX-B: 2", "X-A: 1" stays. The CR before the line
    // feed goes with the trimming.
    const int lf = param.indexOf(QLatin1Char('\n'));
    m_extraLines.append(headerSafe((lf < 0 ? param : param.left(lf)).trimmed()));
}

QString VornHttpResponse::extraHeaderText() const
{
    // Without lines the result must be empty, not a lone CR LF, which would end the head where it
    // is inserted. The lines are not used up: a head built again carries them again.
    if (m_extraLines.isEmpty())
        return QString();
    return m_extraLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString VornHttpResponse::serverLine(const Context& context)
{
    // Only a local peer is told the version. The banner has to be a string literal, as it is
    // joined to its neighbours at compile time.
    return context.localPeer ? QStringLiteral("Server: " VORN_VERSION_BANNER "\r\n") : QString();
}

// The text is put between other header lines as it is, so it must consist of whole lines, each
// with its CR LF, or be empty.
QString VornHttpResponse::systemInfoFor(const Context& context)
{
    return context.localPeer ? VornProcess::systemText() : QString();
}

void VornHttpResponse::appendCacheBlock(QByteArray& head, bool dynamics, const QDateTime& lastModif)
{
    // A dynamic answer is not to be cached, so its modification time is ignored.
    if (dynamics) {
        head.append(s_noCacheBlock);
        return;
    }
    // Gives the expiry, and stands in for the modification time where the caller has no valid one:
    // the answer then counts as changed just now.
    const SecondTexts& texts = secondTexts(s_staticValidityDays);
    head.append("Last-Modified: ")
        .append(lastModif.isValid() ? httpDateBytes(lastModif) : texts.now)
        .append(" GMT\r\nExpires: ")
        .append(texts.expires)
        .append(" GMT\r\n");
}

// Uses the cookie up: a second call gives nothing until a new one is set. A head that is built and
// then replaced by another, such as an error's, therefore takes the cookie with it. Call it once
// per head, after everything that still adds to the cookie.
QString VornHttpResponse::cookieLine(const Context& context)
{
    if (m_cookieForSend.isEmpty())
        return QString();
    // With a server lifetime of 1800 seconds, the browser keeps the cookie for 3600.
    const QDateTime expires = QDateTime::currentDateTimeUtc().addSecs(s_cookieLifeFactor * context.cookieLifeSec);
    const QString line = fillTemplate(
        QStringLiteral("Set-Cookie: name=%1; path=/; domain=%2; Expires=%3; HttpOnly; SameSite=strict\r\n"),
        {headerSafe(m_cookieForSend), headerSafe(context.host), httpDate(expires)});
    m_cookieForSend.clear();
    return line;
}

// Turns the header lines of a script into a full head: its status moves into the status line, its
// other fields are filtered and the server's own lines are put around them.
void VornHttpResponse::setCgiHead(const QByteArray& scriptHead, const Context& context)
{
    // What a script that names no status gets.
    QString status = QStringLiteral("200 OK");
    const int at = scriptHead.indexOf(s_statusField);
    if (at >= 0) {
        const int from = at + int(qstrlen(s_statusField));
        const int end = scriptHead.indexOf("\r\n", from);
        // Without a line end behind it, the status runs to the end of the head, which is what -1
        // means to mid(). "Status: 404 Not Found" gives "404 Not Found" once trimmed.
        status = QString::fromUtf8(scriptHead.mid(from, end < 0 ? -1 : end - from)).trimmed();
    }

    QStringList lines;
    const QStringList parts = utf8UpToZero(scriptHead).split(QStringLiteral("\r\n"));
    for (const QString& line : parts) {
        if (line.isEmpty())
            continue;
        // The longest name compared has 14 characters, so 15 are enough. The length is dropped
        // because it is counted from the body below, the server field because serverLine() decides
        // on it. The match is by prefix: Server-Timing would go too.
        const QString key = line.left(s_fieldNameProbe).toLower();
        if (key.startsWith(QLatin1String("content-length")) || key.startsWith(QLatin1String("server")))
            continue;
        // The script's value joins the pending session cookie. This must happen before
        // cookieLine() below, which sends that cookie and empties it.
        if (key.startsWith(QLatin1String("set-cookie")) && !m_cookieForSend.isEmpty())
            m_cookieForSend += QStringLiteral("; ") + line.mid(int(qstrlen(s_setCookieField)));
        // Takes out a single CR or LF that splitting at CR LF left inside the line.
        lines.append(headerSafe(line));
    }
    // An empty block stays empty: a lone CR LF would end the header early.
    QByteArray block = lines.join(QStringLiteral("\r\n")).trimmed().toLocal8Bit();
    // The next field follows the block directly in the template, so the last line needs its end
    // back after the trimming.
    if (!block.isEmpty() && !block.endsWith("\r\n"))
        block += "\r\n";

    m_head = fillTemplate(QStringLiteral("HTTP/1.1 %1\r\n%2Content-Length: %3\r\n%4Generated-Time: %5 sec\r\n"
                                         "Connection: Keep-Alive\r\n%6%7%8\r\n"),
                          {headerSafe(status), serverLine(context), QString::number(m_body.size()),
                           QString::fromLocal8Bit(block), context.generatedTime, systemInfoFor(context),
                           extraHeaderText(), cookieLine(context)})
                 .toUtf8();
}

// The header must come with its blank line. Neither a length nor a connection line is added here,
// so the caller's header has to bring what it needs.
void VornHttpResponse::setRawHead(const QString& header, bool dynamics, const QDateTime& lastModif,
                                  const Context& context)
{
    QByteArray cacheBlock;
    appendCacheBlock(cacheBlock, dynamics, lastModif);
    // Cuts the CR LF of the blank line to open the head for more lines, then ends it again: "A:
    // 1\r\n\r\n" becomes "A: 1\r\n", the added lines and "\r\n".
    m_head = (header.left(header.size() - 2) + QString::fromLatin1(cacheBlock) + serverLine(context)
              + cookieLine(context) + QStringLiteral("\r\n"))
                 .toLocal8Bit();
}

// As QString::number(ms / 1000.0, 'g', 6) writes them: below 1000 s the
// form is exact, at most three digits before the point and three after. A
// double's shortest form would cost more than the rest of a small head.
QString VornHttpResponse::secondsText(qint64 ms)
{
    if (ms < 0 || ms >= s_exactSecondsBelow * s_msPerSecond)
        return QString::number(double(ms) / double(s_msPerSecond), 'g', 6);
    // The longest text, "999.999", takes seven characters.
    char text[8];
    const int whole = int(ms / s_msPerSecond);
    char* at = VornText::putDigits(text, whole, whole >= 100 ? 3 : whole >= 10 ? 2 : 1);
    // Zero writes no point at all, so 2000 ms is "2"; it would also keep the loop below from
    // ending.
    int fraction = int(ms % s_msPerSecond);
    if (fraction != 0) {
        *at++ = '.';
        int digits = 3;
        // Drops the zeros at the end and narrows the width with them, so that leading zeros stay:
        // 1500 ms leaves 5 in one digit, "1.5", and 1050 ms leaves 5 in two digits, "1.05".
        for (; fraction % 10 == 0; fraction /= 10)
            --digits;
        at = VornText::putDigits(at, fraction, digits);
    }
    return QString::fromLatin1(text, int(at - text));
}

void VornHttpResponse::setContentTypeHead(const QString& contentType, bool dynamics, const QDateTime& lastModif,
                                          const Context& context)
{
    // Built by appending rather than from a template, which spares the conversions between QString
    // and bytes for most of the head.
    QByteArray head = headStart("200 OK", context);
    head.append("Content-Length: ");
    appendDecimal(head, m_body.size());
    head.append("\r\nContent-Type: ");
    appendText(head, headerSafe(contentType));
    // Added to whatever type is given, so contentType must come without a charset.
    head.append("; charset=UTF-8\r\n");
    appendCacheBlock(head, dynamics, lastModif);
    // Without a name there is no disposition line, and m_saveToDisk has no effect.
    if (!m_contentName.isEmpty()) {
        head.append("Content-Disposition: ").append(m_saveToDisk ? "form-data; " : "").append("filename=\"");
        appendText(head, headerSafe(m_contentName));
        head.append("\"\r\n");
    }
    appendText(head, cookieLine(context));
    head.append("Connection: Keep-Alive\r\nGenerated-Time: ");
    appendText(head, context.generatedTime);
    head.append(" sec\r\n");
    // headEnd() writes the blank line, so every other field must be in before this.
    m_head = headEnd(head, context);
}

// The status line and the Server line of a head built as bytes.
QByteArray VornHttpResponse::headStart(const char* status, const Context& context)
{
    QByteArray head;
    // Spares the growing steps of many small appends; a longer head still grows as needed.
    head.reserve(s_headReserve);
    head.append("HTTP/1.1 ").append(status).append("\r\n");
    if (context.localPeer)
        head.append("Server: " VORN_VERSION_BANNER "\r\n");
    return head;
}

// The system block, the extra lines and the blank line that end such a head.
QByteArray VornHttpResponse::headEnd(QByteArray& head, const Context& context) const
{
    // The same condition as for the Server line in headStart(), so a remote peer sees neither.
    if (context.localPeer)
        head.append(systemBlock());
    appendText(head, extraHeaderText());
    // Extends the caller's array as well as returning it. It writes no connection line: the caller
    // must have done so.
    return head.append("\r\n");
}

// These answers end with their head: a body behind it would be read as
// the next answer.
bool VornHttpResponse::hasNoBody(int code)
{
    return (code >= 100 && code < 200) || code == 204 || code == 304;
}

// Replaces the body as well as the head, so whatever was prepared before is discarded.
void VornHttpResponse::setError(int code, const QString& addDesc, const Context& context)
{
    if (hasNoBody(code)) {
        // No Content-Length goes with these codes either, and addDesc has nowhere to go and is not
        // sent.
        m_body.clear();
        m_head = fillTemplate(QStringLiteral("HTTP/1.1 %1 Error\r\n%2Cache-Control: no-store\r\nConnection: Keep-Alive\r\n"
                                             "Generated-Time: %3 sec\r\n%4%5%6\r\n"),
                              {QString::number(code), serverLine(context), context.generatedTime, systemInfoFor(context),
                               extraHeaderText(), cookieLine(context)})
                     .toUtf8();
        return;
    }
    // Formed before the head, which announces its size in bytes. Characters would not do: each
    // Cyrillic letter of the text takes two bytes in UTF-8.
    m_body = (statusText(code) + QStringLiteral("\r\n") + addDesc).toUtf8();
    m_head = fillTemplate(QStringLiteral("HTTP/1.1 %1 Error\r\n%2Cache-Control: no-store\r\nContent-Length: %3\r\n"
                                         "Content-Type: text/plain; charset=UTF-8\r\nConnection: Keep-Alive\r\n"
                                         "Generated-Time: %4 sec\r\n%5%6%7\r\n"),
                          {QString::number(code), serverLine(context), QString::number(m_body.size()),
                           context.generatedTime, systemInfoFor(context), extraHeaderText(), cookieLine(context)})
                 .toUtf8();
}

void VornHttpResponse::setAuthenticateHead(const Context& context)
{
    // Announces no body but leaves m_body as it is, unlike setDropHead(). The system block and
    // extra lines are left out.
    m_head = fillTemplate(QStringLiteral("HTTP/1.1 401 \r\n%1Cache-Control: no-store\r\nContent-Length: 0\r\n"
                                         "WWW-Authenticate: Basic realm=\"%2\"\r\nGenerated-Time: %3 sec\r\n"
                                         "Connection: Keep-Alive\r\n%4\r\n"),
                          {serverLine(context), QStringLiteral("Vorn v.2 Authenticating"), context.generatedTime,
                           cookieLine(context)})
                 .toUtf8();
}

void VornHttpResponse::setRedirectHead(const QString& url, const Context& context)
{
    // Has no connection line, so closingHead() has to insert one when the connection ends. The
    // cookie goes along, so it is set before the client follows the location.
    m_head = fillTemplate(QStringLiteral("HTTP/1.1 303 Redirect\r\n%1Location: %2\r\nContent-Length: 0\r\n"
                                         "%3Generated-Time: %4 sec\r\n\r\n"),
                          {serverLine(context), headerSafe(url), cookieLine(context), context.generatedTime})
                 .toUtf8();
}

void VornHttpResponse::setDropHead(const Context& context)
{
    // Says close from the start, so markClosing() leaves it unchanged. The pending cookie is not
    // asked for and stays for a later head.
    m_head = QStringLiteral("HTTP/1.1 200\r\n%1Content-Length: 0\r\nConnection: close\r\n\r\n")
                 .arg(serverLine(context))
                 .toLocal8Bit();
    m_body.clear();
}

void VornHttpResponse::setFileHead(const VornHttpFileAnswer& file, const FileType& type, bool saveToDisk,
                                   const QString& fileName, const Context& context)
{
    // A partial answer differs here only in its status; which bytes it covers is for the file
    // answer to say.
    QByteArray head = headStart(file.isPartial() ? "206 Partial Content" : "200 OK", context);
    // Files always take the cacheable form, with the file's own time where it is valid.
    appendCacheBlock(head, false, file.modifiedUtc());
    head.append("Content-Length: ");
    // The length the file answer gives, not the size of m_body, which has no part in this head.
    appendDecimal(head, file.length());
    head.append("\r\nContent-Type: ");
    appendText(head, headerSafe(type.name));
    if (type.text)
        head.append("; charset=UTF-8");
    head.append("\r\nContent-Disposition: ").append(saveToDisk ? "form-data; " : "").append("filename=\"");
    appendText(head, headerSafe(fileName));
    head.append("\"\r\n");
    // Appends straight to the head, so what it writes must be whole lines.
    file.appendValidatorLines(head);
    appendText(head, cookieLine(context));
    head.append("Generated-Time: ");
    appendText(head, context.generatedTime);
    head.append(" sec\r\n");
    // The system block and the extra lines come before the connection line here.
    if (context.localPeer)
        head.append(systemBlock());
    appendText(head, extraHeaderText());
    m_head = head.append("Connection: Keep-Alive\r\n\r\n");
}

// Must follow the building of the head, since each builder writes a new one with its own
// connection line.
void VornHttpResponse::markClosing()
{
    m_head = closingHead(m_head);
}

// Works on its own copy. A second pass changes nothing: the keep-alive line is gone by then and
// the close line is found. A head that does not end in a blank line and has no keep-alive line
// comes back as it was.
QByteArray VornHttpResponse::closingHead(QByteArray head)
{
    // The usual case, for heads built here with a keep-alive line. Below, the insertion point two
    // bytes before the end lies between the last field's CR LF and the blank line.
    if (head.contains(s_keepAliveLine))
        return head.replace(s_keepAliveLine, s_closeLine);
    // A head without a connection line (a redirect, a script's own head)
    // says it before its blank line.
    if (head.endsWith("\r\n\r\n") && !head.toLower().contains("\r\nconnection:"))
        head.insert(head.size() - 2, s_closeLine);
    return head;
}
