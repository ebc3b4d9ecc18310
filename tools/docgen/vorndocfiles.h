#ifndef VORNDOCFILES_H
#define VORNDOCFILES_H

#include <QMap>
#include <QString>
#include <QStringList>

// The generated files of docs/ as relative path to text: written into a
// docs folder, whose reference/ then holds nothing else, or compared with
// one.
class VornDocFiles
{
public:
    static QStringList write(const QString& folder, const QMap<QString, QString>& files);
    // Every difference: a file missing, one that differs (with its first
    // differing line) and one that the generator does not write.
    static QStringList compare(const QString& folder, const QMap<QString, QString>& files);

private:
    static QStringList existing(const QString& folder);
};

#endif
