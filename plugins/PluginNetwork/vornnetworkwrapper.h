#ifndef VORNNETWORKWRAPPER_H
#define VORNNETWORKWRAPPER_H

#include <QScriptEngine>

#include "vornscriptobjects.h"

// The script constructor of one network class: a global function named
// after the class that makes an object for the calling engine, named by
// its first text argument or after the class, registered with the post.
// InstallSlots, when given, puts native functions over the wrapper's slots
// that scripts call for every message (VornNativeSlot).
template <class T, void (*InstallSlots)(QScriptValue&) = nullptr>
class VornNetworkWrapper
{
public:
    static void registerWrapper(QScriptEngine* engine)
    {
        vornRegisterConstructor(engine, QLatin1String(T::staticMetaObject.className()), &ctor);
    }
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine)
    {
        QScriptValue wrapper = vornConstructScriptObject<T>(context, engine);
        if constexpr (InstallSlots != nullptr)
            InstallSlots(wrapper);
        return wrapper;
    }
};

#endif
