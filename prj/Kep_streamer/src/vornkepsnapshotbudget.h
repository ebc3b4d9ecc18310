#ifndef VORNKEPSNAPSHOTBUDGET_H
#define VORNKEPSNAPSHOTBUDGET_H

#include <QString>

#include <deque>
#include <functional>

// What the snapshots of all clients together may write in a sliding minute:
// so many files and so many bytes. Past either, a snapshot is refused, and
// so is a "buf" while another is still being written: each holds a copy of
// the whole receive buffer until its file is written.
class VornKepSnapshotBudget
{
public:
    static constexpr qint64 windowMs = 60000;
    static constexpr int defaultFiles = 30;
    static constexpr int defaultMiB = 256;
    static constexpr qint64 mebibyte = 1024 * 1024;

    enum Verdict { Granted, FilesSpent, BytesSpent, BufferBusy };
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit VornKepSnapshotBudget(Clock clock = Clock());

    void setLimits(int files, int mebibytes);
    int files() const { return m_files; }
    int mebibytes() const { return int(m_bytes / mebibyte); }

    Verdict ask(bool wholeBuffer);
    // A snapshot has been handed to the writer; its file counts from now.
    void started(bool wholeBuffer);
    // Its file is written (or failed, with 0 bytes); its bytes count from now.
    void finished(bool wholeBuffer, qint64 bytes);

    // The answer to a refused command: the command, then why.
    QString refusal(Verdict verdict, const QString& command) const;

private:
    struct Written
    {
        qint64 atMs;
        qint64 bytes;
    };

    void forgetOlderThanTheWindow();

    Clock m_clock;
    int m_files = defaultFiles;
    qint64 m_bytes = defaultMiB * mebibyte;
    std::deque<qint64> m_startedAt;
    std::deque<Written> m_written;
    qint64 m_bytesInWindow = 0;
    int m_buffersWriting = 0;
};

#endif
