/*
 * Finds, reads and runs scripts by name. evalScript is the main path: it loads the text, records
 * the script as running, evaluates it and takes the record off again. Names with '@' are mostly
 * left to the host, while others are sought in the default directory and then beside the running
 * script before the host is asked. That second place follows m_currentScriptDir, so a nested
 * script can name its neighbours without a path. The `ok` and `dt` pointers may be null.
 */
#include "vornpost.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornposthost.h"
#include "vorntrace.h"

namespace {

// Search and evaluation details are logged only at the most verbose levels.
bool verbose() { return logThreshold() > 5; }

QScriptEngine* engineOf(const QScriptValue& value, QScriptEngine* fallback)
{
    return value.engine() ? value.engine() : fallback;
}

QScriptValue throwIn(QScriptEngine* engine, const QString& text, QScriptContext::Error kind)
{
    return FuncWrapper::throwScript(engine->currentContext(), text, kind);
}

QString withoutLeadingSlashes(QString name)
{
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

// The first match wins, so the order of dirs is their priority. No match gives an empty QFileInfo,
// whose exists() is false.
QFileInfo findIn(const QString& name, const QStringList& dirs)
{
    for (const QString& dir : dirs) {
        const QFileInfo info(QDir(dir), name);
        if (info.exists())
            return info;
    }
    return QFileInfo();
}

// The time is written only for a caller that also passes ok.
void reportFound(const QFileInfo& info, bool* ok, QDateTime* dt)
{
    if (!ok)
        return;
    *ok = true;
    if (dt)
        *dt = info.lastModified();
}

} // namespace

QString VornPost::findSpecialFileName(QString sname, bool* ok, QDateTime* dt)
{
    if (verbose())
        VLOG(tr("найти файл %1").arg(sname), 5);
    if (!host())
        return QString();
    // A name with '@' that the host does not know goes on to the ordinary search below.
    if (sname.contains(QLatin1Char('@')) && host()->specialFileNameExist(sname))
        return host()->parseSpecialFileName(sname, ok, dt);

    // For a post named "acc", "/acc/cmd.js" first loses its 4 leading characters and then the
    // remaining slash, leaving "cmd.js". Without that, the leading slash would make the name
    // absolute and the directories below would be ignored.
    QString name = sname;
    if (!objectName().isEmpty() && name.indexOf(objectName()) == 1)
        name.remove(0, objectName().size() + 1);
    name = withoutLeadingSlashes(name);
    QStringList dirs{m_defDirsText};
    if (!m_currentScriptDir.isEmpty())
        dirs << m_currentScriptDir;
    const QFileInfo info = findIn(name, dirs);
    if (info.exists()) {
        reportFound(info, ok, dt);
        return info.absoluteFilePath();
    }
    // The host gets the name as the caller wrote it, not the shortened one.
    return host()->findSpecialFileName(sname, ok, dt);
}

bool VornPost::existScript(QString sname, bool* ok, QDateTime* dt)
{
    if (verbose())
        VLOG(tr("проверить наличие скрипта %1").arg(sname), 5);
    if (!host())
        return false;
    if (sname.contains(QLatin1Char('@')) && !sname.endsWith(QLatin1Char('/')))
        return host()->specialFileNameExist(sname, ok, dt);

    // When no script is running, the working directory takes the place of the script's directory;
    // findSpecialFileName has no such substitute.
    const QString scriptDir = m_currentScriptDir.isEmpty() ? QDir::currentPath() : m_currentScriptDir;
    const QFileInfo info = findIn(sname, {m_defDirsText, scriptDir});
    if (info.exists()) {
        reportFound(info, ok, dt);
        return true;
    }
    const QString inDefault = m_defDirsText + QLatin1Char('/') + withoutLeadingSlashes(sname);
    // The host is asked about the path under the default directory first, and about the plain name
    // only if that fails.
    return host()->specialFileNameExist(inDefault, ok, dt) || host()->specialFileNameExist(sname, ok, dt);
}

QString VornPost::loadScript(QString sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    if (verbose())
        VLOG(tr("прочесть скрипт %1").arg(sname), 5);
    // Throws rather than returning quietly, so a script that passes an empty name learns of it.
    if (sname.isEmpty()) {
        if (engine)
            throwIn(engine, tr("не найден файл %1").arg(QStringLiteral("\"\"")), QScriptContext::ReferenceError);
        return QString();
    }
    if (!host())
        return QString();
    if (sname.contains(QLatin1Char('@')))
        return host()->readSpecialFileName(sname, ok, dt, realFileName);

    // A leading slash means an absolute path here. Any other name is tried in the default
    // directory and then, if it is not there, in the running script's.
    QFileInfo info = sname.startsWith(QLatin1Char('/')) ? QFileInfo(sname) : QFileInfo(QDir(m_defDirsText), sname);
    if (!info.exists() && !m_currentScriptDir.isEmpty())
        info = QFileInfo(QDir(m_currentScriptDir), sname);
    // A name found in neither place is passed on unchanged, and the host decides through ok
    // whether it can be read.
    const QString path = info.exists() ? info.absoluteFilePath() : sname;
    return host()->readSpecialFileName(path, ok, dt, realFileName);
}

QScriptValue VornPost::evalScript(QScriptValue varSname, bool* ok, QDateTime* dt)
{
    QScriptEngine* eng = engineOf(varSname, engine);
    if (!eng)
        return QScriptValue(false);
    if (!varSname.isString())
        return throwIn(eng, QStringLiteral("evalScript(sname): ") + tr("ожидается строка"), QScriptContext::SyntaxError);
    const QString sname = varSname.toString();
    if (verbose())
        VLOG(tr("выполнить скрипт %1").arg(sname), 5);
    bool localOk = false;
    // One flag serves two steps: first it tells whether the file was read, then evalString
    // overwrites it with whether the program ran without an exception. The reference spares a null
    // check at each use.
    bool& found = ok ? *ok : localOk;
    found = false;
    QString realFileName;
    const QString text = loadScript(sname, &found, dt, &realFileName);
    if (!found)
        return throwIn(eng, tr("не найден файл %1").arg(sname), QScriptContext::ReferenceError);
    if (text.trimmed().isEmpty())
        return throwIn(eng, tr("скрипт %1 пустой").arg(sname), QScriptContext::ReferenceError);

    // The short name goes to the engine as the program's file name, so it is what backtraces and
    // error positions show.
    const QString fileName = getRelPath(realFileName);
    // Recorded before evaluation, so that scripts loaded from this one are sought in its
    // directory. A script exception does not skip the pop, since evaluate() returns normally even
    // then.
    QVariantList records = pushLoadedScript(eng, realFileName);
    // Converting the text through eng ties it to that engine, so evalString runs it there and not
    // in the post's own by default.
    const QScriptValue result = evalString(eng->toScriptValue(QVariant(text)), fileName, &found);
    if (!realFileName.isEmpty())
        popLoadedScript(eng, records);
    if (verbose()) {
        if (found)
            VLOG(tr("выполнен скрипт %1: %2").arg(sname, tr("успеx")), 1);
        else
            VLOG(tr("выполнен скрипт %1: %2").arg(sname, tr("с ошибкой")), -1);
    }
    return result;
}

QScriptValue VornPost::evalString(QScriptValue varProgram, QString sname, bool* ok)
{
    // Cleared first, so every early return below reports failure; it becomes true only after a run
    // without an exception.
    if (ok)
        *ok = false;
    QScriptEngine* eng = engineOf(varProgram, engine);
    if (!eng)
        return QScriptValue(false);
    const QVariant variant = varProgram.toVariant();
    // Both a script string and a variant holding a string are accepted; numbers and objects raise
    // an error.
    if (!varProgram.isString() && variant.type() != QVariant::String) {
        VORN_TRACE << variant.typeName();
        return throwIn(eng, QStringLiteral("evalString(program): ") + tr("ожидается строка"), QScriptContext::SyntaxError);
    }
    // Without a file name nothing is evaluated, and the caller gets an invalid value.
    if (sname.isEmpty())
        return QScriptValue();
    const QString program = varProgram.isString() ? varProgram.toString() : variant.toString();
    // A first line that begins with "debug", which includes "debugger;", turns the debugger on
    // before the run. Programs for another engine do not affect it.
    if (eng == engine.data() && program.section(QLatin1Char('\n'), 0, 0).startsWith(QLatin1String("debug")))
        debuger(true);
    const QScriptValue result = eng->evaluate(program, sname, 1);
    // Logs and clears the exception, then hands the same result back, so the next evaluation
    // starts without it.
    if (eng->hasUncaughtException())
        return hasUncaughtException(sname, result);
    if (ok)
        *ok = true;
    return result;
}

// Unlike evalString, leaves an exception in the engine for the caller to deal with and accepts an
// empty file name.
QScriptValue VornPost::eval(QString scr, QString fileName)
{
    if (!engine)
        return QScriptValue();
    return engine->evaluate(scr, fileName, 1);
}
