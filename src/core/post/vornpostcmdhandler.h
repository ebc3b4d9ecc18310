#ifndef VORNPOSTCMDHANDLER_H
#define VORNPOSTCMDHANDLER_H

#include <QCoreApplication>
#include <QPointer>
#include <QScriptValue>

#include "vorncmdscriptcache.h"
#include "vornposthttpglobal.h"
#include "vornposthttpobject.h"

class VornHttpConnection;
class VornPostEngineSetup;
class VornPostScriptLoader;
class VornPostScriptLog;
class VornPostTemplates;
class QScriptEngine;
struct VornPostContext;

// Answers a post's HTTP requests with its cmd script: the one named by
// handlers/cmd, else a cmd.js the post's search finds. The script's `ans`
// (or `answer`) function gets the connection as the `http` global; a script
// without one is evaluated whole for every request. A script may park its
// connection (post.moveConnectionToDelay) and answer it from a later request
// (post.removeDelayConnection).
class VornPostCmdHandler
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    // Every failure to answer through the script is an internal server error,
    // but for a request body that is no JSON or nested too deep, refused by
    // the body's parse, that the script let go by: that is the client's.
    static constexpr int kFailureStatus = 500;
    static constexpr int kRefusedBodyStatus = 400;

    // The handler reads its script through the post's loader and starts
    // every answer as a static one for the post's templates.
    struct Parts
    {
        const VornPostEngineSetup& engineSetup;
        VornPostScriptLoader& scripts;
        const VornPostScriptLog& scriptLog;
        VornPostTemplates& templates;
    };

    VornPostCmdHandler(const VornPostContext& context, const Parts& parts);

    // Runs the script for one request of an initialised post; false when it
    // did not run because the request was answered with an error instead.
    bool answer(VornHttpConnection* connection);
    // The connection the running script answers itself, if any.
    void setCurrentConnection(QObject* connection) { m_currentConnection = connection; }
    QScriptValue moveConnectionToDelay(const QString& name);
    QScriptValue removeDelayConnection(const QScriptValue& dconn);
    // The post lets go of a connection before it deletes its engine.
    void releaseConnection(VornHttpConnection* connection);
    // A new start-up makes the next request read the script again.
    void resetCache() { m_script.clear(); }
    // The error thrown for the body of the request being answered.
    void noteRefusedBody(const QScriptValue& error) { m_refusedBody = error; }

private:
    QScriptValue httpWrapper(VornHttpConnection* http);
    bool isAnswered(const VornHttpConnection* http) const;
    void locateCmdScript();
    bool readCmdScript(VornHttpConnection* http);
    QScriptValue callHandler(const QScriptValue& wrapper, bool* ok) const;
    QScriptValue runCmdHandler(VornHttpConnection* http, const QScriptValue& wrapper, bool* ok);
    void reportCmdRun(VornHttpConnection* http, bool ok, const QScriptValue& result);
    QScriptValue removeDelayConnectionNamed(const QString& name);
    QScriptValue takeBackConnection(VornHttpConnection* http);

    const VornPostContext& m_context;
    const Parts m_parts;
    VornCmdScriptCache m_script;
    QString m_cmdScriptName;
    QPointer<QObject> m_currentConnection;
    QScriptValue m_refusedBody;
    VornPostHttpObject m_httpObject;
    VornPostHttpGlobal m_httpGlobal;
};

#endif
