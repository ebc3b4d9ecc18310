#ifndef VORNDOCFILES_H
#define VORNDOCFILES_H

#include <QMap>
#include <QString>
#include <QStringList>

#include "vorndocsurface.h"

// The generated files of docs/ as relative path to text: written into a
// docs folder, whose reference/ then holds nothing else, or compared with
// one. Each edition's generator owns its part of reference/: the desktop's
// reference/desktop/, the console's the rest.
class VornDocFiles
{
public:
    static QStringList write(const QString& folder, const QMap<QString, QString>& files, VornDocEdition edition);
    // Every difference: a file missing, one that differs (with its first
    // differing line) and one that the generator does not write.
    static QStringList compare(const QString& folder, const QMap<QString, QString>& files, VornDocEdition edition);
    // The pages missing from a docs folder.
    static QStringList missing(const QString& folder, const QStringList& pages);

private:
    static QStringList existing(const QString& folder, VornDocEdition edition);
};

#endif
