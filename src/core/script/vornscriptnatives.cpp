/*
 * Native functions for scripts: call positions and backtraces, debug output, file system
 * operations and the naming of a value's type. The file operations are driven by tables: many
 * script names share one native function, which finds its table row by the name of the function
 * object being called. installPathFunctions() creates those script functions from the same tables,
 * so a row added there is both installed and found. Wrong arguments to them raise a script
 * TypeError, while an operation that fails returns false.
 */
#include "vornscriptnatives.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <functional>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornvaluenesting.h"

namespace {

// No limit on the arguments: js_pathTest goes by argumentCount() and takes any number of them.
constexpr int kPathFunctionLength = 10;
// renameFile and copyFile sit between remove and mkdir on the server object.
constexpr int kPathFunctionsBeforeMoves = 5;

// A free function has no class context of its own, so the texts are looked up under "VornServer".
QString tr(const char* text)
{
    return QCoreApplication::translate("VornServer", text);
}

// Reads the name from the function object, not from the call expression, so a function kept in
// another variable still selects its own table row.
QString calledName(QScriptContext* context)
{
    return context->argumentsObject().property(QStringLiteral("callee")).property(QStringLiteral("name")).toString();
}

QScriptValue typeError(QScriptContext* context, const QString& text)
{
    return FuncWrapper::throwScript(context, text, QScriptContext::TypeError);
}

QScriptValue noArguments(QScriptContext* context, const QString& name)
{
    return typeError(context, tr("%1: нет аргументов").arg(name));
}

QScriptValue notAString(QScriptContext* context, const QString& name, const QString& argument)
{
    // All three values go into one arg() call, so a percent sign inside a name is not taken for a
    // placeholder.
    return typeError(context, tr("%1: аргумент %2 %3").arg(name, argument, tr("не является строкой")));
}

struct PathFunction
{
    const char* scriptName;
    std::function<bool(const QString&)> operation;
};

// Relative paths count from the process's current directory. remFile asks for a regular file
// first, which also accepts a link to one, whereas remove leaves the decision to QFile::remove.
// mkdir and rmdir handle one level; mkpath also creates missing parents, and rmpath also removes
// parents that have become empty.
const PathFunction kPathFunctions[] = {
    {"exists", [](const QString& p) { return QFileInfo::exists(p); }},
    {"isFile", [](const QString& p) { return QFileInfo(p).isFile(); }},
    {"isDir", [](const QString& p) { return QFileInfo(p).isDir(); }},
    {"remFile", [](const QString& p) { return QFileInfo(p).isFile() && QFile::remove(p); }},
    {"remove", [](const QString& p) { return QFile::remove(p); }},
    {"mkdir", [](const QString& p) { return QDir().mkdir(p); }},
    {"rmdir", [](const QString& p) { return QDir().rmdir(p); }},
    {"mkpath", [](const QString& p) { return QDir().mkpath(p); }},
    {"rmpath", [](const QString& p) { return QDir().rmpath(p); }},
};

struct MoveFunction
{
    const char* scriptName;
    // The name shown in error texts, which can differ from the script name: renameFile reports as
    // "rename".
    const char* errorName;
    bool (*operation)(const QString&, const QString&);
};

// Neither operation overwrites: an existing target makes it return false.
const MoveFunction kMoveFunctions[] = {
    {"renameFile", "rename", [](const QString& from, const QString& to) { return QFile::rename(from, to); }},
    {"copyFile", "copyFile", [](const QString& from, const QString& to) { return QFile::copy(from, to); }},
};

QStringList backtraceLines(QScriptContext* context, QScriptEngine* engine)
{
    // A pending exception wins, since its backtrace shows where it was thrown and not where the
    // stack was asked for.
    if (engine->hasUncaughtException())
        return engine->uncaughtExceptionBacktrace();
    // Starts at the caller to keep the native function's own frame out of the list.
    QScriptContext* caller = context->parentContext() ? context->parentContext() : context;
    return caller->backtrace();
}

QString debugText(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toString();
    default: {
        QString text;
        // The temporary QDebug ends with this statement, which flushes its stream into text before
        // the return.
        QDebug(&text) << value;
        return text;
    }
    }
}

} // namespace

