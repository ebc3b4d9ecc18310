#ifndef VORNUIEXTWRAPPER_H
#define VORNUIEXTWRAPPER_H

#include <QScriptContext>
#include <QScriptValue>

class QScriptEngine;

// The script constructor "VORNUiExt"; the class keeps its whole name.
class VORNUiExtWrapper
{
public:
    VORNUiExtWrapper() = delete;

    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
