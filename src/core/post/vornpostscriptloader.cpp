/*
 * Finds, reads and evaluates a post's script files and tracks the directory of the running script,
 * so that scripts can name their neighbours. A relative name is tried in the default directory,
 * then in the current script's, before the host deals with what is left. evalScript joins the
 * steps: loadScript reads the text, pushLoadedScript makes the file current, evalString runs it
 * and popLoadedScript brings back the outer file. The stack of running files lives in the engine's
 * scriptEngine object, the current and saved directories in members.
 */
#include "vornpostscriptloader.h"

#include <QDir>
#include <QFileInfo>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornpostcontext.h"
#include "vornposthost.h"
#include "vornpostscripthooks.h"
#include "vornsourcepositions.h"
#include "vornvaluenesting.h"
#include "vornxmlextendableobject.h"

namespace {

// Search and evaluation details are logged only at the most verbose levels.
constexpr int kDetailLevel = 6;

QScriptValue throwIn(QScriptEngine* engine, const QString& text, QScriptContext::Error kind)
{
    return FuncWrapper::throwScript(engine->currentContext(), text, kind);
}

QString withoutLeadingSlashes(QString name)
{
    // A name that starts with a slash is absolute to QFileInfo, which would then ignore the
    // directory it is combined with; "//a.js" becomes "a.js".
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

QFileInfo findIn(const QString& name, const QStringList& dirs)
{
    // The first directory that has the name wins. A default QFileInfo does not exist, which tells
    // the caller that nothing was found.
    for (const QString& dir : dirs) {
        const QFileInfo info(QDir(dir), name);
        if (info.exists())
            return info;
    }
    return QFileInfo();
}

void reportFound(const QFileInfo& info, bool* ok, QDateTime* dt)
{
    // The time is given only along with ok, so a caller that wants dt must pass both.
    if (!ok)
        return;
    *ok = true;
    if (dt)
        *dt = info.lastModified();
}

QScriptValue scriptEngineObject(QScriptEngine* engine)
{
    return engine->globalObject().property(QStringLiteral("scriptEngine"));
}

void setLoadedRecords(QScriptEngine* engine, const QVariantMap& current, const QVariantList& records)
{
    // Both properties are written together, so that "file" stays equal to the last entry of
    // "files", or an empty map when none is running.
    QScriptValue object = scriptEngineObject(engine);
    object.setProperty(QStringLiteral("file"), engine->toScriptValue(current), FuncWrapper::s_hiddenConst);
    object.setProperty(QStringLiteral("files"), engine->toScriptValue(records), FuncWrapper::s_hiddenConst);
}

} // namespace

VornPostScriptLoader::VornPostScriptLoader(const VornPostContext& context, VornPostScriptHooks& hooks,
                                           const QString& startDir)
    : m_context(context)
    , m_hooks(hooks)
    , m_currentScriptDir(startDir)
    , m_savedScriptDir(startDir)
{
}

// "/<post name>/x" names x of this post; "xp1y.js" is a file of its own.
QString VornPostScriptLoader::withoutPostName(const QString& sname) const
{
    // For a post "p1" the name "/p1/x.js" loses its first three characters and then the slash,
    // leaving "x.js"; "/p1y.js" lacks the second slash and loses only the first.
    QString name = sname;
    const QString postName = m_context.object.objectName();
    if (!postName.isEmpty() && name.startsWith(QLatin1Char('/') + postName + QLatin1Char('/')))
        name.remove(0, postName.size() + 1);
    return withoutLeadingSlashes(name);
}

QString VornPostScriptLoader::findSpecialFileName(const QString& sname, bool* ok, QDateTime* dt) const
{
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("найти файл %1").arg(sname), kDetailLevel);
    VornPostHost* host = m_context.host();
    if (!host)
        return QString();
    // A name with '@' that the host does not know falls through to the directory search.
    if (sname.contains(QLatin1Char('@')) && host->specialFileNameExist(sname))
        return host->parseSpecialFileName(sname, ok, dt);

