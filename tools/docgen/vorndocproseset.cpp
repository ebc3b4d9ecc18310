/*
 * Gathers the prose tables found under a source folder and hands them out by class id. load()
 * fills the list and an index from id to list position; find() and markUsed() then record what was
 * asked for, and leftovers() reports the rest, so it has an answer only after the lookups are
 * done.
 */
#include "vorndocproseset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Build folders inside the source tree hold no tables of their own.
bool isBuildFolder(const QString& path)
{
    return QFileInfo::exists(path + QStringLiteral("/CMakeCache.txt"));
}

void findTables(const QString& root, const QString& folder, QStringList& files)
{
    const QDir dir(folder);
    // Sorted by name to give the tables a repeatable order, which decides which of two files keeps
    // an id that both claim.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.isDir()) {
            if (!entry.fileName().startsWith(QLatin1Char('.')) && !isBuildFolder(entry.filePath()))
                findTables(root, entry.filePath(), files);
        } else if (entry.suffix() == QLatin1String("prose")) {
            files << QDir(root).relativeFilePath(entry.filePath());
        }
    }
}

QString lineKey(int table, const QString& member)
{
    // Table 3 and member "interval" give "3.interval"; the number ends at the first dot, so two
    // tables cannot share a key.
    return QString::number(table) + QLatin1Char('.') + member;
}

}  // namespace

void VornDocProseSet::load(const QString& sourceRoot, VornDocEdition edition)
{
    m_edition = edition;
    QStringList files;
    findTables(sourceRoot, sourceRoot, files);
    for (const QString& file : qAsConst(files)) {
        QFile in(sourceRoot + QLatin1Char('/') + file);
        if (!in.open(QIODevice::ReadOnly)) {
            m_errors << QStringLiteral("%1: cannot be read").arg(file);
            continue;
        }
        VornDocProse prose = VornDocProse::parse(in.readAll(), file);
        // Leaving before the errors are taken over keeps faults in desktop tables out of a console
        // run.
        if (prose.desktop && edition == VornDocEdition::Console)
            continue;
        m_errors << prose.errors;
        // m_tables.size() is the index this table gets when it is appended below, so its ids must
        // be entered first.
        for (const QString& id : qAsConst(prose.ids)) {
            if (m_byId.contains(id))
                m_errors << QStringLiteral("%1: class %2 has a table in %3 already").arg(file, id, m_tables.at(m_byId.value(id)).file);
            else
                m_byId.insert(id, m_tables.size());
        }
        m_tables << prose;
    }
}

const VornDocProse* VornDocProseSet::find(const QString& id)
{
    const auto it = m_byId.constFind(id);
    if (it == m_byId.constEnd())
        return nullptr;
    m_usedTables << it.value();
    return &m_tables.at(it.value());
}

const VornDocProse* VornDocProseSet::findQuiet(const QString& id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.constEnd() ? nullptr : &m_tables.at(it.value());
}

const VornDocProse* VornDocProseSet::desktopSideOf(const QString& id) const
{
    for (const VornDocProse& table : m_tables) {
        if (table.desktop && table.on == id)
            return &table;
    }
    return nullptr;
}

void VornDocProseSet::markUsed(const QString& id, const QString& member)
{
    // Marks the line only; the table itself counts as used through find().
    const auto it = m_byId.constFind(id);
    if (it != m_byId.constEnd())
        m_usedLines << lineKey(it.value(), member);
}

QStringList VornDocProseSet::leftovers() const
{
    QStringList left;
    for (int i = 0; i < m_tables.size(); ++i) {
        const VornDocProse& table = m_tables.at(i);
        // A desktop run loads the console tables too but answers only for its own, so unused
        // console tables are passed over.
        if (table.desktop != (m_edition == VornDocEdition::Desktop))
            continue;
        if (!m_usedTables.contains(i)) {
            left << QStringLiteral("%1: covers no class that the host or a staged plug-in shows (%2)")
                        .arg(table.file, table.ids.join(QLatin1Char(' ')));
            // One message stands for the whole table; its lines are not listed as well.
            continue;
        }
        for (const QString& member : table.memberOrder) {
            if (!m_usedLines.contains(lineKey(i, member)))
                left << QStringLiteral("%1: .%2 names no member of %3").arg(table.file, member, table.ids.join(QLatin1Char(' ')));
        }
    }
    return left;
}
