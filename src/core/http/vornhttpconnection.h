#ifndef VORNHTTPCONNECTION_H
#define VORNHTTPCONNECTION_H

#include <QAbstractSocket>
#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QVector>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "vornhttpanswercompletion.h"
#include "vornhttprequest.h"
#include "vornhttprequestflow.h"

class VornHttpConnectionPrivate;
class VornHttpHandler;
class VornHttpConnectionTable;
enum class VornHttpFileProgress;

// One accepted HTTP connection and, while a post answers it, the script global
// "http". It owns the socket, emits response() for each complete request and
// answers as the dispatcher or the post's script chooses. It forwards to its
// collaborators, which share the exchange (the socket, the request and the
// answer on its way): the request reader, the request flow (what bytes,
// timeouts and socket errors come to), the answer writer, the answer's
// completion and the file sender.
//
// The members that take a script's values (setBody, setHeader, respFull,
// respFile, respFileRaw, tag, cookieObj, bodyArr) take them unconverted:
// the engine turns a value into a variant with one native call per level of
// its arrays and objects, so one nested deeper than VornValueNesting's limit
// is refused with a RangeError before it is converted.
class VornHttpConnection : public QObject, protected QScriptable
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
    Q_PROPERTY(QScriptValue tag READ scriptTag WRITE setScriptTag)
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
    Q_PROPERTY(QScriptValue cookieObj READ scriptCookieObj WRITE setScriptCookieObj)
    // cookieObj for the cookie store, which reaches connections by name.
    Q_PROPERTY(QVariant cookieObjValue READ cookieObj WRITE setCookieObj SCRIPTABLE false)
    Q_PROPERTY(QVariant isOrigin READ isOrigin)

    Q_PROPERTY(QString bodyStr READ bodyStrNotice WRITE setBodyStr)
    Q_PROPERTY(QScriptValue bodyArr READ bodyArrNotice WRITE setBody)
    Q_PROPERTY(int bodySize READ bodySize)
    Q_PROPERTY(QString cookieForSend READ cookieForSend WRITE setCookieForSend)
    Q_PROPERTY(QString contentName READ contentName WRITE setContentName)
    Q_PROPERTY(bool saveToDisk READ saveToDisk WRITE setSaveToDisk)
    Q_PROPERTY(bool isFinished READ isFinished)
    Q_PROPERTY(bool isReady READ isReady)

