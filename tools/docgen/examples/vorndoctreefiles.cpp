/*
 * Reads source files and copies them into a host's tree, keeping their relative places.
 */
#include "vorndoctreefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "scratchinstall.h"

QByteArray VornDocTreeFiles::read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool VornDocTreeFiles::copyFolder(const QString& from, ScratchInstall& tree, const QString& to)
{
    const QDir base(from);
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    bool copied = files.hasNext();
    // The write stands before && so that one failure does not stop the files after it from being
    // copied. With `to` as stat/, a file css/a.css lands at stat/css/a.css; `to` needs its closing
    // slash.
    while (files.hasNext()) {
        const QString file = files.next();
        copied = tree.writeFile(to + base.relativeFilePath(file), read(file)) && copied;
    }
    return copied;
}

bool VornDocTreeFiles::copyPageFiles(const QString& page, ScratchInstall& tree, const QString& post)
{
    // docs/reference/plugins/PluginPHP/README.md becomes plugins/PluginPHP/README.md here, and
    // chop(3) then takes off .md.
    QString below = page.mid(page.indexOf(QLatin1String("reference/")) + int(qstrlen("reference/")));
    below.chop(3);
    const QString folder = QStringLiteral(VORN_DOCEXAMPLES_PAGES "/") + below;
    return !QDir(folder).exists() || copyFolder(folder, tree, QStringLiteral("stuff/%1/").arg(post));
}