QScriptValue VornScriptNatives::js_stack(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    const QStringList lines = backtraceLines(context, engine);
    if (context->argumentCount() > 0 && context->argument(0).isNumber()) {
        // With three lines, index 2 gives the last one; 3 or -1 gives an empty string, not an
        // error.
        const int index = context->argument(0).toInt32();
        return QScriptValue(index >= 0 && index < lines.size() ? lines.at(index) : QString());
    }
    // Every line: keeping only the low nine bits of the count would drop a
    // deep backtrace whole.
    const int count = lines.size();
    QScriptValue array = engine->newArray(count);
    for (int i = 0; i < count; ++i)
        array.setProperty(i, lines.at(i), QScriptValue::KeepExistingFlags);
    return array;
}

QScriptValue VornScriptNatives::js_debug(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    int line = -1;
    // infoDebugJs fills in line by reference. The parts of site are read with value(), which gives
    // an empty string when the list is too short.
    const QStringList site = FuncWrapper::infoDebugJs(context, engine, line);
    QString text = QStringLiteral("%1 %2:%3 %4() \n")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz")),
                            site.value(0), QString::number(line), site.value(1));
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        // An object that carries internal data is shown by that data, as typeName does.
        const QScriptValue held = arg.isObject() && arg.data().isValid() ? arg.data() : arg;
        // The nesting test must come before toVariant(), which converts nested values recursively;
        // a value that does not pass prints the refusal text instead.
        const QString shown = VornValueNesting::withinLimit(held) ? debugText(held.toVariant())
                                                                  : VornValueNesting::refusalText();
        text += QStringLiteral("arg%1: ").arg(i + 1) + shown + QLatin1Char('\n');
    }
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return QScriptValue(1);
}

QScriptValue VornScriptNatives::js_position(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    int line = -1;
    const QStringList site = FuncWrapper::infoDebugJs(context, engine, line);
    // The owner is the object name of the engine's parent, so a result reads like "a.js:12 run()
    // post1: ", with a trailing space for the text that follows.
    const QString owner = engine->parent() ? engine->parent()->objectName() : QString();
    return QScriptValue(QStringLiteral("%1:%2 %3() %4: ").arg(site.value(0), QString::number(line), site.value(1), owner));
}

QScriptValue VornScriptNatives::js_line(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    int line = -1;
    FuncWrapper::infoDebugJs(context, engine, line);
    return QScriptValue(line);
}

QScriptValue VornScriptNatives::js_file(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    int line = -1;
    return QScriptValue(FuncWrapper::infoDebugJs(context, engine, line).value(0));
}

QScriptValue VornScriptNatives::js_file_line(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    int line = -1;
    const QString file = FuncWrapper::infoDebugJs(context, engine, line).value(0);
    return QScriptValue(QStringLiteral("%1:%2").arg(file).arg(line));
}

// Cuts the pointer out of Qt's debug text for the engine's thread, so the result identifies the
// QThread object and is not the system's thread number.
QScriptValue VornScriptNatives::js_threadId(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(context)
    if (!engine)
        return QScriptValue(false);
    QString text;
    QDebug(&text).nospace() << engine->thread();
    const int open = text.indexOf(QLatin1Char('('));
    // A named object prints as QThread(0x5a10, name = "io"): open is 7, the comma is at 14, and
    // the six characters from 8 on are "0x5a10". An unnamed one has no comma, so the closing
    // bracket ends the number.
    int close = text.indexOf(QLatin1Char(','), open + 1);
    if (close < 0)
        close = text.indexOf(QLatin1Char(')'), open + 1);
    return QScriptValue(text.mid(open + 1, close - open - 1));
}

// Logs an error and returns false without throwing, so the calling script goes on.
QScriptValue VornScriptNatives::js_createLnk(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(context)
    Q_UNUSED(engine)
    VLOG_NS(tr("не поддерживается вашей ОС"), LogError);
    return QScriptValue(false);
}

QScriptValue VornScriptNatives::js_qtEnum(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    const QString usage = QStringLiteral("qtEnum(enum)");
    if (context->argumentCount() == 0)
        return noArguments(context, usage);
    if (!context->argument(0).isString())
        return notAString(context, usage, QStringLiteral("enum"));
    QScriptValue object = engine->newObject();
    // The name is looked up in the meta object of the Qt namespace. This method does not check
    // that it exists, and returns the object either way.
    FuncWrapper::setEnums(engine, object, *qt_getQtMetaObject(), context->argument(0).toString().toLocal8Bit().constData());
    return object;
}

// Applies one operation to the arguments in turn and stops at the first that fails. Nothing is
// undone: mkdir("a", 5) creates a and then throws for argument 2, because each type check comes
// just before its own operation.
QScriptValue VornScriptNatives::js_pathTest(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    const QString name = calledName(context);
    const PathFunction* function = nullptr;
    for (const PathFunction& entry : kPathFunctions) {
        if (name == QLatin1String(entry.scriptName))
            function = &entry;
    }
    if (!function)
        return QScriptValue(false);
    if (context->argumentCount() == 0)
        return noArguments(context, name);
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        if (!arg.isString())
            return notAString(context, name, QString::number(i + 1));
        if (!function->operation(arg.toString()))
            return QScriptValue(false);
    }
    return QScriptValue(true);
}

