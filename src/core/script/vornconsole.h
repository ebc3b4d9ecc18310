#ifndef VORNCONSOLE_H
#define VORNCONSOLE_H

#include <QObject>
#include <QScriptEngine>
#include <QScriptValue>

// The `console` global of an engine: writes script values as readable text
// to the post log, inspects values and types and tells the calling code's
// position; it also puts the console globals on the engine (see
// VornConsoleGlobals). One per engine, a child of it; a second one for the
// same engine leaves the first in place.
class VornConsole : public QObject
{
    Q_OBJECT
public:
    explicit VornConsole(QScriptEngine* engine);
    ~VornConsole() override;

    // Writes a console text through the log call at the script's position,
    // at level 0, or -1 for an error.
    static void plog(QScriptEngine* engine, const QString& text, bool error);

private:
    void install();
    void putMembers(QScriptValue& wrapper);
    static QString consoleText(QScriptContext* context, QScriptEngine* engine, int detail, bool head);
    static QString renderArgument(QScriptEngine* engine, QScriptValue& wrapper, const QScriptValue& value, int detail);

    static QScriptValue js_log(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_text(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_fromVariant(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_type(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_typeToName(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_nameToType(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_isBA(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_isVA(QScriptContext* context, QScriptEngine* engine);

    QScriptEngine* m_engine;
    QScriptValue m_wrapper;
};

#endif
