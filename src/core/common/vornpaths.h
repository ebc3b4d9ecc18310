#ifndef VORNPATHS_H
#define VORNPATHS_H

#include <QDir>
#include <QString>

// Search order for relative names: the given directory, the current
// directory, the program directory, the installation root. Empty when the
// name exists in none of them.
QString absolutePathInDir(const QString& name, const QDir& dir);
QString relativePathInDir(const QString& name, const QDir& dir);
QString relativeDirPath(const QDir& dir, const QDir& base);

#endif
