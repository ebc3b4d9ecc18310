#ifndef SQLPOSTHOST_H
#define SQLPOSTHOST_H

#include <QScriptValue>
#include <QString>

#include "posthost.h"

class QScriptEngine;

// Posts of a real server with the SQL plug-in installed into their engines
// the way a post loads a plug-in: the server's loader loads the file from
// the plug-in folder beside the program, the global object is wrapped for
// the engine and install(scriptEngine) is called on the wrapper, which
// scripts then reach as `sqlPlugin`.
class SqlPostHost
{
public:
    // Starts the server and the post "p1". Its scripts get the helpers
    // lite(name) and pg(name): a closed connection, named when a name is
    // given, to a fresh SQLite file or to the cluster at `pgSocketDir`.
    bool start(const QString& pgSocketDir = QString());
    void stop();
    // A started post named `name` with the plug-in installed.
    VornPost* addPost(const QString& name);

    // Evaluates `code` in the first post; an exception comes back as the
    // error value.
    QScriptValue run(const QString& code) { return run(m_post, code); }
    static QScriptValue run(VornPost* post, const QString& code);
    QScriptEngine* engine() const;
    VornPost* post() const { return m_post; }

    // The plug-in's global object, as the server's loader hands it out.
    QObject* pluginObject() const;
    QScriptValue install(QScriptEngine* engine, const QScriptValue& argument) const;

    // A file path in the server's throw-away tree.
    static QString path(const QString& relative) { return PostHost::path(relative); }

    PostHost host;

private:
    static void defineHelpers(VornPost* post, const QString& pgSocketDir);

    static const char* const kPluginName;

    VornPost* m_post = nullptr;
};

#endif
