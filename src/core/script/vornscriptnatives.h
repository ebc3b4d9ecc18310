#ifndef VORNSCRIPTNATIVES_H
#define VORNSCRIPTNATIVES_H

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

// Native script functions that the host hangs on its ScriptEngine, Server and
// Post objects: call-site queries and file operations taking any number of
// arguments, which a meta-method cannot express.
class VornScriptNatives
{
public:
    VornScriptNatives() = delete;

    static QScriptValue js_stack(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_debug(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_position(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_line(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_file(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_file_line(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_threadId(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_createLnk(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_qtEnum(QScriptContext* context, QScriptEngine* engine);
    // Behind exists, isFile, isDir, remFile, remove, mkdir, rmdir, mkpath, rmpath.
    static QScriptValue js_pathTest(QScriptContext* context, QScriptEngine* engine);
    // Behind renameFile and copyFile.
    static QScriptValue js_fileMove(QScriptContext* context, QScriptEngine* engine);

    // The type of a script value as console and post.type() show it: a host
    // wrapper's mapName, a QObject's class and name, else the variant type.
    static QString typeName(const QScriptValue& value);
    // The type of the variant the engine converts the value to, found
    // without converting the parts of an array or object.
    static int variantTypeOf(const QScriptValue& value);

    // Installs the file functions of the server object, in their order.
    static void installPathFunctions(QScriptEngine* engine, QScriptValue& target);
};

#endif
