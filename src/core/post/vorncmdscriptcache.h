#ifndef VORNCMDSCRIPTCACHE_H
#define VORNCMDSCRIPTCACHE_H

#include <QByteArray>
#include <QFileInfo>
#include <QScriptValue>
#include <QString>

// A post's cmd script as last read: its file, the text of its last
// modification and the handler function its evaluation left. The file is
// read again only when its modification time changes; each read forgets
// the handler.
class VornCmdScriptCache
{
public:
    // What the evaluation of the current text told of its handler.
    enum class Handler {
        NotLookedUp,
        // The script defines neither ans nor answer: each request evaluates it whole.
        Absent,
        // function() is the handler each request calls.
        Found,
    };
    enum class Freshness {
        Missing,
        Unchanged,
        // The modification time differs from the one of the text held.
        Changed,
    };

    bool isLocated() const { return m_located; }
    // Takes the file found for the script (none: an empty path) and
    // forgets the handler function.
    void locate(const QString& path);
    QString absoluteFilePath() const { return m_file.absoluteFilePath(); }

    // The file's time taken as it is: from a stat, or the one of the last
    // stat while the thread's watch saw nothing happen to the file. A
    // request numbered `read` (0: unknown) that an earlier look at the
    // watch already followed needs no new look; `readSoFar`, the count when
    // the caller asks, is what this look follows.
    Freshness check(quint64 read = 0, quint64 readSoFar = 0);
    // Keeps the text read after check() said Changed, with the time check()
    // saw, also when the text is empty; false for an empty text.
    bool store(const QString& text);
    const QString& text() const { return m_text; }

    Handler handler() const { return m_handler; }
    QScriptValue function() const { return m_function; }
    // Looks up ans, else answer, on the activation object of the evaluation.
    Handler takeHandler(const QScriptValue& activation);

    // The next request locates and reads the script again.
    void clear();

private:
    QFileInfo m_file;
    // Asked on every request: the file's name, taken once.
    bool m_located = false;
    QByteArray m_encodedPath;
    qint64 m_modified = -1;
    qint64 m_seen = -1;
    // The watch that vouches for m_seen (0: none) and its mark at the stat.
    quint64 m_watchId = 0;
    quint64 m_watchMark = 0;
    quint64 m_lookedAfter = 0;
    QString m_text;
    QScriptValue m_function;
    Handler m_handler = Handler::NotLookedUp;
};

#endif