public:
    enum HttpMethods {
        METHOD_UNKNOW = VornHttpRequest::MethodUnknown,
        METHOD_GET = VornHttpRequest::MethodGet,
        METHOD_DELETE = VornHttpRequest::MethodDelete,
        METHOD_IS_SIMPLE = METHOD_GET | METHOD_DELETE,
        METHOD_PUT = VornHttpRequest::MethodPut,
        METHOD_POST = VornHttpRequest::MethodPost,
        METHOD_IS_BODY = METHOD_PUT | METHOD_POST,
        METHOD_OPTIONS = VornHttpRequest::MethodOptions
    };
    Q_ENUM(HttpMethods)

    VornHttpConnection(QObject* parent, QObject* socket);
    VornHttpConnection(QObject* parent, qintptr socketDescriptor);
    ~VornHttpConnection() override;

    // Heads read to the end so far, in the whole process; a request's own
    // number is the count once its head was read (0: none read yet).
    static quint64 headsRead();
    quint64 headNumber() const;
    // Idle time after which a silent connection is dropped; tests shorten it.
    static void setIdleTimeoutMs(int ms);

    void setPost(QObject* post);
    QString headerValue(const QString& name) const;
    QString extraHeaderText() const;
    bool isSendingFile() const;
    // The file answer of respFile for the absolute path of a file that the
    // caller has looked up without a look at the disk; false, with nothing
    // answered, when the path names no file.
    bool respFoundFile(const QString& path);
    // Bytes read of the client that no request has taken yet.
    qint64 inputHeld() const;
    // The host's table of open connections, which counts this one until its
    // client goes and finds it on its idle list whenever it waits for a
    // request (it waits for its first one now); null: counted no more.
    void setTable(VornHttpConnectionTable* table);
    // Ends the connection to make room for a new client, unless a request
    // of its own has come meanwhile: then it goes off the idle list and is
    // answered, and the result is false.
    bool closeIfIdle();
    QHostAddress peerHostAddress() const;
    // What a script engine keeps bound to this connection between requests.
    const QVector<QScriptValue>& scriptBinding() const;
    void setScriptBinding(const QVector<QScriptValue>& binding);

    qulonglong id() const;
    int uniqId() const;
    int isIE();
    int isFF();
    int isChrome();
    int isOpera();
    int isEdge();
    bool isLocal();
    QVariant tag() const;
    void setTag(const QVariant& tag);
    QScriptValue scriptTag() const;
    void setScriptTag(const QScriptValue& tag);
    QString language() const;
    void setLanguage(const QString& language);
    bool globAuth() const;
    void setGlobAuth(bool on);
    bool isEncrypted() const;
    QString sslProto() const;
    QString header() const;
    QString method() const;
    uint methodType() const;
    QString headerFirstStr() const;
    QString auth() const;
    QString httpVer() const;
    QString pathUrl() const;
    QString path() const;
    QString pathDir() const;
    int pathCnt() const;
    QString pathFirst() const;
    QString pathLast() const;
    QString pathToUp() const;
    QString localAddress() const;
    QString peerAddress() const;
    int peerPort() const;
    QString peerName() const;
    QString host() const;
    int port() const;
    QString url() const;
    QString pathInfo() const;
    QString file() const;
    QString fileSuff() const;
    int headerCnt() const;
    int argCnt() const;
    int argCntPost() const;
    int postBodyLen() const;
    QString postType() const;
    int postFragsCnt() const;
    QString cookie() const;
    QVariant cookies() const;
    QVariant cookieObj() const;
    void setCookieObj(const QVariant& value);
    QScriptValue scriptCookieObj() const;
    void setScriptCookieObj(const QScriptValue& value);
    QVariant isOrigin() const;

    QString bodyStrNotice() const;
    QScriptValue bodyArrNotice() const;
    void setBodyStr(const QString& text);
    int bodySize() const;
    QString cookieForSend() const;
    void setCookieForSend(const QString& value);
    QString contentName() const;
    void setContentName(const QString& name);
    bool saveToDisk() const;
    void setSaveToDisk(bool on);
    bool isFinished() const;
    bool isReady() const;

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
    Q_INVOKABLE QString phpTmpPostFile() const;
    Q_INVOKABLE QStringList cgiEnvironment(const QString& fName);
    Q_INVOKABLE QString httpArgsQueryString() const;
    Q_INVOKABLE void postFile_close();

    // Response side. A static answer without a time of modification (an
    // invalid one) takes the time it is written.
    Q_INVOKABLE QString getBodyStr() const;
    Q_INVOKABLE QByteArray getBodyArr() const;
    Q_INVOKABLE bool setHeader(const QScriptValue& header);
    Q_INVOKABLE void setBody(const QScriptValue& var);
    Q_INVOKABLE void addExtHeader(const QString& param);
    Q_INVOKABLE bool respFull(const QScriptValue& var);
    bool respFull(const QByteArray& answer);
    Q_INVOKABLE void respHeader(const QString& header, bool dynamics = true,
                                const QDateTime& lastModif = QDateTime());
    Q_INVOKABLE bool respError(int numError, const QString& addDesc = QString());
    Q_INVOKABLE bool respRedirect(const QString& url);
    Q_INVOKABLE void respCloseConnection() { disconnectFromHost(); }
    Q_INVOKABLE void dropAlive();
    // The host lets go of a request it has not answered (its post goes, the
    // server stops): it is told the service is unavailable, as a paused
    // server tells it, never with the empty answer of dropAlive; with
    // close the connection ends once that is written.
    void answerUnavailable(bool close);
    Q_INVOKABLE void respContentType(const QString& contentType, bool dynamics = true,
                                     const QDateTime& lastModif = QDateTime());
    Q_INVOKABLE bool respFile(const QString& sname, const QScriptValue& contentType = QScriptValue(),
                              const QScriptValue& saveToDisk = QScriptValue());
    Q_INVOKABLE bool respFileRaw(const QString& fileName, const QScriptValue& contentType = QScriptValue(),
                                 const QScriptValue& saveToDisk = QScriptValue());
    Q_INVOKABLE bool existFile(const QString& sname);
    Q_INVOKABLE bool respTmplFile(const QString& sname, const QString& contentType = QString());
    Q_INVOKABLE QString noCacheName(const QString& sname);
    Q_INVOKABLE QString noCacheId(const QString& sname);
    Q_INVOKABLE void cgi_proc();

    // MIME types, from the process's one database.
    Q_INVOKABLE QString mime_name(const QString& fName) const;
    Q_INVOKABLE QString mime_comment(const QString& fName) const;
    Q_INVOKABLE QString mime_suffix(const QString& fName) const;
    Q_INVOKABLE static bool mime_isText(const QString& fName);
    Q_INVOKABLE static QVariant mime(const QString& fName);
    Q_INVOKABLE static QVariant mime_all(const QString& ext);
    Q_INVOKABLE static QVariant mime_all();
    Q_INVOKABLE static QVariant mime_ext(const QString& ext);
    Q_INVOKABLE static QStringList mime_all_lst();

    // Declared last: a script engine looks a name up among the methods from
    // the last one on, and the answers a post gives most often are set on
    // every request's wrapper.
    Q_INVOKABLE void respJSON(const QScriptValue& value = QScriptValue(),
                              const QScriptValue& replacer = QScriptValue(), uint space = 0);
    Q_INVOKABLE void respPlainText(const QString& text);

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
    void slotBytesWritten(qint64 len);
    void slotWriteFileBuf();
    void slotDeleting();
    bool respFinished(bool dynamics = false);

