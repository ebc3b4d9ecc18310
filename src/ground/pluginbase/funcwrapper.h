#ifndef FUNCWRAPPER_H
#define FUNCWRAPPER_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QStringList>

struct QMetaObject;

// Static helpers that put native functions, accessor properties and enums into
// script objects, throw script errors and find the running script's position.
class FuncWrapper
{
public:
    FuncWrapper() = delete;

    static QScriptValue createFunc(QScriptValue& func, QScriptValue obj, const char* name, bool hide, int length);
    static QScriptValue createFunc(QScriptEngine* engine, QScriptValue& obj, const char* name,
                                   QScriptEngine::FunctionSignature fn, int length);
    static QScriptValue createFunc(QScriptEngine* engine, QScriptValue& obj, const char* name,
                                   QScriptEngine::FunctionSignature fn, int length, bool hide);
    static QScriptValue createFuncs(QScriptEngine* engine, QScriptValue& obj, QString name,
                                    QScriptEngine::FunctionSignature fn, bool getterOnly);
    static QScriptValue createFuncAndProp(QScriptEngine* engine, QScriptValue& obj, QString name,
                                          QScriptEngine::FunctionSignature fn);
    // `name` on `obj` as one hidden, undeletable accessor whose getter and
    // setter are both `func`.
    static void defineAccessor(QScriptEngine* engine, const QScriptValue& obj, const QString& name,
                               const QScriptValue& func);

    static QScriptValue throwScript(QScriptContext* context, const QString& text, QScriptContext::Error kind);

    static QScriptValue remove(QScriptContext* context, QScriptEngine* engine);
    // toString of host wrappers: the mapName of the this-object.
    static QScriptValue js_toString(QScriptContext* context, QScriptEngine* engine);
    static QStringList infoDebugJs(QScriptContext* context, QScriptEngine* engine, int& line);
    static QString getCallee(QScriptContext* context, QScriptEngine* engine);
    static bool getJsDir(QScriptEngine* engine, QString& dir);

    // Script enum objects.
    static void setEnums(QScriptEngine* engine, QScriptValue& obj, const QMetaObject& meta, const char* enumName);
    static void setFlags(QScriptEngine* engine, QScriptValue& obj, const QMetaObject& meta, const char* enumName);
    static QScriptValue getFlag(QScriptContext* context, QScriptEngine* engine);

    static const QScriptValue::PropertyFlags s_hiddenConst;  // ReadOnly | Undeletable | SkipInEnumeration
    static const QScriptValue::PropertyFlags s_const;        // ReadOnly | Undeletable

private:
    static QString capitalised(const QString& name);
    static void reportMissingEnum(QScriptValue& obj, const QMetaObject& meta, const char* enumName, const char* function);
};

#endif
