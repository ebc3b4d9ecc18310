#ifndef VORNDIRFLAGS_H
#define VORNDIRFLAGS_H

#include <QString>

// The names scripts give QDir's filter and sort flags, "|" between them.
class VornDirFlags
{
public:
    VornDirFlags() = delete;

    // Every name whose bits are all set, in a fixed order; "NoFilter" alone
    // for -1.
    static QString filterNames(int filter);
    // Names that are not the table's are passed over; "NoFilter" anywhere
    // gives -1.
    static int parseFilter(const QString& names);
    static QString sortNames(int sort);
    static int parseSort(const QString& names);
};

#endif
