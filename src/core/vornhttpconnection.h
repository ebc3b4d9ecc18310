/*
 * Carries one socket through a series of requests and gives a script both sides of the exchange.
 * The parser fills the head fields, the body reader spools a POST body into m_bodyFile, and the
 * request accessors read from these members. An answer is built from m_answerHeader and m_body, or
 * streamed from m_fileDevice piece by piece as slotBytesWritten reports progress. Two members keep
 * these phases apart: m_isFinished blocks a further file answer, and m_inFlight marks a file still
 * on its way. m_closeAfterAnswer carries the decision to close from the request side to the answer
 * side.
 */
#ifndef VORNHTTPCONNECTION_H
#define VORNHTTPCONNECTION_H

#include <QAbstractSocket>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMimeType>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QScriptValue>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "vornhttphost.h"

class QIODevice;
class QSslSocket;
class QTimer;
class VornHttpHandler;

// One accepted HTTP connection and, while a post answers it, the script global
// "http": it parses the requests of the socket one after the other, emits
// response() for each complete one and writes the answer that the dispatcher
// or the post's script chooses.
class VornHttpConnection : public QObject
{
    Q_OBJECT

    Q_PROPERTY(qulonglong id READ id)
    Q_PROPERTY(int uniq_id READ uniqId)
    Q_PROPERTY(int isIE READ isIE)
    Q_PROPERTY(int isFF READ isFF)
    Q_PROPERTY(int isChrome READ isChrome)
    Q_PROPERTY(int isOpera READ isOpera)
    Q_PROPERTY(int isEdge READ isEdge)
    Q_PROPERTY(bool isLocal READ isLocal)
    Q_PROPERTY(QVariant tag READ tag WRITE setTag)
    Q_PROPERTY(QString language READ language WRITE setLanguage)
    Q_PROPERTY(bool globAuth READ globAuth WRITE setGlobAuth)
    Q_PROPERTY(bool isEncrypted READ isEncrypted)
    Q_PROPERTY(QString sslProto READ sslProto)
    Q_PROPERTY(QString header READ header)
    Q_PROPERTY(QString method READ method)
    Q_PROPERTY(uint methodType READ methodType)
    Q_PROPERTY(QString headerFirstStr READ headerFirstStr)
    Q_PROPERTY(QString auth READ auth)
    Q_PROPERTY(QString httpVer READ httpVer)
    Q_PROPERTY(QString pathUrl READ pathUrl)
    Q_PROPERTY(QString path READ path)
    Q_PROPERTY(QString pathDir READ pathDir)
    Q_PROPERTY(int pathCnt READ pathCnt)
    Q_PROPERTY(QString pathFirst READ pathFirst)
    Q_PROPERTY(QString pathLast READ pathLast)
    Q_PROPERTY(QString pathToUp READ pathToUp)
    Q_PROPERTY(QString localAddress READ localAddress)
    Q_PROPERTY(QString peerAddress READ peerAddress)
    Q_PROPERTY(int peerPort READ peerPort)
    Q_PROPERTY(QString peerName READ peerName)
    Q_PROPERTY(QString host READ host)
    Q_PROPERTY(int port READ port)
    Q_PROPERTY(QString url READ url)
    Q_PROPERTY(QString pathInfo READ pathInfo)
    Q_PROPERTY(QString file READ file)
    Q_PROPERTY(QString fileSuff READ fileSuff)
    Q_PROPERTY(int headerCnt READ headerCnt)
    Q_PROPERTY(int argCnt READ argCnt)
    Q_PROPERTY(int argCntPost READ argCntPost)
    Q_PROPERTY(int postBodyLen READ postBodyLen)
    Q_PROPERTY(QString postType READ postType)
    Q_PROPERTY(int postFragsCnt READ postFragsCnt)
    Q_PROPERTY(QString cookie READ cookie)
    Q_PROPERTY(QVariant cookies READ cookies)
    Q_PROPERTY(QVariant cookieObj READ cookieObj WRITE setCookieObj)
    Q_PROPERTY(QVariant isOrigin READ isOrigin)

