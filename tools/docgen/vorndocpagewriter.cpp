#include "vorndocpagewriter.h"

#include <QDir>
#include <QFileInfo>

#include "vorndocprose.h"
#include "vorndocproseset.h"

namespace {

const char kMissing[] = "(no text)";

QString cell(QString text)
{
    return text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
}

QString code(const QString& text)
{
    return QStringLiteral("`%1`").arg(cell(text));
}

QString codes(const QStringList& forms)
{
    QStringList parts;
    for (const QString& form : forms)
        parts << code(form);
    return parts.join(QStringLiteral("<br>"));
}

QString relativeLink(const QString& fromPage, const QString& toPage)
{
    return QDir(QFileInfo(QStringLiteral("/r/") + fromPage).path()).relativeFilePath(QStringLiteral("/r/") + toPage);
}

QList<VornDocMember> membersOf(const VornDocLevel& level, VornDocMember::Kind kind)
{
    QList<VornDocMember> members;
    for (const VornDocMember& member : level.members) {
        if (member.kind == kind)
            members << member;
    }
    return members;
}

const char kDesktopFolder[] = "desktop/";

QString desktopWhere(const VornDocSurface& surface)
{
    const QString edition = QStringLiteral("Desktop edition (`VornGui`) only");
    if (surface.onRequest)
        return QStringLiteral("%1: a host constructor, in a post engine once a script calls `post.install(\"%2\")`.\n")
            .arg(edition, surface.installedBy.isEmpty() ? surface.name : surface.installedBy);
    return QStringLiteral("%1: a host %2, in every post engine.\n")
        .arg(edition, surface.kind == VornDocSurface::Constructor ? QStringLiteral("constructor") : QStringLiteral("global object"));
}

// Where Qt's own members are described.
QString qtReference(const VornDocProse* table)
{
    if (!table || table->qtClass.isEmpty())
        return QString();
    return QStringLiteral("\nThe members marked \"Qt's own\" are as [Qt's documentation of `%1`](https://doc.qt.io/qt-5/%2.html) "
                          "describes them.\n")
        .arg(table->qtClass, table->qtClass.toLower());
}

QString where(const VornDocSurface& surface)
{
    if (surface.desktop)
        return desktopWhere(surface);
    if (!surface.plugin.isEmpty())
        return QStringLiteral("Plug-in `%1`: `post.loadPlugin(\"%1\")` loads it").arg(surface.plugin)
               + (surface.kind == VornDocSurface::PluginObject ? QStringLiteral(" and returns this object.\n")
                                                               : QStringLiteral(", which installs this constructor.\n"));
    if (surface.onRequest)
        return QStringLiteral("Host constructor, in a post engine once a script calls `post.install(\"%1\")`.\n").arg(surface.name);
    if (surface.name == QLatin1String("http"))
        return QStringLiteral("Host global object of a post engine while its `cmd` handler answers a request.\n");
    const QString engines = surface.inThreads ? QStringLiteral("post engines and script threads")
                                              : QStringLiteral("post engines");
    return QStringLiteral("Host %1, in %2.\n")
        .arg(surface.kind == VornDocSurface::Constructor ? QStringLiteral("constructor") : QStringLiteral("global object"),
             engines);
}

}  // namespace

VornDocPageWriter::VornDocPageWriter(VornDocProseSet& prose, VornDocEdition edition)
    : m_prose(prose)
    , m_edition(edition)
{
}

QString VornDocPageWriter::pagePath(const VornDocSurface& surface)
{
    if (surface.desktop)
        return QLatin1String(kDesktopFolder) + surface.name + QStringLiteral(".md");
    if (surface.plugin.isEmpty())
        return QStringLiteral("host/%1.md").arg(surface.name);
    if (surface.kind == VornDocSurface::PluginObject)
        return QStringLiteral("plugins/%1/README.md").arg(surface.plugin);
    return QStringLiteral("plugins/%1/%2.md").arg(surface.plugin, surface.name);
}

QMap<QString, QString> VornDocPageWriter::write(const QList<VornDocSurface>& surfaces)
{
    QMap<QString, QString> pages;
    for (const VornDocSurface& surface : surfaces) {
        const QString path = pagePath(surface);
        pages.insert(path, surfacePage(surface, path));
    }
    for (const VornDocLevel& level : qAsConst(m_bases)) {
        const QString path = basePath(level.tableId);
        // A desktop page built on a console class links to the console's page.
        if (m_edition == VornDocEdition::Desktop && !path.startsWith(QLatin1String(kDesktopFolder)))
            m_linkedPages << path;
        else
            pages.insert(path, basePage(level));
    }
    if (m_edition == VornDocEdition::Desktop)
        pages.insert(QLatin1String(kDesktopFolder) + QStringLiteral("README.md"), desktopIndexPage(surfaces));
    else
        pages.insert(QStringLiteral("README.md"), indexPage(surfaces));
    m_errors << m_prose.leftovers();
    return pages;
}

