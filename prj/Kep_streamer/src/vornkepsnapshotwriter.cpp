/*
 * Runs one snapshot job after another on a private thread. A submitted job is copied and posted to
 * an object living there, write turns it into a file, and the outcome is posted back to the
 * writer's own thread, where the signal is emitted. The destructor waits for the private thread to
 * end.
 */
#include "vornkepsnapshotwriter.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include "vornkepsnapshot.h"

VornKepSnapshotWriter::VornKepSnapshotWriter(QObject* parent)
    : QObject(parent)
    , m_inThread(new QObject)
{
    m_thread.setObjectName(QStringLiteral("kep_snapshots"));
    m_inThread->moveToThread(&m_thread);
    m_thread.start();
}

// A snapshot being written is finished first: its file is not left cut.
VornKepSnapshotWriter::~VornKepSnapshotWriter()
{
    m_thread.quit();
    m_thread.wait();
}

void VornKepSnapshotWriter::submit(const Job& job)
{
    QMetaObject::invokeMethod(
        m_inThread.get(),
        [this, job] {
            const Outcome outcome = write(job);
            QMetaObject::invokeMethod(this, [this, outcome] { emit written(outcome); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

VornKepSnapshotWriter::Outcome VornKepSnapshotWriter::write(const Job& job)
{
    Outcome outcome;
    outcome.wholeBuffer = job.wholeBuffer;
    QDir().mkpath(job.dir);
    QString path;
    const int fd = VornKepSnapshot::create(job.dir, job.name, &path);
    if (fd < 0) {
        // Saved at once, as building the text below could change errno.
        const int error = errno;
        outcome.failure = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return outcome;
    }
    outcome.path = path;
    QFile file;
    file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    const bool whole = job.wholeBuffer
        ? VornKepSnapshot::writeBuf(file, job.bytes.constData(), job.bytes.size(), job.fill)
        : VornKepSnapshot::writeCsv(file, job.bytes);
    if (!whole || !file.flush())
        outcome.failure = QStringLiteral("%1: %2").arg(path, file.errorString());
    // Taken while the file is open, and after a failed write too, so the bytes of a partial file
    // reach the outcome.
    outcome.bytes = file.size();
    file.close();
    // Runs once the new file exists, so that file counts towards the number kept.
    VornKepSnapshot::prune(job.dir, job.keep);
    return outcome;
}
