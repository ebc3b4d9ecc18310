/*
 * Puts native functions, accessors and enum constants on script objects as undeletable properties,
 * and works out where a running script stands. The function installers let the engine create a
 * function, give it a name and hang it on the target. For enums, setFlags builds a nested object
 * that setEnums fills, and getFlag later searches that object as its this-object. A script
 * position comes from infoDebugJs, which getCallee turns into one line of text. The functions keep
 * no state of their own between calls.
 */
#include "funcwrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QScriptContextInfo>
#include <QScriptValueIterator>

#include "vornbaseside.h"

const QScriptValue::PropertyFlags FuncWrapper::s_hiddenConst =
    QScriptValue::ReadOnly | QScriptValue::Undeletable | QScriptValue::SkipInEnumeration;
const QScriptValue::PropertyFlags FuncWrapper::s_const = QScriptValue::ReadOnly | QScriptValue::Undeletable;

QString FuncWrapper::capitalised(const QString& name)
{
    // An empty name stays empty, since both halves are then empty; "width" gives "Width".
    return name.left(1).toUpper() + name.mid(1);
}

// Names func after the property before hanging it on obj. A negative length leaves the function's
// own length as it is.
QScriptValue FuncWrapper::createFunc(QScriptValue& func, QScriptValue obj, const char* name, bool hide, int length)
{
    const QString n = QString::fromLatin1(name);
    func.setProperty(QStringLiteral("name"), n, s_hiddenConst);
    if (length >= 0)
        func.setProperty(QStringLiteral("length"), length, s_hiddenConst);
    // The flag decides whether for-in lists the property; either way a script can neither
    // overwrite nor delete it.
    obj.setProperty(n, func, hide ? s_hiddenConst : s_const);
    return func;
}

QScriptValue FuncWrapper::createFunc(QScriptEngine* engine, QScriptValue& obj, const char* name,
                                     QScriptEngine::FunctionSignature fn, int length)
{
    return createFunc(engine, obj, name, fn, length, false);
}

QScriptValue FuncWrapper::createFunc(QScriptEngine* engine, QScriptValue& obj, const char* name,
                                     QScriptEngine::FunctionSignature fn, int length, bool hide)
{
    // The function starts with length 0, which stays when the caller passes a negative length.
    QScriptValue func = engine->newFunction(fn, 0);
    return createFunc(func, obj, name, hide, length);
}

// Stores one function object as getX and, unless getterOnly, as setX too, so fn has to tell a read
// from a write by its arguments.
QScriptValue FuncWrapper::createFuncs(QScriptEngine* engine, QScriptValue& obj, QString name,
                                      QScriptEngine::FunctionSignature fn, bool getterOnly)
{
    QScriptValue func = engine->newFunction(fn, 0);
    const QString cap = capitalised(name);
    const QString getter = QStringLiteral("get") + cap;
    obj.setProperty(getter, func, s_const);
    func.setProperty(QStringLiteral("name"), getter, s_hiddenConst);
    if (!getterOnly) {
        const QString setter = QStringLiteral("set") + cap;
        obj.setProperty(setter, func, s_const);
        // Both properties hold the same function, so this write replaces the name given above:
        // with a setter present, getWidth.name reads "setWidth".
        func.setProperty(QStringLiteral("name"), setter, s_hiddenConst);
    }
    return func;
}

// One function serves as getter, as setter and as the callable setX. The engine calls a getter
// without arguments and a setter with one, which is how fn can tell them apart. No getX is
// created.
QScriptValue FuncWrapper::createFuncAndProp(QScriptEngine* engine, QScriptValue& obj, QString name,
                                            QScriptEngine::FunctionSignature fn)
{
    QScriptValue func = engine->newFunction(fn, 0);
    defineAccessor(engine, obj, name, func);
    const QString setter = QStringLiteral("set") + capitalised(name);
    obj.setProperty(setter, func, s_const);
    func.setProperty(QStringLiteral("name"), setter, s_hiddenConst);
    return func;
}

void FuncWrapper::defineAccessor(QScriptEngine* engine, const QScriptValue& obj, const QString& name,
                                 const QScriptValue& func)
{
    // The engine drops SkipInEnumeration on accessors set from C++; the
    // script-level definition keeps the accessor hidden and undeletable.
    QScriptValue descriptor = engine->newObject();
    // An accessor descriptor must not carry value or writable: defineProperty throws a TypeError
    // when they are mixed with get or set.
    descriptor.setProperty(QStringLiteral("get"), func);
    descriptor.setProperty(QStringLiteral("set"), func);
    descriptor.setProperty(QStringLiteral("enumerable"), false);
    descriptor.setProperty(QStringLiteral("configurable"), false);
    engine->globalObject().property(QStringLiteral("Object")).property(QStringLiteral("defineProperty"))
        .call(QScriptValue(), QScriptValueList{obj, name, descriptor});
}

