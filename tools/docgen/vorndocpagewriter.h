#ifndef VORNDOCPAGEWRITER_H
#define VORNDOCPAGEWRITER_H

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "vorndocsurface.h"

class VornDocProseSet;
struct VornDocProse;

// Writes the Markdown pages of the reference: one per surface, one per base
// class that pages inherit from, and the index. A member without its prose
// line and a class without its table are errors, named with the file to
// write them in.
class VornDocPageWriter
{
public:
    VornDocPageWriter(VornDocProseSet& prose, VornDocEdition edition);

    // Relative path under docs/reference to the page's text.
    QMap<QString, QString> write(const QList<VornDocSurface>& surfaces);
    const QStringList& errors() const { return m_errors; }
    // A table to fill in for each class that has none, by class.
    const QMap<QString, QString>& skeletons() const { return m_skeletons; }

    // The pages of the console edition's base classes that desktop pages
    // link to (the console generator writes them).
    const QStringList& linkedPages() const { return m_linkedPages; }

    static QString pagePath(const VornDocSurface& surface);
    // The faults the console pages of these surfaces would have, with no
    // page written: the desktop generator's check of the classes both
    // editions show.
    static QStringList checkShared(const QList<VornDocSurface>& surfaces, VornDocProseSet& prose);

private:
    QString surfacePage(const VornDocSurface& surface, const QString& path);
    QString basePage(const VornDocLevel& level);
    QString desktopSidePage(const VornDocSurface& surface, const QString& path);
    QString exampleSection(const VornDocSurface& surface, const VornDocProse* table, const QString& path);
    bool hasLine(const VornDocProse* table, const QString& member) const;
    QString meaning(const VornDocProse* table, const QString& tableId, const VornDocMember& member, const QString& page);
    QString levelSections(const VornDocLevel& level, const VornDocProse* table, const QString& page);
    QString staticSection(const VornDocLevel& statics, const VornDocProse* table, const QString& tableId, const QString& page);
    QString signalText(const VornDocProse* table, const QString& tableId, const VornDocMember& member, const QString& page);
    QString basePath(const QString& className) const;
    QString memberText(const VornDocProse* table, const QString& tableId, const QString& member, const QString& page);
    const VornDocProse* tableFor(const QString& id, const QString& page);
    QString indexPage(const QList<VornDocSurface>& surfaces) const;
    QString desktopIndexPage(const QList<VornDocSurface>& surfaces) const;
    QString indexRow(const VornDocSurface& surface, const QString& fromPage) const;
    void addSkeleton(const VornDocLevel& level);

    VornDocProseSet& m_prose;
    VornDocEdition m_edition;
    QStringList m_linkedPages;
    QMap<QString, VornDocLevel> m_bases;
    QStringList m_errors;
    QMap<QString, QString> m_skeletons;
};

#endif