    Q_PROPERTY(QString bodyStr READ bodyStrNotice WRITE setBodyStr)
    Q_PROPERTY(QVariant bodyArr READ bodyArrNotice WRITE setBody)
    Q_PROPERTY(int bodySize READ bodySize)
    Q_PROPERTY(QString cookieForSend READ cookieForSend WRITE setCookieForSend)
    Q_PROPERTY(QString contentName READ contentName WRITE setContentName)
    Q_PROPERTY(bool saveToDisk READ saveToDisk WRITE setSaveToDisk)
    Q_PROPERTY(bool isFinished READ isFinished)
    Q_PROPERTY(bool isReady READ isReady)

public:
    // The values are bits, so a method can be tested against a group: METHOD_IS_SIMPLE is 1 + 2
    // (GET, DELETE) and METHOD_IS_BODY is 4 + 8 (PUT, POST). For POST, 8 & 12 gives 8, for GET, 1
    // & 12 gives 0. OPTIONS is 16 and belongs to neither group. A new method needs the next free
    // bit, or it would fall into a group by accident.
    enum HttpMethods {
        METHOD_UNKNOW = 0,
        METHOD_GET = 1,
        METHOD_DELETE = 2,
        METHOD_IS_SIMPLE = 3,
        METHOD_PUT = 4,
        METHOD_POST = 8,
        METHOD_IS_BODY = 12,
        METHOD_OPTIONS = 16
    };
    Q_ENUM(HttpMethods)

    VornHttpConnection(QObject* parent, QObject* socket);
    VornHttpConnection(QObject* parent, qintptr socketDescriptor);
    ~VornHttpConnection() override;

    // Limits that keep one client from exhausting memory with its head.
    static const int s_maxRequestLine = 16384;
    static const int s_maxHead = 65536;
    static const int s_maxHeaderLines = 200;

    // Idle time after which a silent connection is dropped; tests shorten it.
    static int idleTimeoutMs();
    // Static, so one value serves all connections. slotBytesWritten reads it afresh at each
    // restart of the idle timer; a timer already running keeps its old interval until then.
    static void setIdleTimeoutMs(int ms);

    static QString httpStatusText(int code);
    static QString httpDate(const QDateTime& dateTime);
    static QString versionBanner();
    static QString systemInfoBlock();

    void setPost(QObject* post);
    QString headerValue(const QString& name) const;
    QString extraHeaderText() const;
    // True from the moment respFile has written the header, since the header's size is the first
    // value of m_inFlight, until endFileTransfer sets it back to 0.
    bool isSendingFile() const { return m_inFlight != 0; }

    qulonglong id() const;
    int uniqId() const { return m_uniqId; }
    // The client tests are not const, unlike the plain getters around them: their results live in
    // members that start at -1, which is neither a yes nor a no.
    int isIE();
    int isFF();
    int isChrome();
    int isOpera();
    int isEdge();
    bool isLocal();
    QVariant tag() const { return m_tag; }
    void setTag(const QVariant& tag) { m_tag = tag; }
    QString language() const { return m_language; }
    void setLanguage(const QString& language) { m_language = language; }
    bool globAuth() const { return m_globAuth; }
    void setGlobAuth(bool on) { m_globAuth = on; }
    bool isEncrypted() const;
    QString sslProto() const;
    QString header() const { return m_header; }
    QString method() const { return m_method; }
    uint methodType() const { return m_methodType; }
    QString headerFirstStr() const { return m_headerFirstStr; }
    QString auth() const { return m_auth; }
    QString httpVer() const { return m_httpVer; }
    QString pathUrl() const { return m_pathUrl; }
    QString path() const { return m_path; }
    QString pathDir() const;
    int pathCnt() const { return m_pathElements.size(); }
    QString pathFirst() const;
    QString pathLast() const;
    QString pathToUp() const;
    QString localAddress() const;
    QString peerAddress() const;
    int peerPort() const;
    QString peerName() const;
    QString host() const;
    // QUrl gives -1 when the URL names no port, so a script must not take the result for a usable
    // port number without checking it.
    int port() const { return m_url.port(); }
    QString url() const { return m_url.toString(); }
    QString pathInfo() const { return m_pathInfo; }
    QString file() const { return m_file; }
    QString fileSuff() const { return m_fileSuff; }
    int headerCnt() const { return m_headers.size(); }
    int argCnt() const { return m_queryArgs.size(); }
    // Counts pairs of a form-urlencoded body. The parts of a multipart body are stored in
    // m_fragments instead and are counted by postFragsCnt.
    int argCntPost() const { return m_postArgs.size(); }
    // The length announced by Content-Length, set before the body has arrived; it is not a count
    // of bytes received so far.
    int postBodyLen() const { return m_postBodyLen; }
    QString postType() const { return m_postType; }
    // The record of the closing boundary has been dropped by scanMultipart, so a body with three
    // boundary lines reports two parts.
    int postFragsCnt() const { return m_fragments.size(); }
    QString cookie() const { return m_cookie; }
    QVariant cookies() const { return m_cookies; }
    QVariant cookieObj() const { return m_cookieObj; }
    void setCookieObj(const QVariant& value) { m_cookieObj = value; }
    QVariant isOrigin() const;

