/*
 * Wraps one QFileSystemWatcher, made on demand, and holds its notifications back until a path has
 * calmed down. ensure() must run before paths are added, because addDirectory() and addFile() use
 * the watcher without testing for it. notified() opens or extends the record of a path;
 * timerEvent() closes it and emits changed(). Both hashes share each record, so it enters and
 * leaves them together.
 */
#include "vorndirwatch.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimerEvent>

VornDirWatch::VornDirWatch(QObject* parent)
    : QObject(parent)
{
}

VornDirWatch::~VornDirWatch()
{
    for (auto it = m_byTimer.cbegin(); it != m_byTimer.cend(); ++it)
        killTimer(it.key());
}

void VornDirWatch::setInterval(int milliseconds)
{
    if (milliseconds >= kShortestInterval && milliseconds <= kLongestInterval)
        m_interval = milliseconds;
}

bool VornDirWatch::watchesDirectory(const QString& path) const
{
    return m_watcher && m_watcher->directories().contains(path);
}

QStringList VornDirWatch::files() const
{
    return m_watcher ? m_watcher->files() : QStringList();
}

QStringList VornDirWatch::directories() const
{
    return m_watcher ? m_watcher->directories() : QStringList();
}

void VornDirWatch::ensure(QObject* receiver, const char* fileSlot, const char* dirSlot)
{
    if (m_watcher)
        return;
    m_watcher = new QFileSystemWatcher(receiver);
    connect(m_watcher, SIGNAL(fileChanged(QString)), receiver, fileSlot);
    connect(m_watcher, SIGNAL(directoryChanged(QString)), receiver, dirSlot);
}

QStringList VornDirWatch::entriesOf(const QDir& dir)
{
    QStringList paths;
    const QDir::Filters filter = dir.filter() & ~QDir::Filters(QDir::Dirs);
    for (const QString& name : dir.entryList(dir.nameFilters(), filter, QDir::Unsorted))
        paths << dir.absoluteFilePath(name);
    return paths;
}

void VornDirWatch::addDirectory(const QDir& dir, const QString& path)
{
    if (watchesDirectory(path))
        return;
    m_watcher->addPath(path);
    const QStringList entries = entriesOf(dir);
    if (!entries.isEmpty())
        m_watcher->addPaths(entries);
}

void VornDirWatch::removeDirectory(const QDir& dir, const QString& path)
{
    // This also returns when no watcher exists yet, since watchesDirectory() is false then.
    if (!watchesDirectory(path))
        return;
    m_watcher->removePath(path);
    const QStringList entries = entriesOf(dir);
    if (!entries.isEmpty())
        m_watcher->removePaths(entries);
}

void VornDirWatch::addFile(const QString& path)
{
    if (!m_watcher->files().contains(path))
        m_watcher->addPath(path);
}

void VornDirWatch::removeFile(const QString& path)
{
    if (m_watcher->files().contains(path))
        m_watcher->removePath(path);
}

void VornDirWatch::notified(const QString& path, bool isDir)
{
    const auto pending = m_byPath.constFind(path);
    // A repeat only restarts the clock; the timer already running keeps ticking.
    if (pending != m_byPath.constEnd()) {
        (*pending)->quiet.restart();
        return;
    }
    auto change = std::make_shared<PendingChange>();
    // At the default 500 ms a file is checked every 250 ms and a directory every 500 ms. This
    // period stays fixed for the record, while the threshold in timerEvent() follows a later
    // setInterval().
    change->timerId = startTimer(isDir ? m_interval : m_interval / 2, Qt::CoarseTimer);
    change->isDir = isDir;
    change->path = path;
    change->quiet.start();
    m_byPath.insert(path, change);
    m_byTimer.insert(change->timerId, change);
}

void VornDirWatch::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    // This shared pointer keeps the record alive for the emit, after both hashes have dropped it.
    const std::shared_ptr<PendingChange> change = m_byTimer.value(id);
    if (!change || !m_watcher) {
        killTimer(id);
        return;
    }
    const bool exists = QFileInfo::exists(change->path);
    if (!exists)
        m_watcher->removePath(change->path);
    // The bool counts as 0 or 1: at 500 ms a file must be quiet for more than 500 ms, a directory
    // for more than 1000 ms. Until then the timer repeats.
    if (change->quiet.elapsed() <= qint64(change->isDir + 1) * m_interval)
        return;
    // The record goes before the signal, so a notification raised by a handler opens a new one.
    killTimer(id);
    m_byTimer.remove(id);
    m_byPath.remove(change->path);
    emit changed(change->path, !exists, change->isDir);
}
