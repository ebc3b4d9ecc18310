#ifndef QJSVALUEWRAPPER_H
#define QJSVALUEWRAPPER_H

#include <QJSValue>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QVariant>
#include <QVector>

class QJSEngine;
class QQmlError;

// The host script class "QJSValue": a host object that holds a value of a
// QML/JS engine by reference, tests and converts it, and copies it deeply
// into host values; and the conversions of host call arguments into values
// of a QML/JS engine. Static functions only.
class QJSValueWrapper
{
public:
    QJSValueWrapper() = delete;

    // Copies stop here: a deeper or a repeated object becomes null, so an
    // object that refers to itself cannot run the copy forever.
    static constexpr int s_maxDepth = 64;

    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue toScriptValueNew(QScriptEngine* engine, const QJSValue& value);
    static QScriptValue toScriptValue(QScriptEngine* engine, const QJSValue& value);
    static void fromScriptValue(const QScriptValue& scriptValue, QJSValue& out);
    static QJSEngine* getV8Eng(QScriptContext* context);
    static QScriptValue toJs5v(const QJSValue& value, QScriptEngine* engine);
    // False when the argument could not be converted: the error is thrown
    // into the context and `out` is left as it was.
    static bool fromScriptArgs(QScriptContext* context, QJSValue& out, int index, QJSEngine** engineSlot);
    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);

    // The description keys of a QML/JS error, as set on a host object.
    static bool isErrorValue(const QJSValue& value);
    static QQmlError errorOf(const QJSValue& value);
    static void setErrorKeys(QScriptEngine* engine, QScriptValue& target, const QQmlError& error);

    static int m_type;

private:
    static QScriptValue copy(const QJSValue& value, QScriptEngine* engine, QVector<QJSValue>& path);
    static QScriptValue copyArray(const QJSValue& value, QScriptEngine* engine, QVector<QJSValue>& path);
    static QScriptValue copyObject(const QJSValue& value, QScriptEngine* engine, QVector<QJSValue>& path);
    static bool isOnPath(const QJSValue& value, const QVector<QJSValue>& path);
    static QScriptValue errorObject(const QJSValue& value, QScriptEngine* engine);
    static void setStackAndErrorKeys(QScriptEngine* engine, QScriptValue& target, const QJSValue& value);
    static bool isWrapperVariant(const QVariant& variant);
};

// A host value of the plain kinds as a value of `engine`; maps and lists
// need the engine, everything else gives undefined.
QJSValue fromScriptValue(const QVariant& variant, QJSEngine* engine);

#endif
