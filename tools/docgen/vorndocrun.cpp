/*
 * Runs one command of the documentation generator: write the pages into the source's docs folder,
 * check them against a fresh set, or save the surfaces as JSON. finish() loads the prose, narrows
 * the surfaces for the desktop edition, builds the pages in memory and only then writes or
 * compares. Problems pile up in one list along the way, and report() prints it and turns it into
 * the exit code.
 */
#include "vorndocrun.h"

#include <QFile>
#include <QTextStream>

#include "vorndocfiles.h"
#include "vorndocguidecheck.h"
#include "vorndoclogtexts.h"
#include "vorndocpagewriter.h"
#include "vorndocprose.h"
#include "vorndocproseset.h"
#include "vorndocsurfacejson.h"

namespace {

QByteArray readFile(const QString& path, QStringList& errors)
{
    // A file that does not open adds an error and yields empty bytes, so the caller carries on
    // with empty text.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        errors << QStringLiteral("%1: cannot be read").arg(path);
    return in.readAll();
}

// The page of what the desktop edition does in a class both editions have:
// its own level, read with the desktop table.
VornDocSurface desktopSide(const VornDocSurface& surface, const VornDocProse& side)
{
    VornDocSurface page;
    page.kind = surface.kind;
    page.name = surface.name;
    page.desktop = true;
    page.consolePage = VornDocPageWriter::pagePath(surface);
    // Only the first level goes in, and it carries the desktop table's first id instead of the
    // surface's own, so a lookup by tableId asks for the desktop table.
    page.levels << VornDocLevel{side.ids.first(), surface.levels.first().members};
    return page;
}

}  // namespace

VornDocRun::VornDocRun(const QStringList& arguments, VornDocEdition edition)
    : m_arguments(arguments)
    , m_edition(edition)
    , m_command(commandOf(arguments))
{
}

VornDocRun::Command VornDocRun::commandOf(const QStringList& arguments)
{
    // value() gives an empty string where the argument is missing, which matches no command. The
    // sizes count the program name too: "write SOURCE PLUGINS" makes 4.
    const QString name = arguments.value(1);
    if (name == QLatin1String("write") && arguments.size() == 4)
        return Command::Write;
    if (name == QLatin1String("check") && arguments.size() == 5)
        return Command::Check;
    if (name == QLatin1String("surfaces") && arguments.size() == 5)
        return Command::Surfaces;
    return Command::Invalid;
}

bool VornDocRun::valid() const
{
    if (m_command != Command::Invalid)
        return true;
    const QString program = m_arguments.value(0);
    QTextStream(stderr) << "usage: " << program << " write SOURCE PLUGINS | " << program
                        << " check SOURCE PLUGINS OUT | " << program << " surfaces SOURCE PLUGINS FILE\n";
    return false;
}

// The desktop host shows every console class too: those with a console
// table are the console's pages, checked here only for members the desktop
// edition would add; the rest are the desktop's own.
void VornDocRun::markDesktop(QList<VornDocSurface>& surfaces, VornDocProseSet& prose, QStringList& errors) const
{
    QList<VornDocSurface> own;
    QList<VornDocSurface> shared;
    for (VornDocSurface& surface : surfaces) {
        // findQuiet() leaves the table unmarked, so sorting the surfaces does not count as using
        // it.
        const VornDocProse* table = prose.findQuiet(surface.levels.first().tableId);
        surface.desktop = !table || table->desktop;
        // The side is looked up by the console table's first id, so an "on" line has to name that
        // one when the table covers several.
        const VornDocProse* side = surface.desktop ? nullptr : prose.desktopSideOf(table->ids.first());
        if (side)
            own << desktopSide(surface, *side);
        else
            (surface.desktop ? own : shared) << surface;
    }
    // From here the caller sees only the desktop's own pages. The shared surfaces are just
    // checked, and one with a desktop side is not among them.
    surfaces = own;
    for (const QString& error : VornDocPageWriter::checkShared(shared, prose))
        errors << QStringLiteral("%1 (a member only the desktop edition has needs a desktop table)").arg(error);
}

// The walk needs what a script reaches, not the prose: a table missing
// or stale is the reference check's to report.
QStringList VornDocRun::writeSurfaces(QList<VornDocSurface> surfaces, VornDocProseSet& prose) const
{
    QStringList proseErrors;
    if (m_edition == VornDocEdition::Desktop)
        markDesktop(surfaces, prose, proseErrors);
    QFile out(m_arguments.value(4));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(VornDocSurfaceJson::write(surfaces)) < 0)
        return {QStringLiteral("%1: cannot be written").arg(out.fileName())};
    return {};
}

int VornDocRun::finish(QList<VornDocSurface> surfaces, QStringList errors) const
{
    const QString source = m_arguments.value(2);
    VornDocProseSet prose;
    prose.load(source, m_edition);
    // Leaves before the tables' own faults are added, so they do not fail this command; errors
    // passed in by the caller still do.
    if (m_command == Command::Surfaces)
        return report(errors << writeSurfaces(surfaces, prose), 1);
    errors << prose.errors();
    // Must come before write(), which would otherwise make pages for the shared console classes as
    // well.
    if (m_edition == VornDocEdition::Desktop)
        markDesktop(surfaces, prose, errors);
    VornDocPageWriter writer(prose, m_edition);
    QMap<QString, QString> files;
    const QMap<QString, QString> pages = writer.write(surfaces);
    for (auto it = pages.constBegin(); it != pages.constEnd(); ++it)
        files.insert(QStringLiteral("reference/") + it.key(), it.value());
    errors << writer.errors();
    const QString docs = source + QStringLiteral("/docs");
    QStringList linked;
    for (const QString& page : writer.linkedPages())
        linked << QStringLiteral("reference/") + page;
    errors << VornDocFiles::missing(docs, linked);
    if (m_edition == VornDocEdition::Console) {
        files.insert(QStringLiteral("logs.md"), VornDocLogTexts::write(readFile(source + QStringLiteral("/tools/docgen/logs.txt"), errors),
                                                                      source, errors));
        errors << VornDocGuideCheck::check(readFile(docs + QStringLiteral("/guide.md"), errors), source);
    }

    // Errors found so far do not stop the writing; they show in the printed list and the exit
    // code.
    if (m_command == Command::Write) {
        errors << VornDocFiles::write(docs, files, m_edition);
    } else {
        // The skeletons go to the OUT folder only: compare() gets the files without them, and the
        // reported count leaves them out.
        QMap<QString, QString> out = files;
        const QMap<QString, QString>& skeletons = writer.skeletons();
        for (auto it = skeletons.constBegin(); it != skeletons.constEnd(); ++it)
            out.insert(QStringLiteral("skeletons/%1.prose").arg(it.key()), it.value());
        errors << VornDocFiles::write(m_arguments.value(4), out, m_edition);
        errors << VornDocFiles::compare(docs, files, m_edition);
    }
    return report(errors, files.size());
}

int VornDocRun::report(const QStringList& errors, int fileCount)
{
    QTextStream err(stderr);
    for (const QString& error : errors)
        err << error << '\n';
    err << fileCount << " files, " << errors.size() << " problems\n";
    return errors.isEmpty() ? 0 : 1;
}
