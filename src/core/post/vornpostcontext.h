#ifndef VORNPOSTCONTEXT_H
#define VORNPOSTCONTEXT_H

#include <QPointer>
#include <QScriptContext>
#include <QScriptValue>
#include <QString>

class QScriptEngine;
class VornPostHost;
class VornXmlExtendableObject;

// The pieces of a post that its collaborators read. The post holds it and
// hands it to them by reference, so they see its state as it changes
// without reaching the post itself.
struct VornPostContext
{
    // The post as its configuration object: the sender of the collaborators'
    // log lines, the parent of its engine and objects, the base of its paths.
    VornXmlExtendableObject& object;
    const QPointer<QScriptEngine>& engine;
    const QPointer<QObject>& server;
    VornPostHost* const serverHost;
    const QString& defDirs;
    const qint8& profilingLevel;

    // Null once the server is gone.
    VornPostHost* host() const { return server ? serverHost : nullptr; }
    // The engine a script value belongs to, else the post's.
    QScriptEngine* engineOf(const QScriptValue& value) const;
    // Throws into the engine of var (the post's for a plain value); false
    // without an engine.
    QScriptValue throwScript(const QScriptValue& var, QScriptContext::Error kind) const;
};

#endif
