#ifndef VORNFILE_H
#define VORNFILE_H

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QScriptValue>
#include <QVariant>

class QFileSystemWatcher;
class QScriptEngine;

// The scripts' `File`: a file opened by path, by special file name or by a
// QFileInfo value, read and written as bytes or text, optionally watched;
// with static path functions that the server's functions of the same names
// call. A child of the engine that made it; its post raises its errors.
class VornFile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString absoluteFilePath READ absoluteFilePath)
    Q_PROPERTY(qlonglong size READ size)
    Q_PROPERTY(QString mode READ mode)
    Q_PROPERTY(qlonglong pos READ pos)
    Q_PROPERTY(bool atEnd READ atEnd)
    Q_PROPERTY(bool watcher READ watcher WRITE setWatcher)

public:
    VornFile(QObject* server, QObject* post, QScriptEngine* engine);
    ~VornFile() override;

    // Reads of more bytes than this are refused: a script's mistake must not
    // take the host's memory, nor a device without end its time.
    static constexpr qint64 kReadLimit = 16 * 1024 * 1024;

    QString name() const;
    QString absoluteFilePath() const;
    qlonglong size() const;
    QString mode() const { return m_mode; }
    qlonglong pos();
    bool atEnd() const { return !m_file.isOpen() || m_file.atEnd(); }
    bool watcher() const { return m_watcher != nullptr; }
    void setWatcher(bool on);

signals:
    void fileChanged(QString path);

public slots:
    int data(QByteArray* arr);
    QByteArray* data();

public:
    Q_INVOKABLE bool open(QScriptValue sname, QString mode = QStringLiteral("r"));
    Q_INVOKABLE void flush();
    Q_INVOKABLE void close();
    Q_INVOKABLE bool isOpen() const { return m_file.isOpen(); }
    Q_INVOKABLE bool rename(QString newName);
    Q_INVOKABLE bool remove(QString fname = QString());
    Q_INVOKABLE bool seek(qlonglong pos);
    Q_INVOKABLE qlonglong write(QScriptValue data);
    Q_INVOKABLE qlonglong writeConv(QScriptValue data, QString codecName = QStringLiteral("UTF-8"));
    Q_INVOKABLE QString readAllStr(QString codecName = QString());
    Q_INVOKABLE QString readLine(QString codecName = QString());
    Q_INVOKABLE QVariant readByteArr(qlonglong cntByte = -1);
    Q_INVOKABLE QVariant readArr(qlonglong cntByte = -1);
    Q_INVOKABLE qlonglong readToObj(QObject* object, qlonglong cntBytes = -1);
    Q_INVOKABLE void clearWatcher();
    Q_INVOKABLE static bool exists(QString fileName);
    Q_INVOKABLE static bool isFile(QString fileName);
    Q_INVOKABLE static bool isDir(QString fileName);
    Q_INVOKABLE static QString suffix(QString fileName);
    Q_INVOKABLE static bool remFile(QString fileName);
    Q_INVOKABLE static bool mkdir(QString dirName);
    Q_INVOKABLE static bool rmdir(QString dirName);
    Q_INVOKABLE static bool mkpath(QString dirPath);
    Q_INVOKABLE static bool rmpath(QString dirPath);
    Q_INVOKABLE static QString separator();
    Q_INVOKABLE static QString currentPath();
    Q_INVOKABLE static QString homePath();
    Q_INVOKABLE static QString rootPath();
    Q_INVOKABLE static QString tempPath();
    Q_INVOKABLE static QString genTempFileName(QString ext = QString());

private:
    bool refuse(const QString& text);
    QString nameOf(const QScriptValue& sname, bool* refused);
    // The bytes from the position on, up to `count` (all for a negative
    // one), or nothing when that is more than the limit.
    QByteArray readBounded(qint64 count);
    QByteArray readLineBytes();
    qint64 writeBytes(const QByteArray& bytes);
    static bool bytesOf(const QScriptValue& data, QByteArray* bytes);
    static QString recoded(const QString& text, const QString& codecName);

    QPointer<QObject> m_server;
    QPointer<QObject> m_post;
    QFile m_file;
    QString m_mode;
    QFileSystemWatcher* m_watcher = nullptr;
    QByteArray m_buffer;
};

#endif
