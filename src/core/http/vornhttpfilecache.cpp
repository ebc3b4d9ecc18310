/*
 * Keeps the bytes and head data of small files in a hash by path, one per thread, so lookups take
 * no lock. A file answer finds an entry, stats the file where needed and has the entry confirmed;
 * failing that, it opens the file and hands over what it read. Only the settle time is shared
 * between threads.
 */
#include "vornhttpfilecache.h"

#include <QFile>

#include <ctime>

namespace {

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

VornHttpFileCache& VornHttpFileCache::local()
{
    thread_local VornHttpFileCache cache;
    return cache;
}

int& VornHttpFileCache::settleSec()
{
    static int seconds = 1;
    return seconds;
}

void VornHttpFileCache::setSettleSec(int seconds)
{
    settleSec() = seconds;
}

bool VornHttpFileCache::keepable(const struct stat& status)
{
    if (!S_ISREG(status.st_mode) || status.st_size > s_largestFile)
        return false;
    // Whole seconds are compared: at the default of 1, a change in second 100 is keepable from
    // second 102.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The status-change time is never before the modification time.
    return status.st_ctim.tv_sec + settleSec() < now.tv_sec;
}

bool VornHttpFileCache::sameFile(const Entry& entry, const struct stat& status)
{
    return entry.device == status.st_dev && entry.inode == status.st_ino && entry.size == status.st_size
        && sameTime(entry.modified, status.st_mtim) && sameTime(entry.changed, status.st_ctim);
}

// The pointer leads into the hash, so it must not outlive the next keep(), which may clear it.
VornHttpFileCache::Entry* VornHttpFileCache::entry(const QString& path)
{
    const auto found = m_entries.find(path);
    return found == m_entries.end() ? nullptr : &found.value();
}

bool VornHttpFileCache::confirm(Entry& entry, const struct stat& status, qint64 lookedNs)
{
    // A stale entry stays until keep() replaces it.
    if (!sameFile(entry, status))
        return false;
    entry.lookedNs = lookedNs;
    return true;
}

void VornHttpFileCache::keep(const QString& path, const struct stat& status, qint64 lookedNs, const QByteArray& etag,
                             const QDateTime& modifiedUtc, const QByteArray& content)
{
    const auto old = m_entries.constFind(path);
    if (old != m_entries.constEnd())
        m_bytes -= old.value().content.size();
    // No entry is evicted singly: after 128 files of 65536 bytes the next empties the table.
    if (m_entries.size() >= s_entries || m_bytes + content.size() > s_bytes) {
        m_entries.clear();
        m_bytes = 0;
    }
    Entry& entry = m_entries[path];
    entry.device = status.st_dev;
    entry.inode = status.st_ino;
    entry.size = status.st_size;
    entry.modified = status.st_mtim;
    entry.changed = status.st_ctim;
    entry.encodedPath = QFile::encodeName(path);
    entry.lookedNs = lookedNs;
    entry.etag = etag;
    entry.modifiedUtc = modifiedUtc;
    entry.content = content;
    m_bytes += content.size();
}