    QString bodyStrNotice() const;
    QVariant bodyArrNotice() const;
    void setBodyStr(const QString& text) { setBody(text); }
    // Counts bytes, not characters: a body of two Cyrillic letters in UTF-8 has size 4.
    int bodySize() const { return m_body.size(); }
    QString cookieForSend() const { return m_cookieForSend; }
    void setCookieForSend(const QString& value) { m_cookieForSend = value; }
    QString contentName() const { return m_contentName; }
    void setContentName(const QString& name) { m_contentName = name; }
    bool saveToDisk() const { return m_saveToDisk; }
    void setSaveToDisk(bool on) { m_saveToDisk = on; }
    bool isFinished() const { return m_isFinished; }
    // Both tests are needed. respFile returns while its file is still being sent, and the answer
    // is finished later by endFileTransfer; in between, m_inFlight alone tells that the connection
    // is busy.
    bool isReady() const { return !m_isFinished && m_inFlight == 0; }

    // Request side.
    Q_INVOKABLE QString pathByNum(int num) const;
    Q_INVOKABLE QString pathFromNum(int num) const;
    Q_INVOKABLE bool headerExist(const QString& key) const;
    Q_INVOKABLE QString headerByKey(const QString& key) const;
    Q_INVOKABLE QString headerKeyByNum(int num) const;
    Q_INVOKABLE QString headerByNum(int num) const;
    Q_INVOKABLE bool argExist(const QString& key) const;
    Q_INVOKABLE bool argExistPost(const QString& key) const;
    Q_INVOKABLE bool argEqual(const QString& key, const QString& value) const;
    Q_INVOKABLE bool argEqualPost(const QString& key, const QString& value) const;
    Q_INVOKABLE QByteArray argByKeyByteArr(const QString& key) const;
    Q_INVOKABLE QByteArray argByKeyByteArrPost(const QString& key) const;
    Q_INVOKABLE QString argByKey(const QString& key) const;
    Q_INVOKABLE QString argByKeyPost(const QString& key) const;
    Q_INVOKABLE QString argKeyByNum(int num) const;
    Q_INVOKABLE QString argKeyByNumPost(int num) const;
    Q_INVOKABLE QString argByNum(int num) const;
    Q_INVOKABLE QString argByNumPost(int num) const;
    Q_INVOKABLE QString argFirst() const;
    Q_INVOKABLE QString argFirstPost() const;
    Q_INVOKABLE QString argLast() const;
    Q_INVOKABLE QString argLastPost() const;
    Q_INVOKABLE QString argKeyFirst() const;
    Q_INVOKABLE QString argKeyFirstPost() const;
    Q_INVOKABLE QString argKeyLast() const;
    Q_INVOKABLE QString argKeyLastPost() const;
    // This and valByKey are other names for the query argument calls; they do not look at POST
    // arguments.
    Q_INVOKABLE bool existVal(const QString& key) const { return argExist(key); }
    Q_INVOKABLE QString valByKey(const QString& key) const { return argByKey(key); }
    Q_INVOKABLE static QString toTitleCase(const QString& str);
    Q_INVOKABLE qlonglong postBodyToObj(QObject* object);
    Q_INVOKABLE QString postFragName(int num) const;
    Q_INVOKABLE QString postFragFileName(int num) const;
    Q_INVOKABLE QString postFragContentType(int num) const;
    Q_INVOKABLE qlonglong postFragSize(int num) const;
    Q_INVOKABLE QString postFragBodyStr(int num);
    Q_INVOKABLE QScriptValue postFragBodyObj(int num);
    Q_INVOKABLE QScriptValue postFragBodyByteArr(int num);
    Q_INVOKABLE QVariant postFragBodyArr(int num);
    Q_INVOKABLE qlonglong postFragBodyObj(int num, QObject* object);
    Q_INVOKABLE QString postBodyStr();
    Q_INVOKABLE QScriptValue postBodyObj();
    Q_INVOKABLE QByteArray postBodyByteArr();
    Q_INVOKABLE QVariant postBodyArr();
    Q_INVOKABLE QStringList httpValsQueryStringList();
    // Empty when no body file is held, because openBodyFile clears the name after failing and
    // removePostTmpFile clears it after deleting the file.
    Q_INVOKABLE QString phpTmpPostFile() const { return m_bodyFile.fileName(); }
    Q_INVOKABLE QStringList cgiEnvironment(const QString& fName);
    Q_INVOKABLE QString httpArgsQueryString() const;
    // Closes the handle and nothing more: the file stays on disk and phpTmpPostFile still returns
    // its path. Deleting it is the work of removePostTmpFile.
    Q_INVOKABLE void postFile_close() { m_bodyFile.close(); }

