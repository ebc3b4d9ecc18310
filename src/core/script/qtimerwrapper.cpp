/*
 * Builds timers for scripts from a name and a parent given in any order, and reaches the post by
 * class and method name through its meta-object, so this code needs no VornPost header.
 */
#include "qtimerwrapper.h"

#include <QTimer>

#include "vornscriptobjects.h"

namespace {

QString freeName(QObject* post)
{
    // This name stays in use when there is no post or the call cannot be made; otherwise the
    // post's answer replaces it.
    QString name = QStringLiteral("QTimer");
    if (post)
        QMetaObject::invokeMethod(post, "genName", Q_RETURN_ARG(QString, name), Q_ARG(QString, name));
    return name;
}

} // namespace

void QTimerWrapper::registerWrapper(QScriptEngine* engine)
{
    vornRegisterConstructor(engine, QStringLiteral("QTimer"), ctor);
}

QScriptValue QTimerWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    QObject* post = vornClassIs(engine->parent(), "VornPost") ? engine->parent() : nullptr;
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
    // A host object that has been deleted yields null and counts as no parent.
    if (parent) {
        if (name.isEmpty())
            name = freeName(post);
        timer = new QTimer(parent);
        timer->setObjectName(name);
    } else {
        timer = new QTimer(engine->parent());
        timer->setObjectName(name);
        if (post)
            QMetaObject::invokeMethod(post, "insertObject", Q_ARG(QString, name), Q_ARG(QObject*, timer));
    }
    // QtOwnership keeps the script's garbage collector from deleting the timer.
    return engine->newQObject(timer, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
}