QStringList VornDocPageWriter::checkShared(const QList<VornDocSurface>& surfaces, VornDocProseSet& prose)
{
    VornDocPageWriter scratch(prose, VornDocEdition::Console);
    for (const VornDocSurface& surface : surfaces)
        scratch.surfacePage(surface, pagePath(surface));
    return scratch.m_errors;
}

QString VornDocPageWriter::basePath(const QString& className) const
{
    const VornDocProse* table = m_prose.findQuiet(className);
    const bool desktop = m_edition == VornDocEdition::Desktop && (!table || table->desktop);
    return QStringLiteral("%1bases/%2.md").arg(desktop ? QLatin1String(kDesktopFolder) : QLatin1String(), className);
}

const VornDocProse* VornDocPageWriter::tableFor(const QString& id, const QString& page)
{
    const VornDocProse* table = m_prose.find(id);
    if (!table)
        m_errors << QStringLiteral("%1: class %2 has no prose table (a file \"<class>.prose\" beside its source)").arg(page, id);
    return table;
}

QString VornDocPageWriter::memberText(const VornDocProse* table, const QString& tableId, const QString& member,
                                      const QString& page)
{
    if (!table)
        return QLatin1String(kMissing);
    // A chain of "same:" tables, cut short should one name itself again.
    const VornDocProse* in = table;
    bool qtOwn = false;
    for (int hops = 0; in && hops < 8; ++hops, in = in->same.isEmpty() ? nullptr : m_prose.find(in->same)) {
        const auto it = in->members.constFind(member);
        if (it != in->members.constEnd()) {
            m_prose.markUsed(in->ids.first(), member);
            return cell(it.value());
        }
        qtOwn = qtOwn || !in->qtClass.isEmpty();
    }
    if (qtOwn)
        return QStringLiteral("Qt's own.");
    m_errors << QStringLiteral("%1: member %2 of %3 has no line \".%2:\" in %4").arg(page, member, tableId, table->file);
    return QLatin1String(kMissing);
}

void VornDocPageWriter::addSkeleton(const VornDocLevel& level)
{
    QString& text = m_skeletons[level.tableId];
    if (text.isEmpty())
        text = QStringLiteral("class %1\nabout: \n").arg(level.tableId);
    for (const VornDocMember& member : level.members) {
        if (!member.notifies.isEmpty())
            continue;
        for (const QString& form : member.forms)
            text += QStringLiteral("# %1\n").arg(form);
        text += QStringLiteral(".%1: \n").arg(member.name);
    }
}

QString VornDocPageWriter::meaning(const VornDocProse* table, const QString& tableId, const VornDocMember& member,
                                   const QString& page)
{
    const QString text = memberText(table, tableId, member.name, page);
    return member.desktopOnly ? QStringLiteral("Desktop edition only. ") + text : text;
}

QString VornDocPageWriter::signalText(const VornDocProse* table, const QString& tableId, const VornDocMember& member,
                                      const QString& page)
{
    if (member.notifies.isEmpty() || (table && table->members.contains(member.name)))
        return memberText(table, tableId, member.name, page);
    QStringList names;
    for (const QString& property : member.notifies)
        names << code(property);
    return QStringLiteral("Emitted when %1 changes.").arg(names.join(QStringLiteral(", ")));
}

QString VornDocPageWriter::levelSections(const VornDocLevel& level, const VornDocProse* table, const QString& page)
{
    if (!table)
        addSkeleton(level);
    QString out;
    const QList<VornDocMember> properties = membersOf(level, VornDocMember::Property);
    if (!properties.isEmpty()) {
        out += QStringLiteral("\n## Properties\n\n| property | type | access | meaning |\n|---|---|---|---|\n");
        for (const VornDocMember& member : properties)
            out += QStringLiteral("| %1 | %2 | %3 | %4 |\n")
                       .arg(code(member.name), code(member.forms.value(0)), member.detail,
                            meaning(table, level.tableId, member, page));
    }
    const QList<VornDocMember> methods = membersOf(level, VornDocMember::Method);
    if (!methods.isEmpty()) {
        out += QStringLiteral("\n## Methods\n\n| method | result | meaning |\n|---|---|---|\n");
        for (const VornDocMember& member : methods)
            out += QStringLiteral("| %1 | %2 | %3 |\n")
                       .arg(codes(member.forms), code(member.detail), meaning(table, level.tableId, member, page));
    }
    const QList<VornDocMember> functions = membersOf(level, VornDocMember::Function) + membersOf(level, VornDocMember::Value);
    if (!functions.isEmpty()) {
        out += QStringLiteral("\n## Script functions and values\n\n| member | kind | meaning |\n|---|---|---|\n");
        for (const VornDocMember& member : functions)
            out += QStringLiteral("| %1 | %2 | %3 |\n")
                       .arg(code(member.name),
                            member.kind == VornDocMember::Function ? QStringLiteral("function") : member.forms.value(0),
                            meaning(table, level.tableId, member, page));
    }
    const QList<VornDocMember> signalList = membersOf(level, VornDocMember::Signal);
    if (!signalList.isEmpty()) {
        out += QStringLiteral("\n## Signals\n\nA script connects a handler with `object.signal.connect(function (…) {…})`.\n\n"
                              "| signal | meaning |\n|---|---|\n");
        for (const VornDocMember& member : signalList)
            out += QStringLiteral("| %1 | %2 |\n").arg(codes(member.forms), signalText(table, level.tableId, member, page));
    }
    const QList<VornDocMember> enums = membersOf(level, VornDocMember::Enum);
    if (!enums.isEmpty()) {
        out += QStringLiteral("\n## Enums\n\n| enum | values | meaning |\n|---|---|---|\n");
        for (const VornDocMember& member : enums)
            out += QStringLiteral("| %1 | %2 | %3 |\n")
                       .arg(code(member.name), codes(member.forms), meaning(table, level.tableId, member, page));
    }
    return out;
}