    // Response side.
    Q_INVOKABLE QString getBodyStr() const;
    Q_INVOKABLE QByteArray getBodyArr() const { return m_body; }
    Q_INVOKABLE bool setHeader(const QVariant& header);
    Q_INVOKABLE void setBody(const QVariant& var);
    Q_INVOKABLE void addExtHeader(const QString& param);
    Q_INVOKABLE bool respFull(const QVariant& var);
    // The default time is evaluated at each call, so leaving the argument out means the moment of
    // the answer and not the start of the program.
    Q_INVOKABLE void respHeader(const QString& header, bool dynamics = true,
                                const QDateTime& lastModif = QDateTime::currentDateTime());
    Q_INVOKABLE bool respError(int numError, const QString& addDesc = QString());
    Q_INVOKABLE bool respRedirect(const QString& url);
    Q_INVOKABLE void respCloseConnection() { disconnectFromHost(); }
    Q_INVOKABLE void dropAlive();
    Q_INVOKABLE void respContentType(const QString& contentType, bool dynamics = true,
                                     const QDateTime& lastModif = QDateTime::currentDateTime());
    Q_INVOKABLE void respJSON(const QScriptValue& value = QScriptValue(),
                              const QScriptValue& replacer = QScriptValue(), uint space = 0);
    Q_INVOKABLE void respPlainText(const QString& text);
    // The two optional arguments are told apart by their type, not their place: respFile("a.css",
    // true) and respFile("a.css", "text/css", true) both ask for saving to disk. An argument left
    // out is an invalid QVariant and matches neither type.
    Q_INVOKABLE bool respFile(const QString& sname, const QVariant& contentType = QVariant(),
                              const QVariant& saveToDisk = QVariant());
    // Takes the path as given, without the lookup of respFile, and asks the client to save the
    // file unless the script passes false.
    Q_INVOKABLE bool respFileRaw(const QString& fileName, const QVariant& contentType = QVariant(),
                                 const QVariant& saveToDisk = QVariant());
    Q_INVOKABLE bool existFile(const QString& sname);
    Q_INVOKABLE bool respTmplFile(const QString& sname, const QString& contentType = QString());
    Q_INVOKABLE QString noCacheName(const QString& sname);
    Q_INVOKABLE QString noCacheId(const QString& sname);
    // Meant to be called while a template runs: respTmplFile checks the flag afterwards and, if it
    // is set, sends no answer of its own. The template's output stays in m_body.
    Q_INVOKABLE void cgi_proc() { m_cgi = true; }

signals:
    void response(VornHttpConnection* connection);
    void closed();

public slots:
    void disconnectFromHost();
    void respAuthenticate();

protected slots:
    void disconnectHost();
    void emitResponse();
    void slotDisconnected();
    void slotHttp_encrypted();
    void errorConnection(QAbstractSocket::SocketError error);
    bool slotReadyRead();
    // Drives a file transfer: each report of written bytes leads to the next piece being read.
    // While m_closing is set it waits for the socket's buffer to drain instead.
    void slotBytesWritten(qint64 len);
    void slotWriteFileBuf();
    void slotDeleting();
    bool respFinished(bool dynamics = false);

private:
    // One part of a multipart body, kept as offsets into m_bodyFile so that a large upload costs
    // no memory until a script asks for it. It is filled in two passes: findBoundaryLines sets
    // boundaryEnd, then scanMultipart and readFragmentHead set the rest.
    struct Fragment
    {
        // Offset just behind the boundary text, still before the line break that ends its line.
        // scanMultipart relies on this both to find the part's head and to work out where the part
        // before it ends.
        qint64 boundaryEnd = 0;
        // First byte after the blank line that closes the part's head.
        qint64 dataOffset = 0;
        // Leaves out the line break before the next boundary, which belongs to the boundary and
        // not to the data.
        qint64 dataLength = 0;
        QString name;
        QString fileName;
        QString contentType;
    };
    using Args = QList<QPair<QString, QString>>;

