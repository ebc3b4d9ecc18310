#ifndef VORNFPTR10WRAPPER_H
#define VORNFPTR10WRAPPER_H

#include <QScriptEngine>

#include "vornfptr10.h"
#include "vornscriptobjects.h"

// The script constructor Fptr10: a register for the calling engine, named
// by a non-empty first text argument or "fptr10", registered with the post.
class VornFptr10Wrapper
{
public:
    VornFptr10Wrapper() = delete;

    static void registerWrapper(QScriptEngine* engine)
    {
        vornRegisterConstructor(engine, QLatin1String(VornFptr10::staticMetaObject.className()).mid(4), &ctor);
    }
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine)
    {
        return vornConstructScriptObject<VornFptr10>(context, engine);
    }
};

#endif