    // The default directory comes first, so a file there hides one of the same name beside the
    // running script.
    QStringList dirs{m_context.defDirs};
    if (!m_currentScriptDir.isEmpty())
        dirs << m_currentScriptDir;
    const QFileInfo info = findIn(withoutPostName(sname), dirs);
    if (info.exists()) {
        reportFound(info, ok, dt);
        return info.absoluteFilePath();
    }
    // The host gets the name as the caller wrote it, with the post's name still in it.
    return host->findSpecialFileName(sname, ok, dt);
}

bool VornPostScriptLoader::existScript(const QString& sname, bool* ok, QDateTime* dt) const
{
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("проверить наличие скрипта %1").arg(sname), kDetailLevel);
    VornPostHost* host = m_context.host();
    if (!host)
        return false;
    if (sname.contains(QLatin1Char('@')) && !sname.endsWith(QLatin1Char('/')))
        return host->specialFileNameExist(sname, ok, dt);

    const QString defaultDir = m_context.defDirs;
    // With no script directory the process's current directory is searched, where
    // findSpecialFileName searches the default one alone.
    const QString scriptDir = m_currentScriptDir.isEmpty() ? QDir::currentPath() : m_currentScriptDir;
    const QFileInfo info = findIn(sname, {defaultDir, scriptDir});
    if (info.exists()) {
        reportFound(info, ok, dt);
        return true;
    }
    // The search above took a name with a leading slash as absolute; here "/a.js" gets its turn
    // below the default directory. The host is asked about that path first, and about the plain
    // name only if that fails.
    const QString inDefault = defaultDir + QLatin1Char('/') + withoutLeadingSlashes(sname);
    return host->specialFileNameExist(inDefault, ok, dt) || host->specialFileNameExist(sname, ok, dt);
}

QString VornPostScriptLoader::loadScript(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName) const
{
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("прочесть скрипт %1").arg(sname), kDetailLevel);
    if (sname.isEmpty()) {
        // Without an engine there is nowhere to throw, so the caller gets just the empty text.
        if (QScriptEngine* engine = m_context.engine.data())
            throwIn(engine, tr("не найден файл %1").arg(QStringLiteral("\"\"")), QScriptContext::ReferenceError);
        return QString();
    }
    VornPostHost* host = m_context.host();
    if (!host)
        return QString();
    if (sname.contains(QLatin1Char('@')))
        return host->readSpecialFileName(sname, ok, dt, realFileName);

    const QString defaultDir = m_context.defDirs;
    // An absolute name is not looked up in any directory: the second try, below, combines it with
    // the script's directory but yields the same path.
    QFileInfo info = sname.startsWith(QLatin1Char('/')) ? QFileInfo(sname) : QFileInfo(QDir(defaultDir), sname);
    if (!info.exists() && !m_currentScriptDir.isEmpty())
        info = QFileInfo(QDir(m_currentScriptDir), sname);
    // A name found nowhere goes to the host unchanged, and the host's answer decides whether the
    // read succeeded.
    const QString path = info.exists() ? info.absoluteFilePath() : sname;
    return host->readSpecialFileName(path, ok, dt, realFileName);
}

QScriptValue VornPostScriptLoader::evalScript(const QScriptValue& varSname, bool* ok, QDateTime* dt)
{
    QScriptEngine* engine = m_context.engineOf(varSname);
    if (!engine)
        return QScriptValue(false);
    if (!varSname.isString())
        return throwIn(engine, QStringLiteral("evalScript(sname): ") + tr("ожидается строка"), QScriptContext::SyntaxError);
    const QString sname = varSname.toString();
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("выполнить скрипт %1").arg(sname), kDetailLevel);
    bool localOk = false;
    // One flag serves two steps: loadScript sets it when the file is read, then evalString
    // overwrites it. After a run, the caller's ok therefore means that the script ended without an
    // uncaught exception.
    bool& found = ok ? *ok : localOk;
    found = false;
    QString realFileName;
    const QString text = loadScript(sname, &found, dt, &realFileName);
    if (!found)
        return throwIn(engine, tr("не найден файл %1").arg(sname), QScriptContext::ReferenceError);
    if (text.trimmed().isEmpty())
        return throwIn(engine, tr("скрипт %1 пустой").arg(sname), QScriptContext::ReferenceError);

    const QString fileName = m_context.object.getRelPath(realFileName);
    QVariantList records = pushLoadedScript(engine, realFileName);
    const QScriptValue result = evalString(engine->toScriptValue(QVariant(text)), fileName, &found);
    // Without a real file name nothing was pushed, and popping would write an empty stack over the
    // records of the outer scripts. A script that failed is popped too, since evalString returns
    // normally in that case.
    if (!realFileName.isEmpty())
        popLoadedScript(engine, records);
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
              tr("выполнен скрипт %1: %2").arg(sname, found ? tr("успеx") : tr("с ошибкой")), kDetailLevel);
    return result;
}

