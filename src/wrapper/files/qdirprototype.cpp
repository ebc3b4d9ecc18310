/*
 * Answers script calls on a directory object by fetching the QDir behind the script's this-object
 * through thisDir(), which makes it absolute and falls back on m_ownDir. Arguments are first
 * sorted into a Form by formOf(), and each method then decides what that form means to it.
 * setFilter() and setSorting() build a new script object through withDir() and leave the old one
 * alone. Watching goes through the one m_watch of this prototype, so its lists and interval are
 * shared by the directory objects that use the prototype; ensureWatcher() has to run before paths
 * are added or removed.
 */
#include "qdirprototype.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QScriptContext>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "qfileinfojs.h"
#include "vorndirclass.h"
#include "vorndirflags.h"
#include "vorndirwatch.h"
#include "vornlog.h"
#include "vornvaluenesting.h"

namespace {

// A path whose second character is ":" starts with a drive letter and has no relative form, so it
// is returned unchanged. Otherwise "b/c" becomes "./b/c" and "../b/c" becomes "./../b/c".
QString relativeText(const QString& relative)
{
    if (relative.size() > 1 && relative.at(1) == QLatin1Char(':'))
        return relative;
    return QStringLiteral("./") + relative;
}

} // namespace

QDirPrototype::QDirPrototype(QObject* parent, int dirType)
    : QObject(parent)
    , m_ownDir(QString())
    , m_dirType(dirType)
    , m_watch(new VornDirWatch(this))
{
    setObjectName(QStringLiteral("QDirPrototype"));
    // Signal is joined to signal, so a script that connects to `changed` on the prototype gets the
    // watcher's reports.
    connect(m_watch, &VornDirWatch::changed, this, &QDirPrototype::changed);
}

bool QDirPrototype::isQDir() const
{
    // Asks dirOf() directly, because thisDir() would log a lost object where the script is merely
    // testing for one.
    return VornDirClass::dirOf(thisObject()) != nullptr;
}

int QDirPrototype::watcherInterval() const
{
    return m_watch->interval();
}

void QDirPrototype::setWatcherInterval(int milliseconds)
{
    m_watch->setInterval(milliseconds);
}

QDir* QDirPrototype::thisDir()
{
    QDir* dir = VornDirClass::dirOf(thisObject());
    if (!dir) {
        int line = 0;
        const QStringList where = FuncWrapper::infoDebugJs(context(), engine(), line);
        const QString location =
            QStringLiteral("%1:%2 %3()").arg(where.value(0)).arg(line).arg(line == 0 ? where.value(0) : where.value(1));
        VLOG_FROM(this, __FILE__, "thisDir",
                  location + QStringLiteral(": ") + tr("потерян объект %1").arg(QStringLiteral("'this': "))
                      + tr("Допускаете ошибки в JS. Используйте оператор %1").arg(QStringLiteral("new QDir()")),
                  LogFailure);
        dir = &m_ownDir;
    }
    // This changes the QDir in place, so the callers can rely on an absolute path without
    // converting it again.
    dir->makeAbsolute();
    return dir;
}

QFileInfo QDirPrototype::dirInfo()
{
    // A new QFileInfo has no cached metadata, and exists() is its first query because Qt can
    // answer it wrongly for a vanished path once another query has come before.
    QFileInfo info(thisDir()->absolutePath());
    info.exists();
    return info;
}

QScriptValue QDirPrototype::valueOf()
{
    // Hands out the raw data without thisDir(), so an object that holds no QDir is not logged
    // here.
    return thisObject().data();
}

QString QDirPrototype::toString()
{
    return QStringLiteral("QDir('%1')").arg(thisDir()->absolutePath());
}

QScriptValue QDirPrototype::created()
{
    return engine()->newDate(dirInfo().birthTime());
}

QScriptValue QDirPrototype::lastModified()
{
    return engine()->newDate(dirInfo().lastModified());
}

QScriptValue QDirPrototype::lastRead()
{
    return engine()->newDate(dirInfo().lastRead());
}

bool QDirPrototype::isReadable()
{
    return dirInfo().isReadable();
}

bool QDirPrototype::isWritable()
{
    return dirInfo().isWritable();
}

bool QDirPrototype::isExecutable()
{
    return dirInfo().isExecutable();
}

bool QDirPrototype::isHidden()
{
    return dirInfo().isHidden();
}

QString QDirPrototype::path()
{
    return thisDir()->absolutePath();
}

QString QDirPrototype::name()
{
    // baseName() stops at the first dot, so the folder "my.dir" is named "my". The root "/" has an
    // empty name.
    return dirInfo().baseName();
}

