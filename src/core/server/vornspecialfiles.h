#ifndef VORNSPECIALFILES_H
#define VORNSPECIALFILES_H

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class QObject;
class VornConfigDom;

// Special file names: "word@path" names path below the folder that the
// configuration gives for word (folders/@word; "home" is the user's home),
// a name without '@' is a file name or is searched in the include folders
// (folders/@inc0 ...). Where a function takes ok and dt, ok tells whether
// the file was found and dt gets its modification time.
class VornSpecialFiles
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    VornSpecialFiles(QObject* owner, const VornConfigDom& config);

    // The names tried, in order, for the index of a folder.
    void setDefaultFiles(const QStringList& names) { m_defFiles = names; }
    const QStringList& defaultFiles() const { return m_defFiles; }

    QString parse(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr, QString* realFileName = nullptr);
    // The absolute path that the name word + "@" + tail names below word's
    // folder, found without a look at the disk and without forming the
    // name; empty when it names no such path.
    QString folderFile(const QString& word, const QString& tail);
    // A name with '@' that exists, else the first include folder holding
    // the name; folders end in '/'.
    QString find(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr, QString* realFileName = nullptr);
    // Only files count, not folders.
    bool exists(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr);
    bool isDir(const QString& sname);
    bool isFile(const QString& sname);
    // A plain name without a dot counts as text.
    QString suffix(const QString& sname);
    // The first default file present in dir.
    QString defaultIndex(const QString& dir);
    // The text of the file (of the folder's index); sname itself when a
    // folder has no index.
    QString read(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr, QString* realFileName = nullptr);
    // The text of the file, else the error text, which is logged too.
    QString include(const QString& sname);
    // A hash of the place and modification time; empty when missing.
    QString eTag(const QString& fname);

private:
    QString folderAttribute(const QString& name) const;
    // The folder of a word as the start of its paths: absolute, single
    // slashes, ending in '/'; empty for a word without an absolute folder.
    QString folderPrefix(const QString& word);
    QString folderPath(const QString& sname);
    QString folderPath(const QString& word, const QString& tail);

    QObject* m_owner;
    const VornConfigDom& m_config;
    QStringList m_defFiles;
    // Every static request names its folder: read once per revision of the
    // configuration, not from the document each time.
    QHash<QString, QString> m_prefixes;
    quint64 m_prefixesRevision = 0;
};

#endif
