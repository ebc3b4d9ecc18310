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
    // The entry of path while its file has this status, else null.
    const Entry* find(const QString& path, const struct stat& status) const;
    void keep(const QString& path, const struct stat& status, const QByteArray& etag, const QDateTime& modifiedUtc,
              const QByteArray& content);

private:
    static int& settleSec();
    static bool sameFile(const Entry& entry, const struct stat& status);

    QHash<QString, Entry> m_entries;
    qint64 m_bytes = 0;
};

#endif
