#ifndef VORNKEPSNAPSHOTWRITER_H
#define VORNKEPSNAPSHOTWRITER_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <memory>

// Writes snapshot files on a thread of its own, one after the other, so
// that the event loop goes on handing frames over while a 64 MiB buffer is
// searched for its older pass and written. A snapshot is handed over with
// the bytes it is made of; the outcome comes back as a signal.
class VornKepSnapshotWriter : public QObject
{
    Q_OBJECT
public:
    struct Job
    {
        // "buf": `bytes` are the whole receive buffer and `fill` its write
        // position; "csv": `bytes` are the frame listed, or none.
        bool wholeBuffer = false;
        QByteArray bytes;
        int fill = 0;
        QString dir;
        QString name;
        // Snapshot files the folder keeps.
        int keep = 100;
    };
    struct Outcome
    {
        bool wholeBuffer = false;
        // Empty when no file was created.
        QString path;
        qint64 bytes = 0;
        // Why the file is missing or not whole; empty when it is.
        QString failure;
    };

    explicit VornKepSnapshotWriter(QObject* parent = nullptr);
    ~VornKepSnapshotWriter() override;

    void submit(const Job& job);

signals:
    void written(const VornKepSnapshotWriter::Outcome& outcome);

private:
    static Outcome write(const Job& job);

    QThread m_thread;
    std::unique_ptr<QObject> m_inThread;
};

#endif
