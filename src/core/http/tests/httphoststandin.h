#ifndef HTTPHOSTSTANDIN_H
#define HTTPHOSTSTANDIN_H

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QScriptEngine>
#include <functional>

#include "vornhttpconnection.h"
#include "vornhttphandler.h"
#include "vornhttphost.h"
#include "vornhttpserver.h"

// The server as the HTTP classes see it: settings, special files, used
// ports, and a dispatcher the test chooses per case.
class HttpHostStandIn : public QObject, public VornHttpHost
{
    Q_OBJECT
public:
    explicit HttpHostStandIn(QObject* parent = nullptr);

    // A listener on 127.0.0.1 with a port the system chooses.
    VornHttpServer* addListener();
    quint16 port() const { return m_lastPort; }

    // One request on a new connection: the dispatcher runs `answer` (which
    // may inspect the request) and the answer's bytes come back.
    QByteArray exchange(const QByteArray& request, const std::function<void(VornHttpConnection*)>& answer);

    VornHttpSettings settings;
    QList<quint16> usedPorts;
    QMap<QString, QString> specialFiles;
    QMap<QString, const VornHttpHandler*> sessionPosts;
    std::function<void(VornHttpConnection*)> onResponse;
    QList<QPointer<VornHttpConnection>> connections;
    int responses = 0;

    VornHttpSettings httpSettings() const override { return settings; }
    bool httpSetSslPrivateKey(QAbstractSocket* socket) override;
    const VornHttpHandler* httpPostOfSession(const QString& session) override { return sessionPosts.value(session); }
    QString httpParseSpecialFileName(const QString& name) override { return specialFiles.value(name); }
    QString httpFindSpecialFileName(const QString& name, bool* found) override;
    bool httpSpecialFileNameExist(const QString& name) override;
    bool httpIsTcpPortUsed(quint16 port) override { return usedPorts.contains(port); }
    void httpAddConnection(QObject* socket) override;
    bool httpAdmitForwarded(QObject*) override { return true; }

private:
    QMap<quint16, QPointer<VornHttpServer>> m_listeners;
    quint16 m_lastPort = 0;
};

// A post as the connection sees it: an engine, the JSON helpers and a record
// of what the connection told it.
class HttpPostStandIn : public QObject, public VornHttpHandler
{
    Q_OBJECT
public:
    explicit HttpPostStandIn(QObject* parent = nullptr);

    QScriptEngine engine;
    QMap<QString, QString> files;
    QString defDirs;
    QStringList loggedJs;
    int currentConnectionClears = 0;

    QScriptEngine* httpEngine() const override { return const_cast<QScriptEngine*>(&engine); }
    void httpSetCurrentConnection(QObject* connection) override;
    void httpLogJs(const QString& text, int level) override;
    QString httpStringifyArgs() override;
    QScriptValue httpJsonParse(const QString& text) override;
    QString httpFindSpecialFileName(const QString& name, bool* found, QDateTime* lastModified) override;
    QString httpProcTmplFile(const QString& fileName, bool* ok) override;
    bool httpTemplateDynamic() const override { return false; }
    QString httpDefDirs() const override { return defDirs; }
};

#endif