QString VornDocPageWriter::staticSection(const VornDocLevel& statics, const VornDocProse* table, const QString& tableId,
                                         const QString& page)
{
    if (statics.members.isEmpty())
        return QString();
    if (!table)
        addSkeleton(VornDocLevel{tableId, statics.members});
    QString out = QStringLiteral("\n## Members of the constructor\n\n| member | kind | meaning |\n|---|---|---|\n");
    for (const VornDocMember& member : statics.members)
        out += QStringLiteral("| %1 | %2 | %3 |\n")
                   .arg(code(member.name),
                        member.kind == VornDocMember::Function ? QStringLiteral("function") : member.forms.value(0),
                        memberText(table, tableId, member.name, page));
    return out;
}

QString VornDocPageWriter::exampleSection(const VornDocSurface& surface, const VornDocProse* table, const QString& path)
{
    if (table && !table->example.isEmpty())
        return QStringLiteral("\n## Example\n\n```js\n%1\n```\n").arg(table->example);
    if (table)
        m_errors << QStringLiteral("%1: %2 has no example in %3").arg(path, surface.name, table->file);
    return QString();
}

bool VornDocPageWriter::hasLine(const VornDocProse* table, const QString& member) const
{
    for (int hops = 0; table && hops < 8; ++hops, table = table->same.isEmpty() ? nullptr : m_prose.findQuiet(table->same)) {
        if (table->members.contains(member) || !table->qtClass.isEmpty())
            return true;
    }
    return false;
}

// The members of a class both editions have that the desktop table tells
// otherwise, and those only the desktop edition has.
QString VornDocPageWriter::desktopSidePage(const VornDocSurface& surface, const QString& path)
{
    const VornDocLevel& all = surface.levels.first();
    const VornDocProse* table = tableFor(all.tableId, path);
    const VornDocProse* console = table ? m_prose.findQuiet(table->on) : nullptr;
    QString out = QStringLiteral("# %1 in the desktop edition\n\n").arg(code(surface.name));
    out += QStringLiteral("Desktop edition (`VornGui`): what these members of [%1](%2) do there; every other member "
                          "is as that page says.\n")
               .arg(code(surface.name), relativeLink(path, surface.consolePage));
    if (table && !table->about.isEmpty())
        out += QLatin1Char('\n') + table->about + QLatin1Char('\n');
    VornDocLevel level{all.tableId, {}};
    for (VornDocMember member : all.members) {
        member.desktopOnly = !hasLine(console, member.name);
        if (member.desktopOnly || (table && table->members.contains(member.name)))
            level.members << member;
    }
    out += levelSections(level, table, path);
    return out + exampleSection(surface, table, path);
}

QString VornDocPageWriter::surfacePage(const VornDocSurface& surface, const QString& path)
{
    if (!surface.consolePage.isEmpty())
        return desktopSidePage(surface, path);
    const VornDocLevel& own = surface.levels.first();
    const VornDocProse* table = tableFor(own.tableId, path);
    QString out = QStringLiteral("# %1\n\n").arg(code(surface.name));
    out += where(surface);
    if (own.tableId != surface.name)
        out += QStringLiteral("Class `%1`.\n").arg(own.tableId);
    if (table && !table->about.isEmpty())
        out += QLatin1Char('\n') + table->about + QLatin1Char('\n');
    out += qtReference(table);
    if (table && !table->constructors.isEmpty()) {
        out += QStringLiteral("\n## Constructor\n\n");
        for (const QString& form : table->constructors)
            out += QStringLiteral("- %1\n").arg(form);
    } else if (surface.kind == VornDocSurface::Constructor) {
        m_errors << QStringLiteral("%1: constructor %2 has no \"new:\" line in its table").arg(path, surface.name);
    }
    out += levelSections(own, table, path);
    out += staticSection(surface.statics, table, own.tableId, path);
    if (surface.levels.size() > 1) {
        out += QStringLiteral("\n## Inherited\n\n");
        for (int i = 1; i < surface.levels.size(); ++i) {
            const VornDocLevel& base = surface.levels.at(i);
            m_bases.insert(base.tableId, base);
            out += QStringLiteral("- the members of [`%1`](%2)\n").arg(base.tableId, relativeLink(path, basePath(base.tableId)));
        }
    }
    return out + exampleSection(surface, table, path);
}

