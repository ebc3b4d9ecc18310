#include "vorndocrun.h"

#include <QFile>
#include <QTextStream>

#include "vorndocfiles.h"
#include "vorndocguidecheck.h"
#include "vorndoclogtexts.h"
#include "vorndocpagewriter.h"
#include "vorndocprose.h"
#include "vorndocproseset.h"

namespace {

QByteArray readFile(const QString& path, QStringList& errors)
{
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
    page.levels << VornDocLevel{side.ids.first(), surface.levels.first().members};
    return page;
}

}  // namespace

VornDocRun::VornDocRun(const QStringList& arguments, VornDocEdition edition)
    : m_arguments(arguments)
    , m_edition(edition)
{
}

bool VornDocRun::isWrite() const
{
    return m_arguments.value(1) == QLatin1String("write");
}

bool VornDocRun::valid() const
{
    const bool check = m_arguments.value(1) == QLatin1String("check");
    if ((isWrite() && m_arguments.size() == 4) || (check && m_arguments.size() == 5))
        return true;
    QTextStream(stderr) << "usage: " << m_arguments.value(0) << " write SOURCE PLUGINS | " << m_arguments.value(0)
                        << " check SOURCE PLUGINS OUT\n";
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
        const VornDocProse* table = prose.findQuiet(surface.levels.first().tableId);
        surface.desktop = !table || table->desktop;
        const VornDocProse* side = surface.desktop ? nullptr : prose.desktopSideOf(table->ids.first());
        if (side)
            own << desktopSide(surface, *side);
        else
            (surface.desktop ? own : shared) << surface;
    }
    surfaces = own;
    for (const QString& error : VornDocPageWriter::checkShared(shared, prose))
        errors << QStringLiteral("%1 (a member only the desktop edition has needs a desktop table)").arg(error);
}

int VornDocRun::finish(QList<VornDocSurface> surfaces, QStringList errors) const
{
    const QString source = m_arguments.value(2);
    VornDocProseSet prose;
    prose.load(source, m_edition);
    errors << prose.errors();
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

    if (isWrite()) {
        errors << VornDocFiles::write(docs, files, m_edition);
    } else {
        QMap<QString, QString> out = files;
        const QMap<QString, QString>& skeletons = writer.skeletons();
        for (auto it = skeletons.constBegin(); it != skeletons.constEnd(); ++it)
            out.insert(QStringLiteral("skeletons/%1.prose").arg(it.key()), it.value());
        errors << VornDocFiles::write(m_arguments.value(4), out, m_edition);
        errors << VornDocFiles::compare(docs, files, m_edition);
    }
    QTextStream err(stderr);
    for (const QString& error : qAsConst(errors))
        err << error << '\n';
    err << files.size() << " files, " << errors.size() << " problems\n";
    return errors.isEmpty() ? 0 : 1;
}
