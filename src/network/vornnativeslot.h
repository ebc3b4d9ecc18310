#ifndef VORNNATIVESLOT_H
#define VORNNATIVESLOT_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

#include <utility>

template <auto Slot>
class VornNativeSlot;

// A slot that scripts call for every message, as a native function of the
// wrapper a script constructor made. The engine's own call of a slot looks
// up each parameter type by name, walks the methods declared before it for
// overloads and builds a variant per argument: more than the work of the
// send itself. The function has the slot's name and prints as the slot
// does; a call it does not take (fewer arguments than the slot has, a
// `this` that is no T) goes to the slot, with the slot's errors and its
// choice of object.
template <class T, class... Args, qlonglong (T::*Slot)(Args...)>
class VornNativeSlot<Slot>
{
public:
    VornNativeSlot() = delete;

    // signature: the slot's, as the meta-object has it.
    static void install(QScriptValue& wrapper, const char* signature)
    {
        QScriptEngine* engine = wrapper.engine();
        if (!engine)
            return;
        const QString slotSignature = QLatin1String(signature);
        const QString name = slotSignature.left(slotSignature.indexOf(QLatin1Char('(')));
        const QScriptValue::PropertyFlags hidden =
            QScriptValue::ReadOnly | QScriptValue::Undeletable | QScriptValue::SkipInEnumeration;
        // No prototype object, as a slot has none.
        QScriptValue function = engine->newFunction(call, QScriptValue(), 0);
        function.setData(wrapper.property(slotSignature));
        // The engine keeps the data as a property a loop over the function
        // would list; a slot lists only what every function has.
        const QString data = QStringLiteral("__qt_data__");
        function.setProperty(data, function.property(data), hidden);
        function.setProperty(QStringLiteral("name"), name, hidden);
        wrapper.setProperty(name, function);
    }

private:
    static QScriptValue call(QScriptContext* context, QScriptEngine*)
    {
        const QScriptValue self = context->thisObject();
        if (context->argumentCount() >= int(sizeof...(Args))) {
            if (T* object = qobject_cast<T*>(self.toQObject()))
                return callWith(object, context->argumentsObject(), std::index_sequence_for<Args...>());
        }
        return context->callee().data().call(self, context->argumentsObject());
    }

    // One arguments object for all: each argument() would wrap it anew.
    template <std::size_t... Index>
    static QScriptValue callWith(T* object, const QScriptValue& arguments, std::index_sequence<Index...>)
    {
        return QScriptValue(double((object->*Slot)(arguments.property(quint32(Index))...)));
    }
};

#endif