private:
    // What the PHP runner calls by name with the bytes of a CGI answer.
    // Declared after the scripts' forms: an engine looks a method up from
    // the last one back, passes over private ones and takes as overloads
    // only those before the one it found, so a script never reaches these.
    Q_INVOKABLE void setBody(const QVariant& var);
    Q_INVOKABLE bool setHeader(const QVariant& header);

    explicit VornHttpConnection(QObject* parent);
    void setupSocket(QAbstractSocket* socket);
    QString lifeLine(const QString& event) const;
    VornHttpHandler* handler() const;
    const VornHttpRequest& request() const;
    VornHttpRequest& request();

    // Its client has gone, or its place went to another.
    void leaveTable();

    // Reading requests.
    // Takes the step the flow returns; false where nothing was taken.
    bool act(const VornHttpRequestFlow::Next& next);
    void socketEnded();
    bool clientEndedSending();
    void endOnceAnswered();
    void requestTimedOut();
    void idleTimeOver();
    bool scheduleAnswer();
    QScriptValue jsonOrText(const QString& text);
    // The variant the engine would make of a script's value; false, with a
    // RangeError thrown in the calling script, for one nested too deep.
    static bool scriptVariant(const QScriptValue& value, QVariant* variant);

    // Answers.
    bool finishAnswer();
    void proceedAs(VornHttpAnswerCompletion::After after);
    // The socket took bytes at once, which an unbuffered one reports to no one.
    void noteWrittenAtOnce();
    void queueBytesWritten(qint64 len);
    // Over TLS only the encrypted socket's writes tell that an answer left.
    void encryptedBytesWritten(qint64 len);

    // File answers.
    bool respFile(const QString& absolute, bool saveToDisk, const QString& contentType);
    // `refusal`: the status that answers instead of the file, 0 for none.
    bool sendStartedFile(int refusal, const QString& absolute, bool saveToDisk, const QString& contentType);
    void continueFile(VornHttpFileProgress progress);
    bool fileAnswerRefused() const;

    std::unique_ptr<VornHttpConnectionPrivate> d;
};

#endif
