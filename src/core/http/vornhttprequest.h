#ifndef VORNHTTPREQUEST_H
#define VORNHTTPREQUEST_H

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "vornhttphead.h"

// One request as the parser read it: the request line, the target split into
// the parts that scripts read, the headers and cookies, and the arguments of
// the query and of a URL-encoded body.
struct VornHttpRequest
{
    // Bits, so that scripts can test for GET or DELETE, or for PUT or POST,
    // with one mask.
    enum Method : uint {
        MethodUnknown = 0,
        MethodGet = 1,
        MethodDelete = 2,
        MethodPut = 4,
        MethodPost = 8,
        MethodOptions = 16
    };
    using Args = QList<QPair<QString, QString>>;

    // Empties what one request fills. The URL and the method type stay: the
    // next request line rewrites them, and a line without a target keeps the
    // URL of the request before.
    void clear();

    // The target as a URL, completed from the Host header and the listener
    // once the head is read. Formed when first asked: most requests never
    // need more than the path.
    const QUrl& url() const;
    void setTarget(const QString& target);
    // Nothing in the target is decoded or split off: it is its own path.
    bool hasPlainTarget() const { return m_plainTarget; }
    // What completes a URL that names no host: the Host header's value, of
    // which the URL takes the text before any ':'.
    void setUrlHost(const QString& hostHeader, int port, bool https);
    // The path as the URL shows it, without forming the URL for a plain target.
    QString urlPath() const;

    // Header names are compared in their title-case form.
    QString headerValue(const QString& name) const;
    // The path from its element `num` on, with a leading '/'; empty past its end.
    QString pathFrom(int num) const;
    bool hasHeader(const QString& name) const;
    static QString toTitleCase(const QString& str);

    // Keys are looked up ignoring case; numbers out of range give "".
    static int argIndex(const Args& args, const QString& key);
    static QString argValue(const Args& args, int num);
    static QString argKey(const Args& args, int num);
    // Unlike the lookups above, the key is compared case-sensitively.
    static bool argEquals(const Args& args, const QString& key, const QString& value);

    VornHttpHead head;    // the request line and header lines as received
    QString requestLine;  // trimmed
    QString method;       // as sent, not case-folded
    uint methodType = MethodUnknown;
    QString httpVersion;
    QString path;  // fully decoded, repeated slashes folded
    QString pathInfo = QStringLiteral("/");
    QString file;
    QString fileSuffix;
    QString pathUrl;
    QStringList pathElements;
    Args queryArgs;
    Args postArgs;
    QString auth;  // the credentials of a Basic Authorization, not decoded
    QString cookie;  // the session cookie "name"
    QVariantMap cookies;
    QString origin;
    bool hasOrigin = false;
    int bodyLength = 0;
    QString bodyType;
    QString boundary;

private:
    QString m_target;
    bool m_plainTarget = false;
    QString m_urlHost;
    int m_urlPort = -1;
    bool m_https = false;
    bool m_hostKnown = false;
    mutable QUrl m_url;
    mutable bool m_urlParsed = false;
    mutable bool m_urlComplete = false;
};

#endif
