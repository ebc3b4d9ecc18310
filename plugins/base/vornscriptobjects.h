#ifndef VORNSCRIPTOBJECTS_H
#define VORNSCRIPTOBJECTS_H

#include <QRegularExpression>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

#include "funcwrapper.h"

// Host objects are recognised by class-name prefix ("VornPost", "VornServer"),
// which also admits their subclasses, without linking against the host.
bool vornClassIs(const QObject* obj, const char* prefix);

// Registers a script-made object with the post of its engine and links its
// port signals to the server's port lists.
void insertObjectToPost(QScriptEngine* engine, QObject* obj);

// Hands the wrapper to the object's own setScriptValueThis slot, when its
// class declares one itself.
void invokeMethodSetScriptValueThis(QObject* obj, const QScriptValue& value);

// The default object name of a script class: the class name without its
// prefix, underscores removed, lower case.
QString vornDefaultObjectName(const char* className, int prefixLength = 4);

// A script constructor global with read-only "name" and "length" 1.
void vornRegisterConstructor(QScriptEngine* engine, const QString& globalName,
                             QScriptEngine::FunctionSignature ctor);

// The shared body of every wrapper's ctor: a new T(engine, engine) named from
// a non-empty first string argument, registered with the post and wrapped.
template <class T>
QScriptValue vornConstructScriptObject(QScriptContext* context, QScriptEngine* engine, int prefixLength = 4)
{
    T* object = new T(engine, engine);
    const QScriptValue first = context->argument(0);
    const QString name = context->argumentCount() > 0 && first.isString() && !first.toString().isEmpty()
        ? first.toString()
        : vornDefaultObjectName(T::staticMetaObject.className(), prefixLength);
    object->setObjectName(name);
    insertObjectToPost(engine, object);
    const QScriptValue wrapper = engine->newQObject(object, QScriptEngine::QtOwnership,
                                                    QScriptEngine::ExcludeChildObjects);
    invokeMethodSetScriptValueThis(object, wrapper);
    return wrapper;
}

#endif
