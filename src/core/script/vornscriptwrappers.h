#ifndef VORNSCRIPTWRAPPERS_H
#define VORNSCRIPTWRAPPERS_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

#include <functional>

// Builds the three host wrappers every engine carries as read-only globals:
// `scriptEngine` (and `globalThis`), `server` and `post`. The server and the
// post add the functions of their own editions and menus to them.
class VornScriptWrappers
{
public:
    // Puts members on a wrapper before it takes its QObject in.
    using Members = std::function<void(QScriptValue&)>;

    VornScriptWrappers() = delete;

    static QScriptValue installScriptEngineObject(QScriptEngine* engine);
    // `more` adds the members of the server's or the post's own edition
    // after the common ones.
    static QScriptValue installServerObject(QScriptEngine* engine, QObject* server, const Members& more = Members());
    static QScriptValue installPostObject(QScriptEngine* engine, QObject* post, const Members& more = Members());

    // The wrapper of a QObject (null for none) with what `members` puts on it.
    static QScriptValue wrapWithMembers(QScriptEngine* engine, QObject* object,
                                        QScriptEngine::QObjectWrapOptions options, const Members& members);

private:
    static QScriptValue wrap(QScriptEngine* engine, QObject* object, QScriptEngine::QObjectWrapOptions options,
                             const QString& mapName, const Members& members);
};

// post.throwScript takes the error kind as a number.
Q_DECLARE_METATYPE(QScriptContext::Error)
// post.eval hands a script value back inside a variant.
Q_DECLARE_METATYPE(QScriptValue)

#endif
