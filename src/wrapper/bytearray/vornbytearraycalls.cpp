/*
 * Puts a native `append` in front of the slot of the same name. A call finds the receiver's bytes
 * through its script class and writes into them directly. Without bytes the call goes on to the
 * slot, which is reached through the object stored as the function's data at installation.
 */
#include "vornbytearraycalls.h"

#include <QScriptContext>
#include <QScriptEngine>

#include <new>

#include "vornbytearguments.h"
#include "vornbytearrayclass.h"
#include "vornbytearrayframe.h"

void VornByteArrayCalls::install(QScriptValue& front, const QScriptValue& slotMethods)
{
    QScriptEngine* engine = front.engine();
    QScriptValue appendCall = engine->newFunction(append, 1);
    // The slots travel with the function itself, so `bySlot` finds them from the callee without a
    // look-up by class.
    appendCall.setData(slotMethods);
    front.setProperty(QStringLiteral("append"), appendCall, QScriptValue::SkipInEnumeration);
}

QScriptValue VornByteArrayCalls::bySlot(QScriptContext* context, const char* name)
{
    const QScriptValue slotMethods = context->callee().data();
    // The receiver and the arguments are passed on unchanged, so the slot sees the call as if made
    // on it directly.
    return slotMethods.property(QLatin1String(name)).call(context->thisObject(), context->argumentsObject());
}

// A byte array alone, the common case, is appended without its conversion
// to a variant. The arguments before a refused one stay appended.
QScriptValue VornByteArrayCalls::append(QScriptContext* context, QScriptEngine* engine)
{
    // The receiver's own class: no look-up of the engine's under a lock on
    // every call.
    auto* byteArrays = dynamic_cast<VornByteArrayClass*>(context->thisObject().scriptClass());
    QByteArray* bytes = byteArrays ? byteArrays->lookUpBytes(context->thisObject()) : nullptr;
    if (!bytes)
        return bySlot(context, "append");
    try {
        if (context->argumentCount() == 1) {
            const QScriptValue argument = context->argument(0);
            const QByteArray* argumentBytes =
                argument.scriptClass() == byteArrays ? byteArrays->lookUpBytes(argument) : nullptr;
            if (argumentBytes) {
                bytes->append(*argumentBytes);
                return context->thisObject();
            }
        }
        // The text mode is settled over all arguments before the first is appended, so a true at
        // the end also governs the texts before it: ('я', true) gives D1 8F.
        const VornByteArguments arguments(context);
        const int refused = arguments.appendEach(*bytes, arguments.utf8Mode(), true);
        if (refused >= 0)
            return context->throwError(QScriptContext::TypeError, VornByteArguments::refusal(arguments.at(refused)));
    } catch (const std::bad_alloc&) {
        // Growing past what a byte array can hold ends in bad_alloc; caught here, it becomes an
        // error the script can catch instead of leaving the engine's call.
        return context->throwError(QScriptContext::RangeError, VornByteArrayFrame::allocationRefusal());
    }
    return context->thisObject();
}