QScriptValue VornPostScriptLoader::evalString(const QScriptValue& varProgram, const QString& sname, bool* ok)
{
    // Cleared first, so that each early return and an uncaught exception leave it false.
    if (ok)
        *ok = false;
    QScriptEngine* engine = m_context.engineOf(varProgram);
    if (!engine)
        return QScriptValue(false);
    // A program may be a script string or a wrapped variant that holds one; anything else throws.
    const QVariant variant = VornValueNesting::shallowVariant(varProgram);
    if (!varProgram.isString() && variant.type() != QVariant::String)
        return throwIn(engine, QStringLiteral("evalString(program): ") + tr("ожидается строка"), QScriptContext::SyntaxError);
    // A program without a name is not evaluated: the result is an invalid value and ok stays
    // false.
    if (sname.isEmpty())
        return QScriptValue();
    const QString program = varProgram.isString() ? varProgram.toString() : variant.toString();
    // Only the post's own engine can ask for the debugger; in any other engine the same first line
    // has no effect.
    if (engine == m_context.engine.data() && program.section(QLatin1Char('\n'), 0, 0).startsWith(QLatin1String("debug")))
        m_hooks.debuggerRequested();
    const QScriptValue result = engine->evaluate(VornSourcePositions::expand(program, sname, 1), sname, 1);
    if (engine->hasUncaughtException())
        return m_hooks.reportUncaught(sname, result);
    if (ok)
        *ok = true;
    return result;
}

QVariantList VornPostScriptLoader::pushLoadedScript(QScriptEngine* engine, const QString& fullPath)
{
    const int slash = fullPath.lastIndexOf(QLatin1Char('/'));
    // A path without a slash has no directory to make current, so nothing is recorded.
    if (!engine || slash < 0)
        return QVariantList();
    QVariantList records = scriptEngineObject(engine).property(QStringLiteral("files")).toVariant().toList();
    const QString dir = fullPath.left(slash);
    const QString name = fullPath.mid(slash + 1);
    // Only the outermost script saves the directory; inner ones find their
    // outer script's directory in its record.
    if (records.isEmpty())
        m_savedScriptDir = m_currentScriptDir;
    // If /s/a.js runs /s/lib/b.js, the current directory goes from the start directory to /s and
    // then /s/lib; popping b.js takes /s from the record of a.js, and popping a.js restores the
    // saved one.
    m_currentScriptDir = dir;
    // With /s as the default directory, /s/lib/b.js is recorded as "lib/b.js" and /s/a.js as
    // "./a.js".
    QString relativeDir = QDir(m_context.defDirs).relativeFilePath(dir);
    if (relativeDir.isEmpty())
        relativeDir = QStringLiteral(".");
    const QString relative = relativeDir + QLatin1Char('/') + name;
    const QVariantMap record{{QStringLiteral("dir"), dir},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("relative"), relative}};
    records << record;
    setLoadedRecords(engine, record, records);
    // Unlike "files", which shrinks as scripts end, "loaded" keeps its entry after the pop, from
    // full path to relative path.
    scriptEngineObject(engine).property(QStringLiteral("loaded"))
        .setProperty(dir + QLatin1Char('/') + name, relative, QScriptValue::KeepExistingFlags);
    return records;
}

void VornPostScriptLoader::popLoadedScript(QScriptEngine* engine, QVariantList& list)
{
    // Works on the list its own push returned, not on the engine's copy, so writing it back
    // restores the stack whatever inner scripts did to it.
    if (!list.isEmpty())
        list.removeLast();
    const QVariantMap current = list.isEmpty() ? QVariantMap() : list.last().toMap();
    if (engine)
        setLoadedRecords(engine, current, list);
    m_currentScriptDir = list.isEmpty() ? m_savedScriptDir : current.value(QStringLiteral("dir")).toString();
}
