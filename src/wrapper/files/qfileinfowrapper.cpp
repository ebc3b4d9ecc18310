/*
 * Builds QFileInfo script objects and finds out which file the arguments of a script call mean. A
 * constructor call runs through newInstance(), fromScriptArgs() and toScriptValueNew().
 * fromScriptArgs() works in two stages: scanArguments() collects a complete file or a path text,
 * and only a path text is then looked up in the directories. The member functions travel as the
 * data of the global constructor, so registerWrapper() has to come before the first object;
 * toScriptValueNew() calls it when the constructor is missing.
 */
#include "qfileinfowrapper.h"

#include <QCoreApplication>
#include <QScriptContext>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornfileinfomembers.h"
#include "vornlog.h"
#include "vorntrace.h"
#include "vornvaluenesting.h"

namespace {

// The relative look-up is traced for those who asked for every detail.
constexpr int kLookupTraceLevel = 8;

// Only texts, files and folders name a file: the parts of an array or
// object are never converted.
QVariant variantOf(const QScriptValue& argument)
{
    // Wrapped files and folders keep their value in data(); a plain text has none and is converted
    // itself.
    const QScriptValue data = argument.data();
    return data.isValid() ? data.toVariant() : VornValueNesting::shallowVariant(argument);
}

void traceLookup(const QString& text)
{
    if (logPasses(kLookupTraceLevel))
        vornTraceStream(__FILE__, __LINE__, "fromScriptArgs", false).noquote() << text;
}

// The first number or truth value switches Qt's metadata caching.
bool cachingOf(QScriptContext* context, int first, int count)
{
    // The switch may stand anywhere among the arguments: ('a.txt', 0) turns caching off, and
    // without a number or truth value it stays on.
    for (int i = first; i < count; ++i) {
        const QScriptValue argument = context->argument(i);
        if (argument.isNumber() || argument.isBool())
            return argument.toBool();
    }
    return true;
}

// What the arguments name: a file they give whole (a QFileInfo, a QDir and
// a name, a base and a name that exists there), else the path text.
struct Scan
{
    // Holds the latest path text; once a second text arrives, the first one moves to `base`.
    QString path;
    QString base;
    bool hasPath = false;
    bool hasBase = false;
    // `file` has a meaning only when this is set, and setting it ends the scan.
    bool found = false;
    QFileInfoJs file;

    void accept(const QFileInfoJs& given)
    {
        file = given;
        found = true;
    }
};

Scan scanArguments(QScriptContext* context, int first, int count, const QString& scriptDir, bool hasScriptDir)
{
    Scan scan;
    for (int i = first; i < count && !scan.found; ++i) {
        const QScriptValue argument = context->argument(i);
        if (argument.isNumber() || argument.isBool())
            continue;
        const QVariant variant = variantOf(argument);
        if (variant.userType() == qMetaTypeId<QFileInfoJs>()) {
            scan.accept(variant.value<QFileInfoJs>());
        } else if (variant.userType() == qMetaTypeId<QDir>()) {
            // The name may stand before the folder or right after it: ('a.txt', dir) and (dir,
            // 'a.txt') mean the same file, and an earlier text wins over a later one. With
            // neither, the empty name stands for the folder itself.
            const bool nextIsText = i + 1 < count && context->argument(i + 1).isString();
            const QString name = scan.hasPath ? scan.path : nextIsText ? context->argument(i + 1).toString() : QString();
            scan.accept(QFileInfoJs(variant.value<QDir>(), name));
        } else if ((variant.userType() != QMetaType::QString && variant.userType() != QMetaType::QByteArray)
                   || variant.toString().isEmpty()) {
            // An empty text names no file: JSON.stringify hands one to toJSON.
            continue;
        } else if (!scan.hasPath) {
            scan.path = variant.toString();
            scan.hasPath = true;
        } else if (!scan.hasBase) {
            // Of two texts the first is the base: ('data', 'a.txt') leaves base 'data' and path
            // 'a.txt'. If nothing is accepted here, only the path goes on to the look-up in
            // fromScriptArgs(). A third text is ignored.
            scan.base = scan.path;
            scan.path = variant.toString();
            scan.hasBase = true;
            if (QDir::isRelativePath(scan.base) && hasScriptDir && QFileInfo(QDir(scriptDir), scan.path).isDir())
                scan.accept(QFileInfoJs(QDir(scriptDir), scan.path));
            else if (QFileInfo(QDir(scan.base), scan.path).exists())
                scan.accept(QFileInfoJs(QDir(scan.base), scan.path));
        }
    }
    return scan;
}

} // namespace

