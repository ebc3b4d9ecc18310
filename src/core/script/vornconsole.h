#ifndef VORNCONSOLE_H
#define VORNCONSOLE_H

#include <QObject>
#include <QScriptEngine>
#include <QScriptValue>

// The `console` global of an engine: writes script values to the post log.
// One per engine, a child of it.
class VornConsole : public QObject
{
    Q_OBJECT
public:
    explicit VornConsole(QScriptEngine* engine);
    ~VornConsole() override;

    // Writes a console text through the log call at the script's position.
    static void plog(QScriptEngine* engine, const QString& text, int level);

private:
    static QScriptValue js_write(QScriptContext* context, QScriptEngine* engine);
    static QString consoleText(QScriptContext* context, QScriptEngine* engine, const QString& head);

    QScriptEngine* m_engine;
    QScriptValue m_wrapper;
};

#endif
