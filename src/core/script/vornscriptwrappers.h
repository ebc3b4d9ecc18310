#ifndef VORNSCRIPTWRAPPERS_H
#define VORNSCRIPTWRAPPERS_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

// Builds the three host wrappers every engine carries as read-only globals:
// `scriptEngine` (and `globalThis`), `server` and `post`. The server and the
// post add the functions of their own editions and menus to them.
class VornScriptWrappers
{
public:
    VornScriptWrappers() = delete;

    static QScriptValue installScriptEngineObject(QScriptEngine* engine);
    static QScriptValue installServerObject(QScriptEngine* engine, QObject* server);
    static QScriptValue installPostObject(QScriptEngine* engine, QObject* post);

    // toString of host wrappers: the mapName of the this-object.
    static QScriptValue js_toString(QScriptContext* context, QScriptEngine* engine);

private:
    static QScriptValue wrap(QScriptEngine* engine, QObject* object, QScriptEngine::QObjectWrapOptions options,
                             const QString& mapName);
};

// post.throwScript takes the error kind as a number.
Q_DECLARE_METATYPE(QScriptContext::Error)

#endif
