#ifndef VORNLDAPBACKOFF_H
#define VORNLDAPBACKOFF_H

#include <QHash>
#include <QMutex>
#include <QString>

// The directories that did not answer (a time-out, no connection), by
// URI. A call holds the thread every post shares for up to its time-out;
// so while a directory is in such a spell, a call to it within the
// interval after its last try answers at once with that try's error
// instead of trying again. The first call after the interval tries; an
// answer ends the spell. One list for the process, shared by the objects
// of every engine and thread; times are a monotonic clock's milliseconds,
// given by the caller.
class VornLdapBackoff
{
public:
    static constexpr int kDefaultIntervalMs = 30000;
    static constexpr int kLongestIntervalMs = 3600000;
    // Spells of this many directories at most: a script that names ever
    // new servers makes the list forget the oldest, not grow.
    static constexpr int kMostDirectories = 256;

    struct Failure
    {
        int code = 0;
        QString text;
    };

    // What a call to a directory does now.
    struct Verdict
    {
        bool refused = false;
        // The error to answer with, when refused.
        Failure failure;
        qint64 remainingMs = 0;
    };

    static VornLdapBackoff& shared();

    int intervalMs() const;
    // Held to 0..kLongestIntervalMs; 0 ends every spell and tries each
    // directory at every call.
    void setIntervalMs(int msecs);

    Verdict verdict(const QString& uri, qint64 nowMs) const;
    // A try that got no answer; true when it begins a spell (the log says
    // so once per spell).
    bool noAnswer(const QString& uri, const Failure& failure, qint64 nowMs);
    void answered(const QString& uri);

    // The failures that mean the directory did not answer: the library's
    // time-out, and no connection (only while opening one: a link that
    // broke says nothing of the directory).
    static bool isNoAnswer(int code, bool opening);

private:
    struct Spell
    {
        Failure failure;
        qint64 lastTryMs = 0;
    };

    static QString keyOf(const QString& uri) { return uri.toLower(); }
    void forgetOldest();

    mutable QMutex m_lock;
    QHash<QString, Spell> m_spells;
    int m_intervalMs = kDefaultIntervalMs;
};

#endif
