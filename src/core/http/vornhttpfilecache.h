#ifndef VORNHTTPFILECACHE_H
#define VORNHTTPFILECACHE_H

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <sys/stat.h>

// Small files that answers sent lately, with what their heads need, so that
// a file asked again costs one stat instead of open, read and close. An
// entry serves while the file keeps its device, inode, size, modification
// and status-change times; a file is kept only once its last change is a
// second old, so a change within the same clock tick cannot go unseen.
// A look at the file also serves every request that began before it: the
// requests answered together in one turn of the event loop share one stat,
// and a change made before a request was sent is still seen by it.
class VornHttpFileCache
{
public:
    struct Entry
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified = {0, 0};
        timespec changed = {0, 0};
        QByteArray encodedPath;  // as the system takes it
        qint64 lookedNs = 0;     // when a stat last found the file so
        QByteArray etag;
        QDateTime modifiedUtc;
        QByteArray content;
    };

    // Files up to this size are kept.
    static constexpr qint64 s_largestFile = 65536;
    static constexpr int s_entries = 256;
    static constexpr qint64 s_bytes = 8 * 1024 * 1024;

    // The one of the calling thread.
    static VornHttpFileCache& local();

    // Whether a file of this status may be kept now.
    static bool keepable(const struct stat& status);
    // How many seconds a file's last change must lie back before it is kept
    // (1); tests that change files at once lower it.
    static void setSettleSec(int seconds);
    // The entry of path, whatever its file's status now; null when none.
    Entry* entry(const QString& path);
    // Whether the entry still holds the file of this status, found so by a
    // stat made at `lookedNs`, the time read before it.
    static bool confirm(Entry& entry, const struct stat& status, qint64 lookedNs);
    void keep(const QString& path, const struct stat& status, qint64 lookedNs, const QByteArray& etag,
              const QDateTime& modifiedUtc, const QByteArray& content);

private:
    static int& settleSec();
    static bool sameFile(const Entry& entry, const struct stat& status);

    QHash<QString, Entry> m_entries;
    qint64 m_bytes = 0;
};

#endif
