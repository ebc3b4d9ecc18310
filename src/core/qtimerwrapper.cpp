/*
 * Gives scripts a QTimer constructor that takes strings as the name and host objects as the
 * parent, in either order, the last of each kind winning.
 */
#include "qtimerwrapper.h"

#include <QTimer>

#include "vornpost.h"
#include "vornscriptobjects.h"

void QTimerWrapper::registerWrapper(QScriptEngine* engine)
{
    vornRegisterConstructor(engine, QStringLiteral("QTimer"), ctor);
}

QScriptValue QTimerWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    auto* post = qobject_cast<VornPost*>(engine->parent());
    QString name;
    QObject* parent = nullptr;
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        if (arg.isString())
            name = arg.toString();
        else if (arg.isQObject())
            parent = arg.toQObject();
    }
    QTimer* timer = nullptr;
    if (parent) {
        if (name.isEmpty())
            name = post ? post->genName(QStringLiteral("QTimer")) : QStringLiteral("QTimer");
        timer = new QTimer(parent);
        timer->setObjectName(name);
    } else {
        // Without a parent the engine's own parent owns the timer, and a post is also handed it
        // under the name given, which may be empty.
        timer = new QTimer(engine->parent());
        timer->setObjectName(name);
        if (post)
            post->insertObject(name, timer);
    }
    // The script's garbage collector leaves the timer alone; its parent deletes it.
    return engine->newQObject(timer, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
}
