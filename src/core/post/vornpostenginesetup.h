#ifndef VORNPOSTENGINESETUP_H
#define VORNPOSTENGINESETUP_H

#include <QCoreApplication>
#include <QPointer>
#include <QScriptValue>
#include <QVariantList>

class QDomElement;
class QScriptEngine;
class VornPostScriptLoader;
struct VornPostContext;
class VornThreadEngine;

// Makes a post's engine and takes it down again: the global object in front
// of the engine's own, the JSON functions kept for the post, the host
// globals (scriptEngine, console, server, post with its menu functions), the
// constructors, and the post's configuration applied to the post object.
class VornPostEngineSetup
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    VornPostEngineSetup(const VornPostContext& context, const VornPostScriptLoader& scripts);

    // A new engine, a child of the post, with its global object in place.
    VornThreadEngine* createEngine();
    // The constructors and the host globals; returns the post object.
    QScriptValue installGlobals(QScriptEngine* engine);
    // The file named by `nodexml` first, then the post element itself, so
    // the element's own values win.
    void applyConfiguration(QScriptValue& postObject, const QDomElement& element, const QString& configFile);
    // Stops what runs in the engine, lets go of the values kept of it and
    // deletes it with its children.
    void deleteJSengine(QScriptEngine* engine);

    QScriptValue globalObject() const { return m_globalObjectValue; }
    // The relative names of the script files the engine has entered.
    QVariantList loadedScripts() const;
    // JSON.stringify of the running native call's arguments, with their
    // script types.
    QString stringifyArgs(QScriptEngine* engine);
    // JSON.parse of a request body. A text nested deeper than host calls
    // take values (VornValueNesting::kMaxDepth) is refused before the
    // parser sees it: a SyntaxError is thrown and returned, *refused set;
    // so is it when the parser throws for a text that is no JSON.
    QScriptValue jsonParse(QScriptEngine* engine, const QString& text, bool* refused);
    static QString bodyRefusalText();

private:
    void applyExternalSettings(QScriptValue& postObject, const QDomElement& element);

    const VornPostContext& m_context;
    const VornPostScriptLoader& m_scripts;
    QPointer<QObject> m_console;
    QScriptValue m_jsonParse;
    QScriptValue m_jsonStringify;
    QScriptValue m_globalObjectValue;
    QScriptValue m_serverObject;
    QScriptValue m_scriptEngineObject;
};

#endif
