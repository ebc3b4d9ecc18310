#ifndef VORNPROGRAMSEARCH_H
#define VORNPROGRAMSEARCH_H

#include <QString>

// Where the program a script names is found: the name itself (against the
// current directory), then each PATH entry. Only regular files with the
// executable bit count, so a directory or a data file of that name earlier
// in the search does not hide the program behind it.
class VornProgramSearch
{
public:
    struct Found
    {
        // The absolute path, or the name unchanged when nothing was found.
        QString program;
        // The file name, for trace texts.
        QString displayName;
    };

    static Found resolve(const QString& program);
    // The PATH entries alone (an empty entry is the current directory):
    // the absolute path of the first match, else an empty text.
    static QString inPath(const QString& name);

private:
    static bool isProgram(const QString& path);
};

#endif
