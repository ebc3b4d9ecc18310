#ifndef VORNHTTPREQUESTER_H
#define VORNHTTPREQUESTER_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QScriptValue>
#include <QSslError>
#include <QUrl>

#include "vornhttpanswerheaders.h"
#include "vornmultipartbody.h"

class QAuthenticator;
class QIODevice;
class QNetworkAccessManager;
class QNetworkRequest;
class QScriptContext;
class QScriptEngine;

// The scripts' `HttpRequester`: one outgoing HTTP or HTTPS request at a
// time over a manager of its own. The answer stays readable until the next
// request starts; completion calls the call's callback once, or emits
// `finished`. A child of the engine that made it.
class VornHttpRequester : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool asinc READ asinc WRITE setAsinc)
    Q_PROPERTY(bool raw READ raw WRITE setRaw)
    Q_PROPERTY(bool traceLog READ traceLog WRITE setTraceLog)
    Q_PROPERTY(QScriptValue url READ url WRITE setUrl)
    Q_PROPERTY(QString htype READ htype)
    Q_PROPERTY(int hlenght READ hlenght)
    Q_PROPERTY(int httpStatus READ httpStatus)
    Q_PROPERTY(QDateTime hdatetime READ hdatetime)
    Q_PROPERTY(QString header READ header)
    Q_PROPERTY(QString user READ user WRITE setUser)
    Q_PROPERTY(QString password READ password WRITE setPassword)
    Q_PROPERTY(int error READ error)
    Q_PROPERTY(QString errorString READ errorString)
    Q_PROPERTY(QString errorStringEnum READ errorString)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout)
    Q_PROPERTY(bool isTimeout READ isTimeout)
    Q_PROPERTY(bool isCanceled READ isCanceled)
    Q_PROPERTY(bool isBusy READ isBusy)

public:
    VornHttpRequester(QObject* server, QObject* post, QScriptEngine* engine);
    ~VornHttpRequester() override;

    bool asinc() const { return m_asinc; }
    void setAsinc(bool on) { m_asinc = on; }
    bool raw() const { return m_raw; }
    void setRaw(bool on) { m_raw = on; }
    bool traceLog() const { return m_traceLog; }
    void setTraceLog(bool on);
    QScriptValue url() const;
    void setUrl(const QScriptValue& value);
    QString htype() const { return m_htype; }
    int hlenght() const { return m_hlenght; }
    int httpStatus() const { return m_httpStatus; }
    QDateTime hdatetime() const { return m_hdatetime; }
    QString header() const;
    QString user() const { return m_user; }
    void setUser(const QString& user) { m_user = user; }
    QString password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    int error() const { return m_error; }
    QString errorString() const;
    int timeout() const { return m_timeout; }
    void setTimeout(int ms);
    bool isTimeout() const;
    bool isCanceled() const;
    bool isBusy() const { return m_reply != nullptr; }

signals:
    void finished();
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

public slots:
    int data(QByteArray* data);
    QByteArray* data() { return &m_body; }
    bool abort();
    void addExtHeader(QString name, QString val);
    QString refreshBoundary() { return m_postBody.refreshBoundary(); }
    bool setScriptValueThis(QScriptValue scriptValue);

protected slots:
    void slotAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void slotFinished(QNetworkReply* reply);
    void slotProxyAuthenticationRequired(QNetworkProxy proxy, QAuthenticator* authenticator);
    void slotSslErrors(QNetworkReply* reply, QList<QSslError> errors);

public:
    Q_INVOKABLE QVariant rawHeaders() const;
    Q_INVOKABLE void setPostBody(QScriptValue variant);
    Q_INVOKABLE void setPostBody(QIODevice* postData) { m_postDevice = postData; }
    Q_INVOKABLE void appendPostFrag(QVariant frag, QString name = QString(), QString filename = QString(),
                                    QString contentType = QString());
    Q_INVOKABLE void appendPostFrag(QObject* object, QString name = QString(), QString filename = QString(),
                                    QString contentType = QString());
    Q_INVOKABLE void clearPostFrags() { m_postBody.clear(); }
    Q_INVOKABLE QByteArray headerArr() const { return m_answer.text; }
    Q_INVOKABLE QString respStr() const;
    Q_INVOKABLE QByteArray respByteArr() const { return m_body; }
    Q_INVOKABLE QVariant respArr() const;
    Q_INVOKABLE int respObj(QObject* object);
    Q_INVOKABLE QScriptValue respObj();

protected:
    void timerEvent(QTimerEvent* event) override;

public:
    // The answer is kept whole for the script: a longer one ends the request
    // with an error instead of taking the host's memory.
    static constexpr qint64 kMaxAnswerBytes = 268435456;

private:
    enum class Verb { Get, Post, Put, Delete };

    // get, post, put and del: false when the call is refused.
    template <Verb verb>
    static QScriptValue callFunction(QScriptContext* context, QScriptEngine* engine);

    bool send(Verb verb);
    void resetResults();
    // A script error (a log line outside a script call) for a header text
    // with a line break; the header is not taken.
    void refuseHeader(const QString& name);
    QNetworkRequest freshRequest(Verb verb) const;
    bool hasAddedHeader(const QString& name) const;
    QNetworkReply* issue(Verb verb, QNetworkRequest& request);
    void traceRequest(const QNetworkRequest& request, const QByteArray& body, const char* function);
    void readAnswer(QNetworkReply* reply);
    // Moves what has come of the body into m_body; false (the request
    // aborted) when the answer passes kMaxAnswerBytes.
    bool takeAnswerPiece(QNetworkReply* reply);
    void complete();
    void reportCallbackException(QScriptEngine* engine);
    QScriptValue jsonCall(const char* function, const QScriptValue& argument) const;

    QScriptValue m_self;
    QScriptValue m_callbackThis;
    QScriptValue m_callback;
    QPointer<QObject> m_post;
    QPointer<QObject> m_server;
    QPointer<QScriptEngine> m_engine;
    QPointer<QNetworkReply> m_reply;
    QNetworkAccessManager* m_manager;
    QUrl m_url;
    QString m_user;
    QString m_password;
    QString m_htype;
    int m_hlenght = 0;
    QDateTime m_hdatetime;
    int m_httpStatus = 0;
    int m_timeout = 5000;
    int m_timerId = 0;
    int m_error = 0;
    QString m_errorText;
    VornHttpAnswerHeaders m_answer;
    QByteArray m_body;
    VornMultipartBody m_postBody;
    bool m_raw = false;
    bool m_asinc = true;
    bool m_traceLog = false;
    QMap<QString, QString> m_addedHeaders;
    QPointer<QIODevice> m_postDevice;
};

#endif