QScriptValue FuncWrapper::throwScript(QScriptContext* context, const QString& text, QScriptContext::Error kind)
{
    // Without a context there is no script to throw in, so the caller gets a plain false instead
    // of the error object.
    if (!context)
        return QScriptValue(false);
    return context->throwError(kind, text);
}

// Objects filled by setEnums carry mapName in the form Class::Enum; where the property is absent
// the result is an invalid value.
QScriptValue FuncWrapper::js_toString(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    return context->thisObject().property(QStringLiteral("mapName"));
}

// Deletes the file named by the first argument or, without arguments, the one the this-object
// names. The result is false when no path string is found or the deletion fails.
QScriptValue FuncWrapper::remove(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    if (context->argumentCount() > 0) {
        // An argument decides alone: a number such as 5 gives false, and the this-object isn't
        // consulted.
        const QScriptValue arg = context->argument(0);
        return arg.isString() ? QFile::remove(arg.toString()) : false;
    }
    const QScriptValue self = context->thisObject();
    QScriptValue path;
    // The first defined property wins even if its value is no path: absoluteFilePath 7 beside a
    // good filePath gives false. An undefined one passes the search on to the next key.
    for (const char* key : {"absoluteFilePath", "filePath", "fileName"}) {
        path = self.property(QLatin1String(key));
        if (path.isValid() && !path.isUndefined())
            break;
    }
    // A path offered as a method is called on self, and its result then has to pass the same
    // string test.
    if (path.isFunction())
        path = path.call(self);
    return path.isString() ? QFile::remove(path.toString()) : false;
}

// Returns file and function name, with the line number in `line`, or -1 if it isn't known. A
// pending exception is used first, otherwise the chain of contexts.
QStringList FuncWrapper::infoDebugJs(QScriptContext* context, QScriptEngine* engine, int& line)
{
    line = -1;
    if (!engine || !context)
        return {QStringLiteral("undefFile"), QStringLiteral("undefFunc")};

    if (engine->hasUncaughtException()) {
        const QStringList backtrace = engine->uncaughtExceptionBacktrace();
        // The backtrace has to be taken before this call. The caller finds the engine without a
        // pending exception afterwards, so a call here consumes it.
        engine->clearExceptions();
        if (!backtrace.isEmpty() && backtrace.first().contains(QLatin1Char('('))) {
            const QString& first = backtrace.first();
            const QString function = first.left(first.indexOf(QLatin1Char('(')));
            QString rest = first.mid(first.lastIndexOf(QLatin1Char('(')) + 1);
            if (rest.contains(QLatin1String(" at ")))
                rest = rest.mid(rest.lastIndexOf(QLatin1String(" at ")) + 4);
            if (rest.contains(QLatin1Char('/'))) {
                rest = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
                if (rest.contains(QLatin1Char('@')))
                    rest = rest.mid(rest.lastIndexOf(QLatin1Char('@')) + 1);
            }
            QString file = rest;
            // Without a colon the line stays -1 and the whole rest is the file name.
            if (rest.contains(QLatin1Char(':'))) {
                line = rest.mid(rest.lastIndexOf(QLatin1Char(':')) + 1).toInt();
                file = rest.left(rest.indexOf(QLatin1Char(':')));
            }
            return {file, function};
        }
        // No usable backtrace: the file name comes from the global scriptEngine.file.name if there
        // is one, and the line stays -1.
        const QScriptValue fileObj = engine->globalObject().property(QStringLiteral("scriptEngine"))
                                         .property(QStringLiteral("file"));
        const QString file = fileObj.isObject() ? fileObj.property(QStringLiteral("name")).toString()
                                                : QStringLiteral("undefFile");
        return {file, QStringLiteral("undefFunc")};
    }

    QScriptContext* ctx = context;
    QScriptContextInfo info(ctx);
    // A native function's frame reports line -1, so the walk goes outwards to the nearest frame
    // with a script line, or ends at the outermost one.
    while (info.lineNumber() < 0 && ctx->parentContext()) {
        ctx = ctx->parentContext();
        info = QScriptContextInfo(ctx);
    }
    QString file = info.fileName();
    // A name with @ keeps the path behind it: "stat@js/tool.js" gives "js/tool.js", while
    // "lib/cmd.js" gives "cmd.js".
    if (file.contains(QLatin1Char('@')))
        file = file.mid(file.lastIndexOf(QLatin1Char('@')) + 1);
    else
        file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    line = info.lineNumber();
    return {file, info.functionName()};
}

QString FuncWrapper::getCallee(QScriptContext* context, QScriptEngine* engine)
{
    if (!context || !engine)
        return QString();
    // Called from a native function, the parent frame is the script function that called it; the
    // outermost context stands for itself.
    QScriptContext* parent = context->parentContext() ? context->parentContext() : context;
    const QString function = parent->argumentsObject().property(QStringLiteral("callee"))
                                 .property(QStringLiteral("name")).toString();
    int line = -1;
    const QStringList site = infoDebugJs(context, engine, line);
    // The arguments are file, function and line, but the line is printed second, as in "cmd.js:7
    // answer()".
    return QStringLiteral("%1:%3 %2()").arg(site.value(0), function).arg(line);
}

