/*
 * Builds the ordered list of libcrypto files that the resolver tries to load. The directories come
 * from the environment, a fixed table and the objects already loaded into the process. Each
 * directory is listed and sorted by version on its own, so directory order outranks version.
 */
#include "sslfuncresolver_search.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <link.h>

#include <algorithm>
#include <cstddef>

namespace {

const char* const systemLibDirs[] = {
    "/lib", "/usr/lib", "/usr/local/lib",
    "/lib64", "/usr/lib64", "/usr/local/lib64",
    "/lib32", "/usr/lib32", "/usr/local/lib32",
};

// A nonzero return stops dl_iterate_phdr. Objects without a name, as the main program usually is,
// are skipped.
int myDlIterateCallback(dl_phdr_info* info, size_t size, void* data)
{
    // An older record layout that lacks the name field ends the walk.
    if (size < offsetof(dl_phdr_info, dlpi_name) + sizeof(info->dlpi_name))
        return 1;
    const QString name = QString::fromLocal8Bit(info->dlpi_name);
    if (!name.isEmpty())
        static_cast<QSet<QString>*>(data)->insert(QFileInfo(name).absolutePath());
    return 0;
}

bool isDecimal(const QString& part)
{
    return !part.isEmpty()
        && std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// -1: a goes first, 1: b goes first, 0: equal.
int comparePart(const QString& a, const QString& b)
{
    // Numbers compare by value, so 10 goes before 9; one too large for 64 bits falls back to text
    // order.
    if (isDecimal(a) && isDecimal(b)) {
        bool okA = false;
        bool okB = false;
        const qulonglong numA = a.toULongLong(&okA);
        const qulonglong numB = b.toULongLong(&okB);
        if (okA && okB)
            return numA == numB ? 0 : (numA > numB ? -1 : 1);
    }
    const int order = a.compare(b);
    return order == 0 ? 0 : (order > 0 ? -1 : 1);
}

} // namespace

bool myLibGreaterThan(const QString& a, const QString& b)
{
    const QStringList partsA = a.split(QLatin1Char('.'));
    const QStringList partsB = b.split(QLatin1Char('.'));
    // Part 0, the base name, is skipped. For "libcrypto.so.1.1" against "libcrypto.so.1.0.2", "so"
    // and "1" tie, then 1 beats 0 and a goes first.
    for (int i = 1; i < partsB.size(); ++i) {
        if (i >= partsA.size())
            return false;
        const int order = comparePart(partsA.at(i), partsB.at(i));
        if (order != 0)
            return order < 0;
    }
    // With all shared parts equal, the longer name goes first, so "libcrypto.so.3" precedes
    // "libcrypto.so".
    return partsA.size() > partsB.size();
}

QStringList myLibCryptoDirs()
{
    QStringList dirs = QString::fromLatin1(qgetenv("LD_LIBRARY_PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const char* dir : systemLibDirs)
        dirs << QString::fromLatin1(dir);
    QSet<QString> loaded;
    dl_iterate_phdr(myDlIterateCallback, &loaded);
    // The set removes duplicates among these directories but gives them no fixed order.
    dirs << loaded.values();
    return dirs;
}

QStringList myFindAllLibCrypto()
{
    QStringList candidates;
    for (const QString& dir : myLibCryptoDirs()) {
        QStringList names = QDir(dir).entryList({QStringLiteral("libcrypto.*")}, QDir::Files);
        // Mixed numeric and text parts need not order strictly; a stable
        // merge sort stays in bounds whatever the names.
        std::stable_sort(names.begin(), names.end(), myLibGreaterThan);
        for (const QString& name : names)
            candidates << dir + QLatin1Char('/') + name;
    }
    return candidates;
}
