#ifndef VORNSCRIPTOBJECTS_H
#define VORNSCRIPTOBJECTS_H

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

// The parent a script-made object can have: `preferred` (the post) when it
// lives in the calling thread, else `fallback` (the engine). A script
// thread's engine lives in its worker, where the post cannot be a parent.
QObject* vornParentInThread(QObject* preferred, QObject* fallback);

// The default object name of a script class: the class name without its
// prefix, underscores removed, lower case.
QString vornDefaultObjectName(const char* className, int prefixLength = 4);

// A script constructor global with read-only "name" and "length" 1.
void vornRegisterConstructor(QScriptEngine* engine, const QString& globalName,
                             QScriptEngine::FunctionSignature ctor);

// Where a script constructor takes its object's name from.
enum class VornObjectNaming {
    // A non-empty first string argument, else the default name given.
    FirstString,
    // The last string argument with every run of non-word characters as
    // "_", else the post's free name for the prefix given.
    LastString,
};

// The shared tail of every wrapper's ctor: names the new object, registers
// it with the post of the engine, wraps it with Qt ownership and hands the
// wrapper to the object's setScriptValueThis.
QScriptValue vornAdoptScriptObject(QScriptContext* context, QScriptEngine* engine, QObject* object,
                                   VornObjectNaming naming, const QString& fallback,
                                   QScriptEngine::QObjectWrapOptions options = QScriptEngine::ExcludeChildObjects);

// The ctor of a plug-in class: a new T(engine, engine), named from a
// non-empty first string argument, else after its class.
template <class T>
QScriptValue vornConstructScriptObject(QScriptContext* context, QScriptEngine* engine, int prefixLength = 4)
{
    return vornAdoptScriptObject(context, engine, new T(engine, engine), VornObjectNaming::FirstString,
                                 vornDefaultObjectName(T::staticMetaObject.className(), prefixLength));
}

#endif
