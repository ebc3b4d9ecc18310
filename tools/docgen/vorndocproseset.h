#ifndef VORNDOCPROSESET_H
#define VORNDOCPROSESET_H

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "vorndocprose.h"
#include "vorndocsurface.h"

// Every prose table of the source tree (files "*.prose" beside the classes),
// by the ids they cover; it remembers which tables and lines were used, so
// that a line or a table left over after a rename is reported.
class VornDocProseSet
{
public:
    // The console edition skips the desktop tables; the desktop edition
    // reads them all, its pages inherit from the console's classes.
    void load(const QString& sourceRoot, VornDocEdition edition);

    // Null when no table covers the id.
    const VornDocProse* find(const QString& id);
    // The same without counting it as used.
    const VornDocProse* findQuiet(const QString& id) const;
    // The desktop table telling the desktop side of a console class, or null.
    const VornDocProse* desktopSideOf(const QString& id) const;
    void markUsed(const QString& id, const QString& member);

    // The tables and lines of the edition's own that no page used, and the
    // tables' own faults.
    QStringList leftovers() const;
    QStringList errors() const { return m_errors; }

private:
    QList<VornDocProse> m_tables;
    QHash<QString, int> m_byId;
    QSet<int> m_usedTables;
    QSet<QString> m_usedLines;
    QStringList m_errors;
    VornDocEdition m_edition = VornDocEdition::Console;
};

#endif