QString VornDocPageWriter::basePage(const VornDocLevel& level)
{
    const QString path = basePath(level.tableId);
    const VornDocProse* table = tableFor(level.tableId, path);
    QString out = QStringLiteral("# %1\n\nThe members every class built on `%1` has.\n").arg(code(level.tableId));
    if (table && !table->about.isEmpty())
        out += QLatin1Char('\n') + table->about + QLatin1Char('\n');
    out += qtReference(table);
    out += levelSections(level, table, path);
    return out;
}

QString VornDocPageWriter::indexRow(const VornDocSurface& surface, const QString& fromPage) const
{
    const VornDocProse* table = m_prose.findQuiet(surface.levels.first().tableId);
    QString about = table ? table->about.section(QStringLiteral(". "), 0, 0) : QString();
    if (!about.isEmpty() && !about.endsWith(QLatin1Char('.')))
        about += QLatin1Char('.');
    const QString kind = surface.kind == VornDocSurface::Constructor ? QStringLiteral("constructor")
                         : surface.kind == VornDocSurface::PluginObject ? QStringLiteral("plug-in object")
                                                                         : QStringLiteral("global object");
    return QStringLiteral("| [%1](%2) | %3 | %4 |\n")
        .arg(code(surface.name), relativeLink(fromPage, pagePath(surface)), kind, cell(about));
}

QString VornDocPageWriter::indexPage(const QList<VornDocSurface>& surfaces) const
{
    const QString index = QStringLiteral("README.md");
    QString out = QStringLiteral(
        "# Script reference\n\n"
        "Written by `vorndocgen` from the classes themselves; do not edit these pages by hand "
        "(see [../README.md](../README.md)).\n\n"
        "These pages are the service edition's, and hold for the desktop edition `VornGui` too; what only "
        "the desktop edition has (its GUI objects and value types) is in [desktop/README.md](desktop/README.md).\n\n"
        "## Host\n\n| name | kind | about |\n|---|---|---|\n");
    QString plugins;
    QString currentPlugin;
    for (const VornDocSurface& surface : surfaces) {
        const QString row = indexRow(surface, index);
        if (surface.plugin.isEmpty()) {
            out += row;
            continue;
        }
        if (surface.plugin != currentPlugin) {
            currentPlugin = surface.plugin;
            plugins += QStringLiteral("\n### %1\n\n| name | kind | about |\n|---|---|---|\n").arg(currentPlugin);
        }
        plugins += row;
    }
    if (!m_bases.isEmpty()) {
        out += QStringLiteral("\n## Base classes\n\n");
        for (const QString& base : m_bases.keys())
            out += QStringLiteral("- [`%1`](%2)\n").arg(base, basePath(base));
    }
    return out + QStringLiteral("\n## Plug-ins\n") + plugins;
}

QString VornDocPageWriter::desktopIndexPage(const QList<VornDocSurface>& surfaces) const
{
    const QString index = QLatin1String(kDesktopFolder) + QStringLiteral("README.md");
    QString out = QStringLiteral(
        "# Script reference: the desktop edition\n\n"
        "Written by `vorndocgen_desktop` from the classes themselves; do not edit these pages by hand "
        "(see [../../README.md](../../README.md)).\n\n"
        "What only the desktop edition `VornGui` has: the GUI value types, the widget classes and the host's "
        "own GUI objects. Everything in [the reference](../README.md) holds for `VornGui` as well.\n\n"
        "| name | kind | about |\n|---|---|---|\n");
    for (const VornDocSurface& surface : surfaces)
        out += indexRow(surface, index);
    QStringList own;
    for (const QString& base : m_bases.keys()) {
        if (!m_linkedPages.contains(basePath(base)))
            own << base;
    }
    if (!own.isEmpty()) {
        out += QStringLiteral("\n## Base classes\n\n");
        for (const QString& base : qAsConst(own))
            out += QStringLiteral("- [`%1`](%2)\n").arg(base, relativeLink(index, basePath(base)));
    }
    return out;
}
