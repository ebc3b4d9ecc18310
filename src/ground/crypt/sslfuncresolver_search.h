#ifndef SSLFUNCRESOLVER_SEARCH_H
#define SSLFUNCRESOLVER_SEARCH_H

#include <QString>
#include <QStringList>

// Directories scanned for libcrypto, in order: LD_LIBRARY_PATH, the system
// library directories, then those of the objects already loaded.
QStringList myLibCryptoDirs();

// Every "libcrypto.*" file of those directories, newest version first per directory.
QStringList myFindAllLibCrypto();

// Version order of library file names: true when a goes before b.
bool myLibGreaterThan(const QString& a, const QString& b);

#endif
