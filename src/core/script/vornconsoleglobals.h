#ifndef VORNCONSOLEGLOBALS_H
#define VORNCONSOLEGLOBALS_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

// The globals the console puts on an engine's global object: where the
// calling code runs (__ROOT__, __JSID__, __FILE__, __LINE__, __POS__),
// the assertion qAssert, and mapName and toString of the global object.
class VornConsoleGlobals
{
public:
    VornConsoleGlobals() = delete;

    static void install(QScriptEngine* engine);

    // The __POS__ getter, also console.position_stack.
    static QScriptValue js_pos(QScriptContext* context, QScriptEngine* engine);

private:
    static QScriptValue js_root(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_jsid(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_file(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_line(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_qAssert(QScriptContext* context, QScriptEngine* engine);
};

#endif
