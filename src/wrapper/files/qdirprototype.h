#ifndef QDIRPROTOTYPE_H
#define QDIRPROTOTYPE_H

#include <QDir>
#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QStringList>

class VornDirWatch;

// The methods of every QDir object: the directory's dates, rights, path
// and name, paths relative to it, its filter and sorting, and the engine's
// directory watcher, whose reports arrive as `changed`. Called on
// something that holds no QDir, a method logs the mistake and answers for
// the current directory.
class QDirPrototype : public QObject, public QScriptable
{
    Q_OBJECT
    Q_PROPERTY(bool isQDir READ isQDir)
    Q_PROPERTY(QString mapName READ toString)
    Q_PROPERTY(int watcherInterval READ watcherInterval WRITE setWatcherInterval)

public:
    QDirPrototype(QObject* parent, int dirType);

    bool isQDir() const;
    int watcherInterval() const;
    void setWatcherInterval(int milliseconds);

signals:
    void changed(QString, bool removed, bool isDir);

public slots:
    QScriptValue valueOf();
    QString toString();
    QScriptValue created();
    QScriptValue lastModified();
    QScriptValue lastRead();
    bool isReadable();
    bool isWritable();
    bool isExecutable();
    bool isHidden();
    QString path();
    QString name();
    bool exists();
    bool isRelative();
    bool isAbsolute();
    bool makeAbsolute();
    QScriptValue relativePath(QScriptValue file = QScriptValue());
    QScriptValue absoluteFilePath(QScriptValue file = QScriptValue());
    QString filter();
    QScriptValue setFilter(QString filter);
    QString sorting();
    QScriptValue setSorting(QString sort);
    bool watcher();
    void watcherEnable();
    void watcherDisable();
    void watcherAddPath();
    void watcherRemPath();
    QStringList watcherFiles();
    QStringList watcherDirectories();

private slots:
    void fChanged(QString path);
    void dChanged(QString path);

private:
    enum class Form { Text, TextList, FileInfo, Dir, Other };

    QDir* thisDir();
    // The directory's own file information, refreshed.
    QFileInfo dirInfo();
    Form formOf(const QScriptValue& argument, QVariant& variant) const;
    void ensureWatcher();
    void watchText(const QString& text, bool add);
    void watchArgument(const QScriptValue& argument, bool add);
    void watchArguments(bool add);
    QScriptValue withDir(const QDir& dir);

    QDir m_ownDir;
    int m_dirType;
    VornDirWatch* m_watch;
};

#endif
