/*
 * Supplies the steps a script constructor goes through: check the thread, find the parent widget,
 * then name, register and wrap the new object. The post found in the engine's global object hands
 * out the unique names.
 */
#include "vornguiobjects.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <QThread>
#include <QWidget>

#include "funcwrapper.h"
#include "vornpost.h"

QWidget* VornGuiObjects::parentWidget(QScriptContext* context)
{
    if (context->argumentCount() == 0)
        return nullptr;
    return qobject_cast<QWidget*>(context->argument(0).toQObject());
}

QObject* VornGuiObjects::postOf(QScriptEngine* engine)
{
    return qobject_cast<VornPost*>(engine->globalObject().property(QStringLiteral("post")).toQObject());
}

void VornGuiObjects::insertGuiObject(QScriptEngine* engine, QObject* object, Naming naming)
{
    if (!engine || !object)
        return;
    QString name = QString::fromLatin1(object->metaObject()->className()).toLower();
    // QVORNUi becomes "qvornui" and then "ui".
    if (naming == Naming::Short)
        name = name.mid(5);
    // Set before the post is looked up, so an object still has a name, though not a unique one,
    // when the engine has no post.
    object->setObjectName(name);
    auto* post = qobject_cast<VornPost*>(postOf(engine));
    if (!post)
        return;
    object->setObjectName(post->genName(name));
    post->insertObject(object->objectName(), object);
}

QScriptValue VornGuiObjects::wrap(QScriptEngine* engine, QObject* object)
{
    // With Qt ownership the script's garbage collector never deletes the object.
    return engine->newQObject(object, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
}

bool VornGuiObjects::refuseOutsideGuiThread(QScriptContext* context, const char* constructor)
{
    // Without an application object there is no GUI thread to compare with, so the constructor is
    // refused as well.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return false;
    FuncWrapper::throwScript(context, tr("%1: окна создаются только в главном потоке").arg(QLatin1String(constructor)),
                             QScriptContext::TypeError);
    return true;
}
