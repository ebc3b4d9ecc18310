/*
 * Resolves names against the program directory, rebuilds the host's PATH and asks an interpreter
 * for its version. Both path lookups go through anchored(), putOnPath applies what pathWith
 * composes, and queryVersion runs the program and leaves the parsing to versionWord.
 */
#include "vornphpinterpreter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {

// How long the version query may take; php-cgi answers at once.
constexpr int kVersionWaitMs = 30000;

} // namespace

QString VornPhpInterpreter::anchored(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.mid(1, 1) == QLatin1String(":"))
        return name;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

QString VornPhpInterpreter::absolutePath(const QString& name)
{
    return QFileInfo(anchored(name)).absoluteFilePath();
}

QString VornPhpInterpreter::absoluteDir(const QString& name)
{
    return QFileInfo(anchored(name)).path();
}

QString VornPhpInterpreter::pathWith(const QString& path, const QString& dir, const QString& programDir)
{
    // A single ';' anywhere marks a list whose ':' may belong to drive letters.
    const QChar separator = path.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(':');
    QStringList parts = path.split(separator);
    parts.prepend(dir);
    // Prepended last, so the program directory comes first. removeDuplicates keeps the first of
    // equal entries: "/usr/bin:/php" with "/php" and "/app" becomes "/app:/php:/usr/bin", and
    // repeated calls do not lengthen it.
    parts.prepend(programDir);
    parts.removeDuplicates();
    return parts.join(separator);
}

bool VornPhpInterpreter::putOnPath(const QString& dir, QString* pathText)
{
    *pathText = pathWith(QString::fromLocal8Bit(qgetenv("PATH")), dir, QCoreApplication::applicationDirPath());
    return qputenv("PATH", pathText->toLocal8Bit());
}

QString VornPhpInterpreter::versionWord(const QByteArray& output)
{
    QByteArray line = output.left(output.indexOf('\n'));
    const int zero = line.indexOf('\0');
    if (zero >= 0)
        line.truncate(zero);
    const QStringList words = QString::fromLocal8Bit(line).trimmed().split(QLatin1Char(' '));
    return words.size() >= 2 ? words.at(1) : QString();
}

QString VornPhpInterpreter::queryVersion(const QString& path, QObject* owner)
{
    auto* query = new QProcess(owner);
    query->start(path, {QStringLiteral("-v")}, QIODevice::ReadOnly);
    query->closeWriteChannel();
    // Blocks the calling thread for up to 30 seconds. A program that fails to start leaves no
    // output, and so an empty version.
    query->waitForFinished(kVersionWaitMs);
    const QString version = versionWord(query->readAllStandardOutput());
    // Ends a program that outlasted the wait, and reaps it before its QProcess is deleted.
    query->kill();
    query->waitForFinished(kVersionWaitMs);
    delete query;
    return version;
}