QScriptValue VornScriptNatives::js_fileMove(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QScriptValue(false);
    const QString name = calledName(context);
    const MoveFunction* function = nullptr;
    for (const MoveFunction& entry : kMoveFunctions) {
        if (name == QLatin1String(entry.scriptName))
            function = &entry;
    }
    if (!function)
        return QScriptValue(false);
    const QString errorName = QLatin1String(function->errorName);
    // A single argument is reported with the same text as none.
    if (context->argumentCount() < 2)
        return noArguments(context, errorName);
    // Unlike js_pathTest, this checks every argument before touching the disk. Further arguments
    // must be strings too, though only the first two are used.
    for (int i = 0; i < context->argumentCount(); ++i) {
        if (!context->argument(i).isString())
            return notAString(context, errorName, QString::number(i + 1));
    }
    return QScriptValue(function->operation(context->argument(0).toString(), context->argument(1).toString()));
}

void VornScriptNatives::installPathFunctions(QScriptEngine* engine, QScriptValue& target)
{
    int index = 0;
    for (const PathFunction& entry : kPathFunctions) {
        // The comparison uses the index before it is raised: rows 0 to 4 are created first, then
        // the move functions, then row 5, mkdir. The table must keep more than five rows, or the
        // move functions are never created.
        if (index++ == kPathFunctionsBeforeMoves) {
            for (const MoveFunction& move : kMoveFunctions)
                FuncWrapper::createFunc(engine, target, move.scriptName, js_fileMove, 2);
        }
        FuncWrapper::createFunc(engine, target, entry.scriptName, js_pathTest, kPathFunctionLength);
    }
    FuncWrapper::createFunc(engine, target, "qtEnum", js_qtEnum, 1);
}

QString VornScriptNatives::typeName(const QScriptValue& v)
{
    // Comes first because a function is an object as well and would otherwise be named by the
    // later steps.
    if (v.isFunction())
        return QStringLiteral("function");
    // An object can name its own type through this property, which takes precedence over its
    // internal data and its Qt class name.
    const QScriptValue mapName = v.property(QStringLiteral("mapName"));
    if (v.isObject() && mapName.isString())
        return mapName.toString();
    const QScriptValue held = v.isObject() && v.data().isValid() ? v.data() : v;
    const int shallow = variantTypeOf(held);
    // Arrays and plain objects are named without converting them, so a large or deeply nested one
    // costs no walk through its contents.
    if (shallow == QMetaType::QVariantList || shallow == QMetaType::QVariantMap)
        return QString::fromLatin1(QMetaType::typeName(shallow));
    // The engine hands whole numbers out as int; a script number is a double.
    const QVariant variant = v.isNumber() ? QVariant(v.toNumber()) : held.toVariant();
    if (!variant.isValid())
        return QStringLiteral("undefined");
    QObject* object = v.isQObject() ? v.toQObject() : nullptr;
    // Covers a QObject pointer held in a variant or in the internal data, where isQObject() on v
    // itself is false.
    if (!object && variant.canConvert<QObject*>())
        object = variant.value<QObject*>();
    if (object) {
        const QString name = object->objectName().isEmpty()
            ? QString()
            : QStringLiteral("objectName='%1'").arg(object->objectName());
        // A timer named "t" gives "QTimer(objectName='t')", an unnamed one "QTimer()".
        return QStringLiteral("%1(%2)").arg(QLatin1String(object->metaObject()->className()), name);
    }
    return QString::fromLatin1(variant.typeName());
}

// Finds the type toVariant() would give while leaving the contents of arrays and plain objects
// unconverted. The order matters: dates, regular expressions and arrays are objects too, so
// isObject() has to be the last of these tests.
int VornScriptNatives::variantTypeOf(const QScriptValue& value)
{
    if (value.isVariant())
        return value.toVariant().userType();
    if (value.isQObject())
        return QMetaType::QObjectStar;
    if (value.isDate())
        return QMetaType::QDateTime;
    if (value.isRegExp())
        return QMetaType::QRegExp;
    if (value.isArray())
        return QMetaType::QVariantList;
    if (value.isObject())
        return QMetaType::QVariantMap;
    return value.toVariant().userType();
}
