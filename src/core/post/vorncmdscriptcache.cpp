#include "vorncmdscriptcache.h"

#include <QFile>

#include "vornfilechangewatch.h"

#include <sys/stat.h>

void VornCmdScriptCache::locate(const QString& path)
{
    m_function = QScriptValue(false);
    if (path.isEmpty())
        return;
    m_watchId = 0;
    m_file = QFileInfo(path);
    m_located = !m_file.fileName().isEmpty();
    m_encodedPath = QFile::encodeName(m_file.absoluteFilePath());
}

// While the thread's watch saw nothing happen to the file, its time is the
// one seen last. The watch is set before the stat: a change after the stat
// is an event for the next check. A change made before a request was sent
// is in the watch's queue before the request is read, so a look after the
// read (answers waiting out a delay are read before the first of them
// runs) tells of it.
VornCmdScriptCache::Freshness VornCmdScriptCache::check(quint64 read, quint64 readSoFar)
{
    VornFileChangeWatch& watch = VornFileChangeWatch::forThisThread();
    const bool watched = m_watchId == watch.id();
    if (watched && read != 0 && read <= m_lookedAfter)
        return m_seen == m_modified ? Freshness::Unchanged : Freshness::Changed;
    m_lookedAfter = readSoFar;
    if (!watched || !watch.quietSince(m_watchMark)) {
        m_watchId = 0;
        const quint64 mark = watch.mark();
        const bool nowWatched = watch.watch(m_encodedPath);
        struct stat status;
        if (::stat(m_encodedPath.constData(), &status) != 0)
            return Freshness::Missing;
        m_seen = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        if (nowWatched) {
            m_watchId = watch.id();
            m_watchMark = mark;
        }
    }
    return m_seen == m_modified ? Freshness::Unchanged : Freshness::Changed;
}

bool VornCmdScriptCache::store(const QString& text)
{
    m_function = QScriptValue(false);
    m_handler = Handler::NotLookedUp;
    m_text = text;
    m_modified = m_seen;
    return !m_text.isEmpty();
}

VornCmdScriptCache::Handler VornCmdScriptCache::takeHandler(const QScriptValue& activation)
{
    m_function = activation.property(QStringLiteral("ans"));
    if (!m_function.isFunction())
        m_function = activation.property(QStringLiteral("answer"));
    m_handler = m_function.isFunction() ? Handler::Found : Handler::Absent;
    return m_handler;
}

void VornCmdScriptCache::clear()
{
    m_modified = -1;
    m_watchId = 0;
    m_file = QFileInfo();
    m_located = false;
    m_encodedPath.clear();
    m_text.clear();
    m_handler = Handler::NotLookedUp;
}