void QFileInfoWrapper::registerWrapper(QScriptEngine* engine)
{
    qRegisterMetaType<QDir>("QDir");
    qRegisterMetaType<QFileInfoJs>("QFileInfoJs");
    qScriptRegisterMetaType<QFileInfoJs>(engine, toScriptValue, fromScriptValue);
    QScriptValue ctor = engine->newFunction(newInstance, 3);
    // toScriptValueNew() reads the functions back from here to attach them to a new object.
    ctor.setData(VornFileInfoMembers::functions(engine));
    FuncWrapper::createFunc(ctor, engine->globalObject(), "QFileInfo", true, 3);
}

QScriptValue QFileInfoWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QFileInfoJs info;
    // The result is not needed: when the arguments name nothing, `info` keeps its default, the
    // program directory.
    fromScriptArgs(context, engine, info);
    return toScriptValueNew(engine, info);
}

QScriptValue QFileInfoWrapper::toScriptValue(QScriptEngine* engine, const QFileInfoJs& value)
{
    QScriptValue self = engine->currentContext() ? engine->currentContext()->thisObject() : QScriptValue();
    if (self.isObject() && self.data().toVariant().userType() == qMetaTypeId<QFileInfoJs>()) {
        // Replacing the data keeps the object itself, so script variables that already refer to it
        // see the new file.
        self.setData(engine->newVariant(QVariant::fromValue(value)));
        return self;
    }
    return toScriptValueNew(engine, value);
}

QScriptValue QFileInfoWrapper::toScriptValueNew(QScriptEngine* engine, const QFileInfoJs& value)
{
    QScriptValue ctor = engine->globalObject().property(QStringLiteral("QFileInfo"));
    if (!ctor.isFunction()) {
        registerWrapper(engine);
        ctor = engine->globalObject().property(QStringLiteral("QFileInfo"));
    }
    QScriptValue object = engine->newObject();
    object.setData(engine->newVariant(QVariant::fromValue(value)));
    VornFileInfoMembers::attach(object, ctor.data());
    return object;
}

void QFileInfoWrapper::fromScriptValue(const QScriptValue& value, QFileInfoJs& info)
{
    const QVariant data = value.data().toVariant();
    if (data.userType() == qMetaTypeId<QFileInfoJs>()) {
        info = data.value<QFileInfoJs>();
        return;
    }
    // A value of another kind gives the program directory, and just the trace tells that it
    // happened.
    info = QFileInfoJs();
    vornTraceStream(__FILE__, __LINE__, "fromScriptValue", false).noquote() << QStringLiteral("empty QFileInfo");
}

bool QFileInfoWrapper::fromScriptArgs(QScriptContext* context, QScriptEngine* engine, QFileInfoJs& info, int first,
                                      int count, bool* named)
{
    // Cleared before the first return, so the caller never reads a leftover value.
    if (named)
        *named = false;
    if (!context)
        return false;
    if (count < 1)
        count = context->argumentCount();
    if (first >= count)
        return false;
    const bool caching = cachingOf(context, first, count);
    QString scriptDir;
    const bool hasScriptDir = FuncWrapper::getJsDir(engine, scriptDir);
    const Scan scan = scanArguments(context, first, count, scriptDir, hasScriptDir);
    if (scan.found || !scan.hasPath) {
        // When nothing was named at all, `info` is left untouched and the answer is false.
        if (scan.found) {
            info = scan.file;
            info.info().setCaching(caching);
        }
        return scan.found;
    }
    if (named)
        *named = true;
    // An absolute path is accepted without looking whether it exists, so true does not promise a
    // file here.
    if (QDir::isAbsolutePath(scan.path)) {
        info = QFileInfoJs(scan.path);
        return true;
    }
    if (hasScriptDir && QFileInfo(QDir(scriptDir), scan.path).exists()) {
        info = QFileInfoJs(QDir(scriptDir), scan.path);
        info.info().setCaching(caching);
        traceLookup(QStringLiteral("222 fOK %1 %2").arg(scriptDir, info.relativeFilePathText(info.baseDir())));
        return true;
    }
    // Caching is set before setFile(), whose queries then follow it. The base comes before the
    // file as well, because resolve() stores none for a device.
    const auto resolveIn = [&info, caching, &scan](const QDir& dir) {
        info.info().setCaching(caching);
        info.setBaseDir(dir);
        info.setFile(dir, scan.path);
    };
    const QDir program(QCoreApplication::applicationDirPath());
    // When the current directory is the program directory this step is skipped, since the last one
    // looks in the same place.
    if (QDir::current().absolutePath() != program.absolutePath() && QFile::exists(scan.path)) {
        resolveIn(QDir::current());
        traceLookup(QStringLiteral("333 ") + scan.path);
        return true;
    }
    // `info` is set even if nothing is there, so a caller that gets false still has the path in
    // the program directory.
    resolveIn(program);
    traceLookup(QStringLiteral("444 ") + scan.path);
    return info.info().exists();
}