    // Life cycle.
    void setupSocket(QSslSocket* socket);
    void resetRequest();
    bool socketAlive() const { return !m_socket.isNull(); }
    bool socketConnected() const;
    QString lifeLine(const QString& event) const;
    static int lifeLevel(int levelAtFive, int shownFrom);
    VornHttpSettings settings() const;
    // May be null, and may become null while a template runs, so callers test it and fetch it
    // again after running script code instead of keeping the pointer.
    VornHttpHandler* handler() const;

    // Request parser.
    bool readRequestLine(QIODevice* device);
    bool readHead(QIODevice* device);
    void parseTarget(const QString& target);
    void splitPath();
    void parseHeaderLine(const QString& line);
    void finishHead();
    void parseCookies(const QString& value);
    bool dispatchRequest(QIODevice* device);
    bool pathIsSafe() const;
    void noteUnreadBody();
    bool dropPendingBody(QIODevice* device);
    bool refuseRequest(int code);
    bool refuseTlsOnPlainPort();
    void startClosing();
    void halfClose();
    bool scheduleAnswer();
    bool answerPreflight();
    bool answerDevToolsProbe();
    bool answerOtherMethod();

    // Body reader.
    bool checkPostHead(QIODevice* device);
    bool refusePost(const QString& text, int code);
    bool checkMultipartType(const QStringList& params);
    bool readBody(QIODevice* device);
    bool openBodyFile();
    // Switches the body file from writing to reading. It fails if the file has vanished from disk
    // in the meantime.
    bool reopenBodyFile();
    void removePostTmpFile();
    bool failBody(const QString& text, int level, int code);
    void decodeUrlEncodedBody();
    bool scanMultipart();
    void findBoundaryLines(int boundaryLength);
    bool readFragmentHead(Fragment& fragment);

    // Request accessors.
    static int argIndex(const Args& args, const QString& key);
    static QString argValue(const Args& args, int num);
    static QString argKey(const Args& args, int num);
    static bool argEquals(const Args& args, const QString& key, const QString& value);
    QByteArray readBodyFile();
    QByteArray readFragment(int num);
    QScriptValue jsonOrText(const QString& text);

    // Answer pieces.
    QString serverLine();
    QString systemInfoForPeer();
    QString cookieLine();
    QString generatedTime() const;
    QString cacheBlock(bool dynamics, const QDateTime& lastModif) const;
    static QByteArray scriptBytes(const QVariant& var);
    static QString headerSafe(const QString& value);
    void logExchange(const QString& first);
    QString maskedRequestHead() const;
    void applyClosing();
    void writeAnswer();
    bool finishAnswer();
    void continueAfterAnswer();

