#ifndef VORNHTTPRESPONSE_H
#define VORNHTTPRESPONSE_H

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

class VornHttpFileAnswer;

// The answer to one request as it is put together: the head of each kind of
// answer, the body, and what a script adds to them (extra header lines, the
// cookie to set, the name a download is saved under).
class VornHttpResponse
{
public:
    // What every head says of the connection it goes out on.
    struct Context
    {
        bool localPeer = false;  // local clients are told the server's version and system
        QString host;            // the domain of the cookie, only with one
        int cookieLifeSec = 0;
        QString generatedTime;   // seconds since the request began
    };

    static QString statusText(int code);
    // Milliseconds as the seconds of a Generated-Time line.
    static QString secondsText(qint64 ms);
    static QString httpDate(const QDateTime& dateTime);
    static QByteArray httpDateBytes(const QDateTime& dateTime);
    // CR and LF in a value that goes into a header line would start a new line.
    static QString headerSafe(const QString& value);
    // A script's string as UTF-8, anything else as the bytes it holds.
    static QByteArray scriptBytes(const QVariant& var);
    // The whole answer to a CORS preflight request.
    static QString preflightAnswer(const QString& requestedHeaders, bool chrome, const QString& origin, bool hasOrigin);

    // Forgets head, body, extra lines and content name; the cookie to set
    // and the save-to-disk flag stay until used or changed.
    void clear();

    const QByteArray& head() const { return m_head; }
    void setHead(const QByteArray& head) { m_head = head; }
    const QByteArray& body() const { return m_body; }
    void setBody(const QByteArray& body) { m_body = body; }
    QString cookieForSend() const { return m_cookieForSend; }
    void setCookieForSend(const QString& value) { m_cookieForSend = value; }
    QString contentName() const { return m_contentName; }
    void setContentName(const QString& name) { m_contentName = name; }
    bool saveToDisk() const { return m_saveToDisk; }
    void setSaveToDisk(bool on) { m_saveToDisk = on; }
    // The first line of `param`, when it is a header line.
    void addExtraLine(const QString& param);
    // Null when there are none.
    QString extraHeaderText() const;

    // The heads of the answers; each one that names the cookie uses it up.
    void setCgiHead(const QByteArray& scriptHead, const Context& context);
    void setRawHead(const QString& header, bool dynamics, const QDateTime& lastModif, const Context& context);
    void setContentTypeHead(const QString& contentType, bool dynamics, const QDateTime& lastModif,
                            const Context& context);
    // Body and head of an error answer.
    void setError(int code, const QString& addDesc, const Context& context);
    void setAuthenticateHead(const Context& context);
    void setRedirectHead(const QString& url, const Context& context);
    // An empty answer after which the connection ends.
    void setDropHead(const Context& context);
    // The content type of a file answer; a text type says its charset.
    struct FileType
    {
        QString name;
        bool text = false;
    };
    void setFileHead(const VornHttpFileAnswer& file, const FileType& type, bool saveToDisk,
                     const QString& fileName, const Context& context);
    // Every head says Keep-Alive; one after which the connection ends says so instead.
    void markClosing();
    static QByteArray closingHead(QByteArray head);

private:
    static bool hasNoBody(int code);
    static QString serverLine(const Context& context);
    static QString systemInfoFor(const Context& context);
    static void appendCacheBlock(QByteArray& head, bool dynamics, const QDateTime& lastModif);
    QString cookieLine(const Context& context);
    static QByteArray headStart(const char* status, const Context& context);
    QByteArray headEnd(QByteArray& head, const Context& context) const;

    QByteArray m_head;
    QByteArray m_body;
    QStringList m_extraLines;
    QString m_cookieForSend;
    QString m_contentName;
    bool m_saveToDisk = false;
};

#endif