// On success dir is an absolute path ending in a slash; on failure it is emptied, whatever it held
// before.
bool FuncWrapper::getJsDir(QScriptEngine* engine, QString& dir)
{
    const QScriptValue scriptEngine = engine->globalObject().property(QStringLiteral("scriptEngine"));
    const QScriptValue file = scriptEngine.isQObject() ? scriptEngine.property(QStringLiteral("file")) : QScriptValue();
    const QScriptValue fileDir = file.isObject() ? file.property(QStringLiteral("dir")) : QScriptValue();
    // A string here is final: if the folder is gone the answer is false, without a fallback to the
    // engine's parent.
    if (fileDir.isString()) {
        const QFileInfo info(fileDir.toString());
        if (info.exists() && info.isDir()) {
            dir = info.absoluteFilePath() + QLatin1Char('/');
            return true;
        }
        dir.clear();
        return false;
    }
    QDir postDir;
    QObject* post = engine->parent();
    // The parent is asked by method name, so its type needn't be known here; a parent without
    // getPostDir makes the invocation fail.
    if (post && QMetaObject::invokeMethod(post, "getPostDir", Qt::AutoConnection, Q_RETURN_ARG(QDir, postDir))
        && postDir.exists()) {
        dir = postDir.absolutePath() + QLatin1Char('/');
        return true;
    }
    dir.clear();
    return false;
}

void FuncWrapper::reportMissingEnum(QScriptValue& obj, const QMetaObject& meta, const char* enumName, const char* function)
{
    const QString marker = QStringLiteral("enum %1::%2 no found")
                               .arg(QLatin1String(meta.className()), QLatin1String(enumName));
    // The marker text takes the property the enum would have had, so a script reading it sees what
    // is missing.
    obj.setProperty(QLatin1String(enumName), marker, s_const);
    const QString stored = obj.property(QLatin1String(enumName)).toString();
    VornBaseSide::reportMissingEnum(__LINE__, function, stored);
}

void FuncWrapper::setEnums(QScriptEngine* engine, QScriptValue& obj, const QMetaObject& meta, const char* enumName)
{
    const int index = meta.indexOfEnumerator(enumName);
    if (index < 0) {
        reportMissingEnum(obj, meta, enumName, "setEnums");
        return;
    }
    const QMetaEnum metaEnum = meta.enumerator(index);
    obj.setProperty(QStringLiteral("mapName"),
                    QStringLiteral("%1::%2").arg(QLatin1String(meta.className()), QLatin1String(enumName)),
                    s_hiddenConst);
    // The values are plain numbers that for-in lists and getFlag's iterator finds.
    for (int i = 0; i < metaEnum.keyCount(); ++i)
        obj.setProperty(QLatin1String(metaEnum.key(i)), metaEnum.value(i), s_const);
    // getFlag sits on the enum object itself, because it searches its this-object.
    createFunc(engine, obj, "getFlag", getFlag, 1);
}

void FuncWrapper::setFlags(QScriptEngine* engine, QScriptValue& obj, const QMetaObject& meta, const char* enumName)
{
    // Checked before the nested object is made, so that a missing enum leaves its marker directly
    // on obj and not inside an empty enum object.
    if (meta.indexOfEnumerator(enumName) < 0) {
        reportMissingEnum(obj, meta, enumName, "setFlags");
        return;
    }
    QScriptValue enumObject = engine->newObject();
    setEnums(engine, enumObject, meta, enumName);
    obj.setProperty(QLatin1String(enumName), enumObject, s_hiddenConst);
}

// Looks up both ways: a key text gives the value, a number gives the key name, and anything else
// or no match gives undefined.
QScriptValue FuncWrapper::getFlag(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    const QScriptValue self = context->thisObject();
    if (!self.isObject() || context->argumentCount() == 0)
        return QScriptValue(QScriptValue::UndefinedValue);
    const QScriptValue arg = context->argument(0);

    if (arg.isString()) {
        QString key = arg.toString();
        // "Class::Key" is cut to "Key"; without a colon lastIndexOf gives -1 and the text is kept
        // whole.
        key = key.mid(key.lastIndexOf(QLatin1Char(':')) + 1);
        QScriptValueIterator it(self);
        while (it.hasNext()) {
            it.next();
            if (it.name().compare(key, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return QScriptValue(QScriptValue::UndefinedValue);
    }
    if (arg.isNumber()) {
        const qint32 wanted = arg.toInt32();
        QScriptValueIterator it(self);
        while (it.hasNext()) {
            it.next();
            // The isNumber test keeps out mapName and getFlag, which would convert to 0 and match
            // a search for 0. Of several keys with one value, the first the iterator meets is
            // returned.
            if (it.value().isNumber() && it.value().toInt32() == wanted)
                return QScriptValue(it.name());
        }
    }
    return QScriptValue(QScriptValue::UndefinedValue);
}
