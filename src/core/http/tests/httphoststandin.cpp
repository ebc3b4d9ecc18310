/*
 * Backs the HTTP classes under test with tables that a test fills in, one object standing for the
 * server and one for a post. A socket given to httpAddConnection becomes a connection whose
 * response signal runs the callback that exchange stored. addListener must succeed before
 * exchange, which connects to the last port opened.
 */
#include "httphoststandin.h"

#include <QFileInfo>
#include <QSslSocket>

#include "rawhttpclient.h"

HttpHostStandIn::HttpHostStandIn(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("server"));
    settings.defFiles = QStringList{QStringLiteral("index.html"), QStringLiteral("index.htm")};
}

VornHttpServer* HttpHostStandIn::addListener()
{
    auto* listener = new VornHttpServer(this);
    // On failure the last port and the table stay as they were; the listener remains a child of
    // this object.
    if (!listener->listen(QHostAddress::LocalHost, 0))
        return nullptr;
    m_lastPort = listener->serverPort();
    m_listeners.insert(m_lastPort, listener);
    return listener;
}

QByteArray HttpHostStandIn::exchange(const QByteArray& request, const std::function<void(VornHttpConnection*)>& answer)
{
    // The callback stays set after the return, so a later response runs it too, and what it
    // captures must still exist then.
    onResponse = answer;
    RawHttpClient client(m_lastPort);
    client.send(request);
    return client.nextAnswer();
}

bool HttpHostStandIn::httpSetSslPrivateKey(QAbstractSocket* socket)
{
    if (!socket)
        return false;
    // The accepted socket's local port is the port of its listener. An unknown port or a listener
    // already deleted gives null, and so false.
    const QPointer<VornHttpServer> listener = m_listeners.value(socket->localPort());
    return listener && listener->startServerEncryption(qobject_cast<QSslSocket*>(socket));
}

QString HttpHostStandIn::httpFindSpecialFileName(const QString& name, bool* found)
{
    const QString path = specialFiles.value(name);
    *found = !path.isEmpty() && QFileInfo::exists(path);
    return *found ? path : QString();
}

bool HttpHostStandIn::httpSpecialFileNameExist(const QString& name)
{
    // Stricter than httpFindSpecialFileName: a name mapped to a directory is found there but does
    // not exist here.
    return QFileInfo(specialFiles.value(name)).isFile();
}

void HttpHostStandIn::httpAddConnection(QObject* socket)
{
    auto* connection = new VornHttpConnection(this, socket);
    connections.append(connection);
    // The count goes up before the callback runs, so the callback sees its own response included.
    connect(connection, &VornHttpConnection::response, this, [this](VornHttpConnection* c) {
        ++responses;
        if (onResponse)
            onResponse(c);
    });
}

HttpPostStandIn::HttpPostStandIn(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("p1"));
}

void HttpPostStandIn::httpSetCurrentConnection(QObject* connection)
{
    if (!connection)
        ++currentConnectionClears;
}

void HttpPostStandIn::httpLogJs(const QString& text, int level)
{
    Q_UNUSED(level)
    loggedJs.append(text);
}

QString HttpPostStandIn::httpStringifyArgs()
{
    // These are the arguments of the script call now running. They are passed on in place, so a
    // second and third one act as stringify's replacer and indent: ({a:1}, null, 2) gives indented
    // text.
    QScriptContext* context = engine.currentContext();
    QScriptValueList args;
    for (int i = 0; context && i < context->argumentCount(); ++i)
        args.append(context->argument(i));
    const QScriptValue json = engine.globalObject().property(QStringLiteral("JSON"));
    return json.property(QStringLiteral("stringify")).call(json, args).toString();
}

QScriptValue HttpPostStandIn::httpJsonParse(const QString& text)
{
    const QScriptValue json = engine.globalObject().property(QStringLiteral("JSON"));
    // Text that is not valid JSON gives the thrown error object as the result.
    return json.property(QStringLiteral("parse")).call(json, QScriptValueList() << text);
}

QString HttpPostStandIn::httpFindSpecialFileName(const QString& name, bool* found, QDateTime* lastModified)
{
    const QString path = files.value(name);
    *found = !path.isEmpty() && QFileInfo::exists(path);
    // The caller may pass null for the time; it is left untouched when the file is not found.
    if (*found && lastModified)
        *lastModified = QFileInfo(path).lastModified();
    return *found ? path : QString();
}

QString HttpPostStandIn::httpProcTmplFile(const QString& fileName, bool* ok)
{
    QFile file(fileName);
    *ok = file.open(QIODevice::ReadOnly);
    // The file's text is returned as it stands, with no template processing.
    return *ok ? QString::fromUtf8(file.readAll()) : QString();
}
