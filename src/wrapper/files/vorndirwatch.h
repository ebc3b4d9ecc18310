#ifndef VORNDIRWATCH_H
#define VORNDIRWATCH_H

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

class QDir;
class QFileSystemWatcher;

// The directory watcher of one engine's QDir objects. Bursts of
// notifications for a path fold into one report, given once the path has
// been quiet for the interval (twice the interval for a directory).
class VornDirWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultInterval = 500;
    static constexpr int kShortestInterval = 100;
    static constexpr int kLongestInterval = 5000;

    explicit VornDirWatch(QObject* parent);
    ~VornDirWatch() override;

    int interval() const { return m_interval; }
    // Values outside 100 to 5000 ms are passed over.
    void setInterval(int milliseconds);

    bool exists() const { return m_watcher != nullptr; }
    bool watchesDirectory(const QString& path) const;
    QStringList files() const;
    QStringList directories() const;

    // The directory and then its entries; nothing when it is watched.
    void addDirectory(const QDir& dir, const QString& path);
    void removeDirectory(const QDir& dir, const QString& path);
    void addFile(const QString& path);
    void removeFile(const QString& path);
    // Creates the watcher when there is none; `receiver` gets its signals.
    void ensure(QObject* receiver, const char* fileSlot, const char* dirSlot);

    // A notification from the watcher.
    void notified(const QString& path, bool isDir);

    // The names the directory lists under its own filters, files only
    // unless they ask for all directories, each as an absolute path.
    static QStringList entriesOf(const QDir& dir);

signals:
    void changed(const QString& path, bool removed, bool isDir);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct PendingChange
    {
        int timerId = 0;
        bool isDir = false;
        QString path;
        QElapsedTimer quiet;
    };

    QFileSystemWatcher* m_watcher = nullptr;
    int m_interval = kDefaultInterval;
    QHash<QString, std::shared_ptr<PendingChange>> m_byPath;
    QHash<int, std::shared_ptr<PendingChange>> m_byTimer;
};

#endif
