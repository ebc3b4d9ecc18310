#ifndef QFILEINFOJS_H
#define QFILEINFOJS_H

#include <QDir>
#include <QFileInfo>
#include <QMetaType>
#include <QString>

class QFile;

// The file information that scripts hold as QFileInfo objects: Qt's file
// information, whether the path is a sequential device (then only its name
// counts), and a base directory the relative texts are formed against.
// Every way of setting the path makes it absolute, stores the base and
// looks once more for a path that does not exist, saying so on Qt's
// message log.
class QFileInfoJs
{
public:
    // The program directory; the base is the current directory.
    QFileInfoJs();
    explicit QFileInfoJs(const QString& path);
    explicit QFileInfoJs(const QFile& file);
    QFileInfoJs(const QString& dirText, const QString& name);
    QFileInfoJs(const QDir& dir, const QString& name);
    // A device is copied as it is; anything else is resolved anew.
    QFileInfoJs(const QFileInfoJs& other);
    explicit QFileInfoJs(const QFileInfo& info);
    QFileInfoJs(const QDir& dir, const QFileInfo& info);
    // Copies the three parts without resolving.
    QFileInfoJs& operator=(const QFileInfoJs& other);

    // A relative path is taken inside `dir`, which becomes the base.
    void setFile(const QDir& dir, const QString& path);
    // A device keeps its base.
    void setBaseDir(const QDir& dir);
    // Whether the path is a character device, a pipe or a socket that may
    // be read. It is only looked at, never opened, so neither a pipe
    // without a writer nor a terminal can hold the caller up or adopt it.
    bool checkSequential(bool useCache);

    // Drops the cached metadata. Qt answers exists() wrongly for a path
    // that went away when another query came first, so it comes first.
    void refresh();

    QFileInfo& info() { return m_info; }
    const QFileInfo& info() const { return m_info; }
    bool isSequential() const { return m_sequential; }
    const QDir& baseDir() const { return m_baseDir; }

    // The absolute path, with "/" after anything that is no regular file;
    // a device's name.
    QString filePathOf() const;
    QString currentPathText() const;
    QString absolutePathText() const;
    // The containing directory relative to `dir`, "./" first.
    QString relativePathText(const QDir& dir) const;
    // The file relative to `dir`, "./" first.
    QString relativeFilePathText(const QDir& dir) const;

private:
    void resolve(const QDir& base, bool useCache, const char* function);
    QString relativeText(const QDir& dir, const QString& target, bool directory) const;

    QFileInfo m_info;
    bool m_sequential = false;
    QDir m_baseDir;
};

Q_DECLARE_METATYPE(QFileInfoJs)
Q_DECLARE_METATYPE(QDir)

#endif