    // File answers.
    bool respFile(const QFileInfo& info, bool saveToDisk, const QString& contentType);
    // Writes to found on success only, which lets a caller pass the QFileInfo of the folder itself
    // and have it replaced by the default file.
    bool findDefaultFile(const QString& folder, QFileInfo* found) const;
    QString fileETag(const QFileInfo& info) const;
    // The outcomes map to status 200, 206 and 416. A Range header that cannot be understood counts
    // as WholeFile, not as an error.
    enum RangeAnswer { WholeFile, PartOfFile, Unsatisfiable };
    // Both bounds are inclusive, so the length is last - first + 1. For an empty file sent whole
    // they are 0 and -1, which gives the length 0.
    RangeAnswer requestedRange(qint64 size, qint64* first, qint64* last) const;
    void endFileTransfer();
    bool fileAnswerRefused() const;

    // Client detection.
    void detectChromium();
    QString userAgent() const;

    VornHttpHost* m_host = nullptr;
    QPointer<QObject> m_serverObject;
    // The QPointer turns null when the socket object is destroyed, which is what socketAlive()
    // tests. Code that runs after an event loop pass has to test it again before use.
    QPointer<QSslSocket> m_socket;
    QPointer<QObject> m_post;
    QTimer* m_idleTimer = nullptr;
    // Stands at 2 while a POST body is awaited and at 3 while readBody works on it; readBody puts
    // it back to 2 if bytes are missing.
    int m_state = 0;
    int m_uniqId = 0;
    QVariant m_tag;
    QVariant m_cookieObj;
    QString m_language;
    bool m_globAuth = false;
    QUrl m_url;
    QElapsedTimer m_requestTimer;
    qint64 m_unreadBody = 0;
    // Set when the body of a refused request stays unread, since leftover body bytes would
    // otherwise be parsed as the next request.
    bool m_closeAfterAnswer = false;
    // Once set, slotBytesWritten stops feeding files and calls halfClose as soon as nothing is
    // left to write.
    bool m_closing = false;
    bool m_halfClosed = false;
    int m_headLines = 0;
    int m_headBytes = 0;

    QString m_header;
    QString m_headerFirstStr;
    QString m_method;
    uint m_methodType = METHOD_UNKNOW;
    QString m_httpVer;
    QString m_path;
    QString m_pathInfo;
    QString m_file;
    QString m_fileSuff;
    QString m_pathUrl;
    QStringList m_pathElements;
    // A list of pairs rather than a map, so the order of arrival and repeated names survive:
    // a=1&a=2 makes two entries.
    Args m_queryArgs;
    Args m_postArgs;
    // A QMap is sorted by key and holds one value per key here, so numbering its entries follows
    // the alphabet and not the order in which the client sent them.
    QMap<QString, QString> m_headers;
    QString m_auth;
    QString m_cookie;
    QVariantMap m_cookies;
    QString m_origin;
    bool m_hasOrigin = false;
    // An int is wide enough because checkPostHead compares the 64-bit length with an int limit
    // before it narrows the value.
    int m_postBodyLen = 0;
    QString m_postType;
    QString m_boundary;
    // Holds the body from the first byte received; its write position doubles as the count of
    // bytes already stored.
    QFile m_bodyFile;
    QList<Fragment> m_fragments;
    // Starts as true: with no request to answer, isReady() is false and the file answers do
    // nothing.
    bool m_isFinished = true;

    QByteArray m_answerHeader;
    QByteArray m_body;
    QStringList m_extHeaders;
    QString m_cookieForSend;
    QString m_contentName;
    bool m_saveToDisk = false;
    bool m_cgi = false;
    // Detected only while invalid. A value that is still valid is used again as it is, also for
    // another file name.
    QMimeType m_mimeType;
    QFile m_fileDevice;
    // Being non-empty marks a file transfer in progress; slotBytesWritten ignores reports while it
    // is empty, which covers ordinary answers.
    QByteArray m_pieceBuffer;
    // Size of the piece last prepared for sending: first the header, then each block read from the
    // file.
    qint64 m_inFlight = 0;
    qint64 m_fileRemaining = 0;  // bytes of the answered range still to send

    QString m_basicCredentials;
    QString m_basicUser;
    QString m_basicPassword;
    // These flags start at -1, a third state beside 0 and 1 that a bool could not hold.
    int m_isIE = -1;
    int m_isFF = -1;
    int m_isChrome = -1;
    int m_isOpera = -1;
    int m_isEdge = -1;
    int m_isLocal = -1;
};

#endif
