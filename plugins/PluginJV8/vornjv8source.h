#ifndef VORNJV8SOURCE_H
#define VORNJV8SOURCE_H

#include <QByteArray>
#include <QString>

// A file a bridge object loads, evaluates or imports: its name resolved
// against the post's folder, and whether it can be read.
class VornJv8Source
{
public:
    enum class State { Readable, Missing, Unreadable };

    // A relative name joins `postPath` (the working directory when empty).
    VornJv8Source(const QString& postPath, const QString& name);

    QString absolutePath() const { return m_path; }
    // The name relative to the post's folder, as evaluated code names it.
    QString relativePath() const;
    State state() const;
    // The text of the file up to its first zero byte.
    QString text() const;

private:
    QString m_postPath;
    QString m_path;
};

#endif
