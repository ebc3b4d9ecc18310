/*
 * Resolves a program name to an absolute path by testing the name itself and then the PATH entries
 * in order, taking the first executable regular file.
 */
#include "vornprogramsearch.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

bool VornProgramSearch::isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

VornProgramSearch::Found VornProgramSearch::resolve(const QString& program)
{
    QString path = isProgram(program) ? QFileInfo(program).absoluteFilePath() : inPath(program);
    if (path.isEmpty())
        return {program, program};
    // For "ls" found in /usr/bin this gives "/usr/bin/ls" and "ls".
    return {path, QFileInfo(path).fileName()};
}

QString VornProgramSearch::inPath(const QString& name)
{
    if (name.isEmpty())
        return QString();
    const QString value = qEnvironmentVariable("PATH");
    // A PATH written with ";" (as on the other platform) is split there.
    const QChar separator = value.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(':');
    for (const QString& entry : value.split(separator)) {
        // filePath() returns an absolute name unchanged, so the entry plays no part for such a
        // name.
        const QString candidate = entry.isEmpty() ? name : QDir(entry).filePath(name);
        if (isProgram(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QString();
}
