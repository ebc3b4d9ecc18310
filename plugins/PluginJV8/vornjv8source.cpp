/*
 * Resolves the name once, at construction, but goes to the disk for each question about the file,
 * so state() and text() may disagree when the file changes between them.
 */
#include "vornjv8source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

VornJv8Source::VornJv8Source(const QString& postPath, const QString& name)
    : m_postPath(postPath)
    , m_path(QDir(postPath).absoluteFilePath(name))
{
}

QString VornJv8Source::relativePath() const
{
    return QDir(m_postPath).relativeFilePath(m_path);
}

VornJv8Source::State VornJv8Source::state() const
{
    if (!QFileInfo::exists(m_path))
        return State::Missing;
    // Opening is the test: a directory exists, yet cannot be opened and counts as unreadable.
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? State::Readable : State::Unreadable;
}

QString VornJv8Source::text() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), zero < 0 ? bytes.size() : zero);
}
