#ifndef VORNVALUEWRAPPER_H
#define VORNVALUEWRAPPER_H

#include <QMetaType>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QVariant>

#include "funcwrapper.h"
#include "vornvaluemembers.h"

// The frame every value-type wrapper shares: the metatype, the conversion
// pair the engine uses whenever a value crosses into or out of a script,
// the global constructor and the instance objects. An instance is a plain
// object whose data is a variant holding the value; that data is the one
// store of the value, read and replaced whole.
//
// W is the wrapper class. It names the type (kName, kLength), sets an
// instance's members (attachMembers) and gives the constructor callback
// (newInstance); it may hide fromScriptValue (a wider reader),
// addConstructorProperties and refresh.
template <typename W, typename T>
class VornValueWrapper
{
public:
    VornValueWrapper() = delete;

    // The metatype id, 0 until the type is first installed in the process.
    static int m_type;

    static void registerWrapper(QScriptEngine* engine)
    {
        if (m_type == 0)
            m_type = qRegisterMetaType<T>(W::kName);
        qScriptRegisterMetaType_helper(engine, m_type, marshal, demarshal, QScriptValue());
        QScriptValue ctor = engine->newFunction(W::newInstance, 0);
        W::addConstructorProperties(engine, ctor);
        FuncWrapper::createFunc(ctor, engine->globalObject(), W::kName, true, W::kLength);
    }

    // Into the call's this-object when that holds a T (so a native that
    // yields its own type changes its instance), else a new instance.
    static QScriptValue toScriptValue(QScriptEngine* engine, const T& value)
    {
        QScriptContext* context = engine->currentContext();
        QScriptValue self = context ? context->thisObject() : QScriptValue();
        if (!holds(self))
            return W::toScriptValueNew(engine, value);
        self.setData(engine->newVariant(variantOf(value)));
        W::refresh(self, value);
        return self;
    }

    // The properties an instance derives from its value, set again when
    // the value is replaced in place (attachMembers sets them first).
    static void refresh(QScriptValue&, const T&) {}

    static QScriptValue toScriptValueNew(QScriptEngine* engine, const T& value)
    {
        if (!engine->globalObject().property(QLatin1String(W::kName)).isFunction())
            W::registerWrapper(engine);
        QScriptValue object = engine->newObject();
        object.setData(engine->newVariant(variantOf(value)));
        W::attachMembers(engine, object);
        return object;
    }

    // Only the data is looked at: anything that holds no T gives T().
    static void fromScriptValue(const QScriptValue& value, T& out)
    {
        if (!read(value, out))
            out = T();
    }

    static bool read(const QScriptValue& value, T& out)
    {
        const QVariant data = value.data().toVariant();
        if (m_type == 0 || data.userType() != m_type)
            return false;
        out = *static_cast<const T*>(data.constData());
        return true;
    }

    static bool holds(const QScriptValue& value)
    {
        return m_type != 0 && value.isObject() && value.data().toVariant().userType() == m_type;
    }

    static QVariant variantOf(const T& value) { return QVariant(m_type, &value); }

    // The natives' value: their this-object's, through the type's reader.
    static T thisValue(QScriptContext* context)
    {
        T value;
        W::fromScriptValue(context->thisObject(), value);
        return value;
    }

    static QScriptValue toVariant(QScriptContext* context, QScriptEngine* engine)
    {
        return engine->newVariant(variantOf(thisValue(context)));
    }

    static void addConstructorProperties(QScriptEngine*, QScriptValue&) {}

    // An integer field: read without an argument; written when the first
    // argument is a number (through Convert), and the instance answered.
    template <int (T::*Get)() const, void (T::*Set)(int), int (*Convert)(const QScriptValue&)>
    static QScriptValue intField(QScriptContext* context, QScriptEngine* engine)
    {
        T value = thisValue(context);
        if (context->argumentCount() == 0)
            return (value.*Get)();
        if (context->argument(0).isNumber())
            (value.*Set)(Convert(context->argument(0)));
        return W::toScriptValue(engine, value);
    }

    static int toInt32(const QScriptValue& value) { return value.toInt32(); }
    static int toUInt16(const QScriptValue& value) { return value.toUInt16(); }

private:
    static QScriptValue marshal(QScriptEngine* engine, const void* value)
    {
        return W::toScriptValue(engine, *static_cast<const T*>(value));
    }
    static void demarshal(const QScriptValue& value, void* out) { W::fromScriptValue(value, *static_cast<T*>(out)); }
};

template <typename W, typename T>
int VornValueWrapper<W, T>::m_type = 0;

#endif
