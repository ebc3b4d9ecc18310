#ifndef VORNAUTHCALLBACK_H
#define VORNAUTHCALLBACK_H

#include <QCoreApplication>
#include <QPointer>
#include <QScriptEngine>
#include <QScriptValue>
#include <QVariant>

class QObject;
class QScriptContext;

// The check of operating-system accounts: this host has none of its own, so
// a post's script may register a callback that answers it. The registration
// belongs to the engine of the post that made it and goes with that post.
class VornAuthCallback
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    // authSystem(user, pass) or authSystem(ctx, func) of the server object.
    static QScriptValue js_authSystem(QScriptContext* context, QScriptEngine* engine);

    void set(const QScriptValue& thisObject, const QScriptValue& function, QScriptEngine* engine);
    void clear();
    // Drops the registration when the post owns its engine.
    void forgetPost(QObject* post);
    bool registered() const { return m_engine && m_function.isFunction(); }
    // The callback's answer; invalid when none is registered, false for one
    // nested deeper than VornValueNesting's limit.
    QVariant ask(const QString& user, const QString& password);

private:
    QScriptValue m_this;
    QScriptValue m_function;
    QPointer<QScriptEngine> m_engine;
};

#endif
