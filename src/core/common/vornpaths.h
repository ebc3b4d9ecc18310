#ifndef VORNPATHS_H
#define VORNPATHS_H

#include <QDir>
#include <QString>

#include <functional>

// Search order for relative names: the given directory, the current
// directory, the program directory, the installation root. Empty when the
// name exists in none of them.
QString absolutePathInDir(const QString& name, const QDir& dir);
QString relativePathInDir(const QString& name, const QDir& dir);
QString relativeDirPath(const QDir& dir, const QDir& base);

// The folders scripts read by the same names on the server and on File.
QString directorySeparator();
QString currentDirPath();
QString homeDirPath();
QString rootDirPath();
QString tempDirPath();
// A path in the temporary folder that no file has yet: baseName makes a new
// candidate for each try.
QString freeTempFileName(const std::function<QString()>& baseName);

#endif