QDirPrototype::Form QDirPrototype::formOf(const QScriptValue& argument, QVariant& variant) const
{
    // Script objects that wrap a file or folder keep the value in data(), so that is looked at
    // first; plain texts and lists have none and are converted directly. The variant is filled
    // even when the result is Form::Other.
    const QScriptValue data = argument.data();
    variant = data.isValid() ? data.toVariant() : VornValueNesting::shallowVariant(argument);
    const int type = variant.userType();
    if (type == QMetaType::QString)
        return Form::Text;
    if (type == QMetaType::QStringList)
        return Form::TextList;
    if (type == qMetaTypeId<QFileInfoJs>())
        return Form::FileInfo;
    return type == m_dirType ? Form::Dir : Form::Other;
}

bool QDirPrototype::exists()
{
    QDir* dir = thisDir();
    // context() is null when the call does not come from a script. Without arguments the question
    // is about the directory itself.
    if (!context() || context()->argumentCount() == 0)
        return dir->exists();
    // The first argument that names something missing ends the loop with false. Names are taken
    // inside this directory, while absolute ones stand as they are: exists('a.txt', 'zz') is false
    // when only a.txt is there.
    for (int i = 0; i < context()->argumentCount(); ++i) {
        QVariant variant;
        switch (formOf(context()->argument(i), variant)) {
        case Form::Text:
            if (!QFileInfo::exists(dir->absoluteFilePath(variant.toString())))
                return false;
            break;
        case Form::TextList:
            for (const QString& name : variant.toStringList()) {
                if (!QFileInfo::exists(dir->absoluteFilePath(name)))
                    return false;
            }
            break;
        case Form::FileInfo:
            if (!variant.value<QFileInfoJs>().info().exists())
                return false;
            break;
        case Form::Dir:
            if (!variant.value<QDir>().exists())
                return false;
            break;
        case Form::Other:
            // Values that name nothing are passed over, so they do not turn the answer to false.
            break;
        }
    }
    return true;
}

bool QDirPrototype::isRelative()
{
    // thisDir() has already made the path absolute, so even a directory built from 'rel' gives
    // false here.
    return thisDir()->isRelative();
}

bool QDirPrototype::isAbsolute()
{
    return !isRelative();
}

// The process's working directory stays as it is: every relative path of
// the host resolves against it.
bool QDirPrototype::makeAbsolute()
{
    return thisDir()->makeAbsolute();
}

QScriptValue QDirPrototype::relativePath(QScriptValue file)
{
    // The argument count tells an omitted argument from one that was passed. Scripts get the
    // boolean false, not an empty text, when there is no path to give.
    if (!context() || context()->argumentCount() == 0)
        return false;
    QVariant variant;
    const Form form = formOf(file, variant);
    if (form == Form::Text)
        return relativeText(thisDir()->relativeFilePath(variant.toString()));
    if (form == Form::FileInfo)
        return relativeText(thisDir()->relativeFilePath(variant.value<QFileInfoJs>().filePathOf()));
    if (form == Form::Dir)
        return relativeText(thisDir()->relativeFilePath(variant.value<QDir>().absolutePath()));
    return false;
}

QScriptValue QDirPrototype::absoluteFilePath(QScriptValue file)
{
    if (!context() || context()->argumentCount() == 0)
        return false;
    QVariant variant;
    switch (formOf(file, variant)) {
    case Form::Text:
        // QFileInfo ignores the directory when the text is absolute: '/x/y' comes back as it is,
        // while 'a.txt' is put inside this directory.
        return QFileInfo(*thisDir(), variant.toString()).absoluteFilePath();
    case Form::FileInfo:
        // A folder given as a QFileInfo comes back with a trailing "/", as filePathOf() writes it;
        // a QDir in the next case comes back without one, unless it is the root.
        return variant.value<QFileInfoJs>().filePathOf();
    case Form::Dir:
        return variant.value<QDir>().absolutePath();
    default:
        return false;
    }
}

QString QDirPrototype::filter()
{
    return VornDirFlags::filterNames(int(thisDir()->filter()));
}

QScriptValue QDirPrototype::withDir(const QDir& dir)
{
    // The new object takes the script class of the this-object and a QDir of its own, so the
    // script has to use the returned object to see the new setting.
    return engine()->newObject(thisObject().scriptClass(), engine()->newVariant(QVariant::fromValue(dir)));
}

QScriptValue QDirPrototype::setFilter(QString filter)
{
    const QDir* dir = thisDir();
    // QDir takes its name filters as a single text and splits it at ";", hence the join. Path,
    // name filters and sorting are carried over so that only the filter differs.
    return withDir(QDir(dir->absolutePath(), dir->nameFilters().join(QLatin1Char(';')), dir->sorting(),
                        QDir::Filters(VornDirFlags::parseFilter(filter))));
}

