/*
 * Brings a docs folder in line with the generated pages, or reports where the two differ without
 * changing anything. Both ways go through the given map first or last and through existing(),
 * which narrows the files on disk to one edition's part, so one generator neither deletes nor
 * reports the other's pages. Faults are collected as text lines, and an empty list means none was
 * found.
 */
#include "vorndocfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// An unreadable file and an empty one both give empty text; only found tells them apart.
QString readText(const QString& path, bool* found)
{
    QFile in(path);
    *found = in.open(QIODevice::ReadOnly);
    return *found ? QString::fromUtf8(in.readAll()) : QString();
}

QString firstDifference(const QString& have, const QString& want)
{
    const QStringList a = have.split(QLatin1Char('\n'));
    const QStringList b = want.split(QLatin1Char('\n'));
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        if (a.value(i) != b.value(i))
            return QStringLiteral("line %1: checked in \"%2\", written \"%3\"").arg(i + 1).arg(a.value(i).left(80), b.value(i).left(80));
    }
    return QString();
}

}  // namespace

QStringList VornDocFiles::existing(const QString& folder, VornDocEdition edition)
{
    // Only the reference folder is the generator's alone.
    QStringList files;
    QDirIterator it(folder + QStringLiteral("/reference"), {QStringLiteral("*.md")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(folder).relativeFilePath(it.next());
        // Keeps a file when both sides agree: reference/desktop/server.md for the desktop edition,
        // reference/host/server.md for the console.
        if (file.startsWith(QLatin1String("reference/desktop/")) == (edition == VornDocEdition::Desktop))
            files << file;
    }
    return files;
}

QStringList VornDocFiles::missing(const QString& folder, const QStringList& pages)
{
    QStringList errors;
    for (const QString& page : pages) {
        if (!QFileInfo::exists(folder + QLatin1Char('/') + page))
            errors << QStringLiteral("%1/%2: missing, a desktop page links to it").arg(folder, page);
    }
    return errors;
}

QStringList VornDocFiles::write(const QString& folder, const QMap<QString, QString>& files, VornDocEdition edition)
{
    QStringList errors;
    // The list is complete before the first removal, so deleting does not disturb the directory
    // walk. Map keys must start with "reference/" to match its entries.
    for (const QString& stale : existing(folder, edition)) {
        if (!files.contains(stale))
            QFile::remove(folder + QLatin1Char('/') + stale);
    }
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        // A failure is noted and the loop goes on, so one bad path does not hold back the other
        // pages.
        if (!out.open(QIODevice::WriteOnly) || out.write(it.value().toUtf8()) < 0)
            errors << QStringLiteral("%1: cannot be written").arg(path);
    }
    return errors;
}

QStringList VornDocFiles::compare(const QString& folder, const QMap<QString, QString>& files, VornDocEdition edition)
{
    QStringList errors;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        bool found = false;
        const QString have = readText(folder + QLatin1Char('/') + it.key(), &found);
        if (!found)
            errors << QStringLiteral("%1/%2: missing").arg(folder, it.key());
        else if (have != it.value())
            errors << QStringLiteral("%1/%2: stale, %3").arg(folder, it.key(), firstDifference(have, it.value()));
    }
    // The loop above sees only pages in the map; this one finds files on disk that have no entry
    // there.
    for (const QString& file : existing(folder, edition)) {
        if (!files.contains(file))
            errors << QStringLiteral("%1/%2: no longer written by the generator").arg(folder, file);
    }
    return errors;
}
