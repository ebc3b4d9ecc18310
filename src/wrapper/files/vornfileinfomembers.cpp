/*
 * Gives script file-info objects their members from one table. functions() makes a script function
 * for each row, all running the same native, call(), and stores the row's index in the function's
 * data; attach() puts those functions on an object as plain properties or as accessors. When a
 * script uses one, call() finds the row by that index, decides whether the arguments or the object
 * supply the value, and runs the row's answer on a local copy. An answer that changes the object
 * must therefore hand the copy back through toScriptValue().
 */
#include "vornfileinfomembers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QScriptContext>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "qfileinfowrapper.h"
#include "vorndirclass.h"
#include "vorntrace.h"
#include "vornvaluenesting.h"

namespace {

using Answer = QScriptValue (*)(QScriptContext*, QScriptEngine*, QFileInfoJs&);

// Method and Hidden become read-only properties, Hidden ones left out of enumeration. Getter and
// Accessor become get/set pairs; call() ignores writes to a Getter, while an Accessor's answer
// handles both directions itself.
enum class Kind { Method, Hidden, Getter, Accessor };
// Which value a member answers for: the object's own; the file its
// arguments name, even one that exists nowhere; or that file only when it
// is found (the key JSON.stringify hands to toJSON names no file).
enum class Subject { Own, Named, Found };

// One row of the table. The row's position is its identity: it is the number stored in the script
// function, so the loops in functions() and attach() have to walk the table alike.
struct Member
{
    const char* name;
    Kind kind;
    Subject subject;
    Answer answer;
};

QString withSlash(const QString& text)
{
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

// The device test comes first, so a sequential file is "b" whatever QFileInfo says of it. "x" is
// left for what is neither file nor directory, which includes a path that does not exist.
QString typeLetter(const QFileInfoJs& v)
{
    if (v.isSequential())
        return QStringLiteral("b");
    if (v.info().isFile())
        return QStringLiteral("f");
    return v.info().isDir() ? QStringLiteral("d") : QStringLiteral("x");
}

QString ownFilePath(const QFileInfoJs& v)
{
    return v.isSequential() ? QStringLiteral("/") : v.relativeFilePathText(v.baseDir());
}

QString ownPath(const QFileInfoJs& v)
{
    return v.isSequential() ? QStringLiteral("/") : v.relativePathText(v.baseDir());
}

// The base becomes `dir`; the object keeps the new value.
QScriptValue relativeTo(QScriptEngine* engine, QFileInfoJs& v, const QDir& dir)
{
    v.setBaseDir(dir);
    // v is only the local copy made in call(), so without this step the new base would be lost
    // when the call ends.
    QFileInfoWrapper::toScriptValue(engine, v);
    return ownFilePath(v);
}

// Picks the new base: the process's current directory without arguments, the absolute path of a
// QDir object, or a string. An argument of another type returns false before anything is stored,
// so the object keeps its old base.
QScriptValue makeRelative(QScriptContext* context, QScriptEngine* engine, QFileInfoJs& v)
{
    QString dirText = QDir::currentPath();
    if (context->argumentCount() > 0) {
        const QScriptValue argument = context->argument(0);
        const QVariant data = argument.data().toVariant();
        if (data.userType() == qMetaTypeId<QDir>())
            dirText = data.value<QDir>().absolutePath();
        else if (argument.isString())
            dirText = argument.toString();
        else
            return false;
    }
    if (QDir::isRelativePath(dirText)) {
        QString scriptDir;
        if (!FuncWrapper::getJsDir(engine, scriptDir) || !QDir(scriptDir).exists())
            return false;
        dirText = scriptDir;
    }
    return relativeTo(engine, v, QDir(dirText));
}

void traceChange(QScriptContext* context)
{
    vornTraceStream(__FILE__, __LINE__, "changeDir", false) << VornValueNesting::shallowVariant(context->argument(0));
}

// Also the currentPath accessor: read without arguments, set with one.
QScriptValue changeDir(QScriptContext* context, QScriptEngine* engine, QFileInfoJs& v)
{
    // The argument count alone tells reading from setting, which lets the same function serve as
    // getter, setter and the changeDir method.
    if (context->argumentCount() == 0)
        return v.currentPathText();
    QFileInfoJs target;
    const QVariant data = context->argument(0).data().toVariant();
    if (QFileInfoWrapper::fromScriptArgs(context, engine, target)) {
        // A target that does not exist, or an object that is a device, leaves the base alone; the
        // value is stored back all the same.
        if (target.info().exists() && !v.isSequential())
            v.setBaseDir(QDir(withSlash(target.filePathOf())));
        traceChange(context);
        QFileInfoWrapper::toScriptValue(engine, v);
    } else if (data.userType() == qMetaTypeId<QDir>()) {
        traceChange(context);
        if (data.value<QDir>().exists())
            v.setBaseDir(data.value<QDir>());
        QFileInfoWrapper::toScriptValue(engine, v);
    }
    // The result speaks of the object's own file, not of the target: false here means that file
    // does not exist, even if the base was changed.
    return v.info().exists() ? QScriptValue(v.currentPathText()) : QScriptValue(false);
}

// With arguments, the value read from them replaces the whole stored value, base directory
// included, rather than just the last part of the path. Arguments that give no value change
// nothing, and either way the call returns no value.
QScriptValue fileName(QScriptContext* context, QScriptEngine* engine, QFileInfoJs& v)
{
    if (context->argumentCount() == 0)
        return v.info().fileName();
    QFileInfoJs target;
    if (QFileInfoWrapper::fromScriptArgs(context, engine, target))
        QFileInfoWrapper::toScriptValue(engine, target);
    return QScriptValue();
}

// Builds the plain object behind both object() and toJSON(). Its keys depend on the file: one that
// does not exist gets the path and name keys, type and exists, and only an existing one gets the
// flags, size, date and eTag.
QScriptValue record(QScriptContext*, QScriptEngine* engine, QFileInfoJs& v)
{
    // The refresh has to come before the type and the other readings, because QFileInfo caches
    // file facts and the record would otherwise mix in old ones.
    v.refresh();
    const QFileInfo& info = v.info();
    const bool device = v.isSequential();
    const QString type = typeLetter(v);
    QScriptValue r = engine->newObject();
    r.setProperty(QStringLiteral("absoluteFilePath"), device ? info.fileName() : v.filePathOf());
    r.setProperty(QStringLiteral("absolutePath"), v.absolutePathText());
    r.setProperty(QStringLiteral("currentPath"), v.currentPathText());
    r.setProperty(QStringLiteral("fileName"), info.fileName());
    r.setProperty(QStringLiteral("filePath"), ownFilePath(v));
    r.setProperty(QStringLiteral("path"), ownPath(v));
    r.setProperty(QStringLiteral("baseName"), info.baseName());
    r.setProperty(QStringLiteral("suffix"), info.suffix());
    r.setProperty(QStringLiteral("type"), type);
    // Overwrites the value set above: for type "x" the key holds the directory part instead of the
    // file's path.
    if (type == QLatin1String("x"))
        r.setProperty(QStringLiteral("absoluteFilePath"), v.absolutePathText());
    if (!info.exists()) {
        // A device may be unknown to the file system and still be usable, so it counts as
        // existing, readable and writable here, while an "x" path gets exists false.
        r.setProperty(QStringLiteral("exists"), type == QLatin1String("b"));
        if (type == QLatin1String("b")) {
            r.setProperty(QStringLiteral("isReadable"), 1);
            r.setProperty(QStringLiteral("isWritable"), 1);
        }
        return r;
    }
    r.setProperty(QStringLiteral("exists"), true);
    // These flags are the numbers 0 and 1, unlike exists, which is a boolean; a script comparing
    // with === sees the difference.
    r.setProperty(QStringLiteral("isDir"), int(!device && info.isDir()));
    r.setProperty(QStringLiteral("isFile"), int(!device && info.isFile()));
    r.setProperty(QStringLiteral("isReadable"), int(info.isReadable()));
    r.setProperty(QStringLiteral("isWritable"), int(info.isWritable()));
    r.setProperty(QStringLiteral("isSymLink"), int(info.isSymLink()));
    r.setProperty(QStringLiteral("isExecutable"), int(info.isExecutable()));
    // Script numbers are doubles, so sizes stay exact up to 2^53 bytes. Directories and devices
    // report 0.
    r.setProperty(QStringLiteral("size"), double(!device && info.isFile() ? info.size() : 0));
    r.setProperty(QStringLiteral("date"), engine->newDate(info.lastModified()));
    // The tag hashes the path and the modification time to the millisecond, not the content:
    // "/tmp/a" gives "/tmp/a:" and 17 digits. An edit that leaves the time unchanged keeps the
    // tag. Passing both texts to one arg() call matters, as a "%2" inside the path is then not
    // taken for a placeholder.
    const QString tagged = QStringLiteral("%1:%2").arg(
        v.filePathOf(), info.lastModified().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    r.setProperty(QStringLiteral("eTag"),
                  QString::fromLatin1(QCryptographicHash::hash(tagged.toLocal8Bit(), QCryptographicHash::Md5).toHex()));
    return r;
}

// A device or a file that does not exist is shown by its bare name, an existing one by its full
// path.
QScriptValue toText(QScriptContext*, QScriptEngine*, QFileInfoJs& v)
{
    const bool named = v.isSequential() || !v.info().exists();
    return QStringLiteral("QFileInfo('%1')").arg(named ? v.info().fileName() : v.filePathOf());
}

// A directory answers with itself, anything else with the directory that holds it.
QScriptValue getDir(QScriptContext*, QScriptEngine* engine, QFileInfoJs& v)
{
    const bool isDir = !v.isSequential() && v.info().isDir();
    return VornDirClass::newDirScriptObject(engine, QDir(isDir ? v.filePathOf() : v.absolutePathText()));
}

// Qt returns an empty text for a file that does not exist, and that passes through unchanged; only
// an existing directory gains a closing slash.
QScriptValue canonicalFilePath(QScriptContext*, QScriptEngine*, QFileInfoJs& v)
{
    if (v.isSequential())
        return v.info().fileName();
    return v.info().isDir() ? withSlash(v.info().canonicalFilePath()) : v.info().canonicalFilePath();
}

// Qt names "." the directory of a file that does not exist.
QScriptValue canonicalPath(QScriptContext*, QScriptEngine*, QFileInfoJs& v)
{
    // An empty canonical file path is the sign of a missing file. The text then stays empty and
    // withSlash() turns it into "/", so a missing file answers "/" and not "./".
    const QString path = v.info().canonicalFilePath().isEmpty() ? QString() : v.info().canonicalPath();
    return v.isSequential() ? path + QLatin1Char('/') : withSlash(path);
}

// Wraps an expression over v in a lambda without captures, which is what lets it convert to the
// plain function pointer in Member. The declared return type converts a bool, number or string
// result to a script value.
#define VORN_QUERY(expression) [](QScriptContext*, QScriptEngine*, QFileInfoJs& v) -> QScriptValue { return expression; }
// As above for dates, with a refresh first so that the expression does not see a cached time.
#define VORN_DATED(expression)                                                                                \
    [](QScriptContext*, QScriptEngine* engine, QFileInfoJs& v) -> QScriptValue {                              \
        v.refresh();                                                                                   \
        return engine->newDate(expression);                                                                   \
    }

// The subject column decides what arguments mean. Rows marked Own never have them read as a file
// by call(), so changeDir, fileName and remove can interpret them themselves. object and toJSON
// share one answer and differ only in that column.
const Member kMembers[] = {
    {"toString", Kind::Hidden, Subject::Own, toText},
    {"toVariant", Kind::Hidden, Subject::Own,
     [](QScriptContext*, QScriptEngine* engine, QFileInfoJs& v) { return engine->newVariant(QVariant::fromValue(v)); }},
    {"filePath", Kind::Getter, Subject::Own, VORN_QUERY(ownFilePath(v))},
    {"path", Kind::Getter, Subject::Own, VORN_QUERY(ownPath(v))},
    {"currentPath", Kind::Accessor, Subject::Own, changeDir},
    {"fileName", Kind::Accessor, Subject::Own, fileName},
    {"makeRelative", Kind::Method, Subject::Own, makeRelative},
    {"makeRelativeBin", Kind::Method, Subject::Own,
     [](QScriptContext*, QScriptEngine* engine, QFileInfoJs& v) {
         return relativeTo(engine, v, QDir(QCoreApplication::applicationDirPath()));
     }},
    {"makeRelativeApp", Kind::Method, Subject::Own,
     [](QScriptContext*, QScriptEngine* engine, QFileInfoJs& v) {
         return relativeTo(engine, v, QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../")));
     }},
    {"makeRelativeRoot", Kind::Method, Subject::Own,
     [](QScriptContext*, QScriptEngine* engine, QFileInfoJs& v) { return relativeTo(engine, v, QDir::root()); }},
    {"changeDir", Kind::Method, Subject::Own, changeDir},
    {"absolutePath", Kind::Getter, Subject::Own, VORN_QUERY(v.absolutePathText())},
    {"absoluteFilePath", Kind::Getter, Subject::Own,
     VORN_QUERY(v.isSequential() ? v.info().fileName() : v.filePathOf())},
    {"exists", Kind::Method, Subject::Named, VORN_QUERY(v.info().exists())},
    {"canonicalFilePath", Kind::Method, Subject::Named, canonicalFilePath},
    {"baseName", Kind::Method, Subject::Named, VORN_QUERY(v.info().baseName())},
    {"completeBaseName", Kind::Method, Subject::Named, VORN_QUERY(v.info().completeBaseName())},
    {"suffix", Kind::Method, Subject::Named, VORN_QUERY(v.info().suffix())},
    {"bundleName", Kind::Method, Subject::Named, VORN_QUERY(v.info().bundleName())},
    {"completeSuffix", Kind::Method, Subject::Named, VORN_QUERY(v.info().completeSuffix())},
    {"canonicalPath", Kind::Method, Subject::Named, canonicalPath},
    {"isReadable", Kind::Method, Subject::Named, VORN_QUERY(v.info().isReadable())},
    {"isWritable", Kind::Method, Subject::Named, VORN_QUERY(v.info().isWritable())},
    {"isExecutable", Kind::Method, Subject::Named, VORN_QUERY(v.info().isExecutable())},
    {"isHidden", Kind::Method, Subject::Named, VORN_QUERY(v.info().isHidden())},
    {"isFile", Kind::Method, Subject::Named, VORN_QUERY(!v.isSequential() && v.info().isFile())},
    {"isDir", Kind::Method, Subject::Named, VORN_QUERY(!v.isSequential() && v.info().isDir())},
    {"isSymLink", Kind::Method, Subject::Named, VORN_QUERY(v.info().isSymLink())},
    {"isRoot", Kind::Method, Subject::Named, VORN_QUERY(!v.isSequential() && v.info().isRoot())},
    {"isBundle", Kind::Method, Subject::Named, VORN_QUERY(v.info().isBundle())},
    {"readLink", Kind::Method, Subject::Named, VORN_QUERY(v.info().symLinkTarget())},
    {"owner", Kind::Method, Subject::Named, VORN_QUERY(v.info().owner())},
    {"ownerId", Kind::Method, Subject::Named, VORN_QUERY(v.info().ownerId())},
    {"group", Kind::Method, Subject::Named, VORN_QUERY(v.info().group())},
    {"groupId", Kind::Method, Subject::Named, VORN_QUERY(v.info().groupId())},
    {"permissions", Kind::Method, Subject::Named, VORN_QUERY(int(v.info().permissions()))},
    {"size", Kind::Method, Subject::Named,
     [](QScriptContext*, QScriptEngine*, QFileInfoJs& v) -> QScriptValue {
         // QFileInfo caches the size, so a file that is still growing would otherwise keep showing
         // its earlier length.
         v.refresh();
         return double(v.info().size());
     }},
    {"created", Kind::Method, Subject::Named,
     [](QScriptContext*, QScriptEngine* engine, QFileInfoJs& v) { return engine->newDate(v.info().birthTime()); }},
    {"lastModified", Kind::Method, Subject::Named, VORN_DATED(v.info().lastModified())},
    {"lastRead", Kind::Method, Subject::Named, VORN_DATED(v.info().lastRead())},
    {"remove", Kind::Method, Subject::Own,
     [](QScriptContext* context, QScriptEngine* engine, QFileInfoJs&) { return FuncWrapper::remove(context, engine); }},
    {"getDir", Kind::Method, Subject::Named, getDir},
    {"type", Kind::Method, Subject::Named, VORN_QUERY(typeLetter(v))},
    {"object", Kind::Method, Subject::Named, record},
    {"toJSON", Kind::Method, Subject::Found, record},
    {"valueOf", Kind::Method, Subject::Own,
     [](QScriptContext* context, QScriptEngine*, QFileInfoJs&) { return context->thisObject().data(); }},
};

// Used for Method and Hidden rows only; accessors get their attributes from the descriptor in
// attach().
QScriptValue::PropertyFlags flagsOf(Kind kind)
{
    const QScriptValue::PropertyFlags fixed = QScriptValue::Undeletable | QScriptValue::ReadOnly;
    return kind == Kind::Hidden ? fixed | QScriptValue::SkipInEnumeration : fixed;
}

QScriptValue call(QScriptContext* context, QScriptEngine* engine)
{
    // The callee's data is the index put there by functions(), and it is used unchecked, so this
    // native must not be installed on a function made elsewhere.
    const Member& member = kMembers[context->callee().data().toInt32()];
    // attach() registers the same function as getter and setter. An argument on a Getter therefore
    // means an assignment, which is dropped here.
    if (member.kind == Kind::Getter && context->argumentCount() > 0)
        return QScriptValue();
    QFileInfoJs value;
    bool fromArguments = false;
    if (member.subject != Subject::Own && context->argumentCount() > 0) {
        bool named = false;
        // fromScriptArgs() succeeds for a file that is found, and named reports that the arguments
        // at least name one. So exists("/no/such") answers false for that path instead of falling
        // back to the object, whereas toJSON("key") falls back and records the object itself.
        fromArguments = QFileInfoWrapper::fromScriptArgs(context, engine, value, 0, 0, &named)
            || (member.subject == Subject::Named && named);
    }
    // The fallback for Own rows, for calls without arguments and for arguments that did not
    // qualify.
    if (!fromArguments)
        QFileInfoWrapper::fromScriptValue(context->thisObject(), value);
    return member.answer(context, engine, value);
}

} // namespace

QScriptValue VornFileInfoMembers::functions(QScriptEngine* engine)
{
    const int count = int(sizeof(kMembers) / sizeof(kMembers[0]));
    QScriptValue list = engine->newArray(uint(count));
    for (int i = 0; i < count; ++i) {
        QScriptValue function = engine->newFunction(call);
        // This index is how call() finds its row again, since all the functions share one native.
        function.setData(i);
        function.setProperty(QStringLiteral("name"), QLatin1String(kMembers[i].name), FuncWrapper::s_hiddenConst);
        list.setProperty(quint32(i), function);
    }
    return list;
}

// The engine drops the attributes of accessors set from C++, so they are
// defined the way a script would; a getter's setter changes nothing.
void VornFileInfoMembers::attach(QScriptValue& object, const QScriptValue& functions)
{
    // The engine comes from the object, so the object must already belong to one.
    QScriptEngine* engine = object.engine();
    QScriptValue define =
        engine->globalObject().property(QStringLiteral("Object")).property(QStringLiteral("defineProperty"));
    const int count = int(sizeof(kMembers) / sizeof(kMembers[0]));
    for (int i = 0; i < count; ++i) {
        // The array has to be the one functions() built, because entry i is taken to be the
        // function of row i.
        const QScriptValue function = functions.property(quint32(i));
        const QString name = QLatin1String(kMembers[i].name);
        if (kMembers[i].kind != Kind::Getter && kMembers[i].kind != Kind::Accessor) {
            object.setProperty(name, function, flagsOf(kMembers[i].kind));
            continue;
        }
        QScriptValue descriptor = engine->newObject();
        // One function fills both roles: the engine calls a getter without arguments and a setter
        // with one, and call() and the answers go by that count.
        descriptor.setProperty(QStringLiteral("get"), function);
        descriptor.setProperty(QStringLiteral("set"), function);
        descriptor.setProperty(QStringLiteral("enumerable"), false);
        descriptor.setProperty(QStringLiteral("configurable"), false);
        define.call(QScriptValue(), QScriptValueList{object, name, descriptor});
    }
}