QString QDirPrototype::sorting()
{
    return VornDirFlags::sortNames(int(thisDir()->sorting()));
}

QScriptValue QDirPrototype::setSorting(QString sort)
{
    const QDir* dir = thisDir();
    return withDir(QDir(dir->absolutePath(), dir->nameFilters().join(QLatin1Char(';')),
                        QDir::SortFlags(VornDirFlags::parseSort(sort)), dir->filter()));
}

bool QDirPrototype::watcher()
{
    // exists() is asked first, so a script can put this question before a watcher has been set up.
    return m_watch->exists() && m_watch->watchesDirectory(thisDir()->absolutePath());
}

void QDirPrototype::ensureWatcher()
{
    // SLOT() passes the slots as text. If fChanged(QString) or dChanged(QString) is renamed, the
    // text has to follow, since the compiler does not compare them.
    m_watch->ensure(this, SLOT(fChanged(QString)), SLOT(dChanged(QString)));
}

void QDirPrototype::watcherEnable()
{
    ensureWatcher();
    const QDir* dir = thisDir();
    m_watch->addDirectory(*dir, dir->absolutePath());
}

void QDirPrototype::watcherDisable()
{
    ensureWatcher();
    const QDir* dir = thisDir();
    m_watch->removeDirectory(*dir, dir->absolutePath());
}

void QDirPrototype::watchText(const QString& text, bool add)
{
    const QFileInfo info(*thisDir(), text);
    // Adding needs a path that exists. Removing does not, so that a path can still be dropped
    // after it has gone from the disk; isDir() is false for it then, and it is removed as a file.
    if (add && !info.exists())
        return;
    if (info.isDir()) {
        const QString path = info.absoluteFilePath();
        if (add)
            m_watch->addDirectory(QDir(path), path);
        else
            m_watch->removeDirectory(QDir(path), path);
    } else if (add) {
        m_watch->addFile(info.absoluteFilePath());
    } else {
        m_watch->removeFile(info.absoluteFilePath());
    }
}

void QDirPrototype::watchArgument(const QScriptValue& argument, bool add)
{
    QVariant variant;
    switch (formOf(argument, variant)) {
    case Form::Text:
        watchText(variant.toString(), add);
        break;
    case Form::TextList:
        for (const QString& text : variant.toStringList())
            watchText(text, add);
        break;
    case Form::FileInfo: {
        const QFileInfoJs info = variant.value<QFileInfoJs>();
        if (add && !info.info().exists())
            break;
        const QString path = info.filePathOf();
        // Devices, and whatever is no folder, are handled as files; the rest goes to the directory
        // calls. The path of a folder ends in "/" here, unlike the one watchText() passes on.
        const bool isFile = info.isSequential() || !info.info().isDir() || info.info().isFile();
        if (isFile)
            add ? m_watch->addFile(path) : m_watch->removeFile(path);
        else
            add ? m_watch->addDirectory(QDir(path), path) : m_watch->removeDirectory(QDir(path), path);
        break;
    }
    case Form::Dir: {
        const QDir dir = variant.value<QDir>();
        if (add && !dir.exists())
            break;
        add ? m_watch->addDirectory(dir, dir.absolutePath()) : m_watch->removeDirectory(dir, dir.absolutePath());
        break;
    }
    case Form::Other:
        break;
    }
}

void QDirPrototype::watchArguments(bool add)
{
    // A call without arguments returns before ensureWatcher() and leaves the watcher as it was.
    if (!context() || context()->argumentCount() == 0)
        return;
    ensureWatcher();
    for (int i = 0; i < context()->argumentCount(); ++i)
        watchArgument(context()->argument(i), add);
}

void QDirPrototype::watcherAddPath()
{
    watchArguments(true);
}

void QDirPrototype::watcherRemPath()
{
    watchArguments(false);
}

QStringList QDirPrototype::watcherFiles()
{
    return m_watch->files();
}

QStringList QDirPrototype::watcherDirectories()
{
    return m_watch->directories();
}

void QDirPrototype::fChanged(QString path)
{
    // sender() is null on a direct call, so only a notification signalled by a QFileSystemWatcher
    // is passed on. The second argument tells notified() whether the path is a directory.
    if (qobject_cast<QFileSystemWatcher*>(sender()))
        m_watch->notified(path, false);
}

void QDirPrototype::dChanged(QString path)
{
    if (qobject_cast<QFileSystemWatcher*>(sender()))
        m_watch->notified(path, true);
}
