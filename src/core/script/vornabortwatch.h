#ifndef VORNABORTWATCH_H
#define VORNABORTWATCH_H

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

// The thread of the evaluation aborter: it is never blocked by a script,
// so it can see a stop deadline pass or a descriptor become readable while
// the main thread evaluates.
class VornAbortWatch
{
public:
    // Runs in the watch thread; receiver and member are those of watch().
    using Fire = std::function<void(const QString& reason, bool persistent, QObject* receiver, const char* member)>;

    explicit VornAbortWatch(Fire fire);
    ~VornAbortWatch();

    void setDeadline(int ms, const QString& reason);
    void clearDeadline();
    // The receiver calls unwatch() before it goes away.
    void watch(int fd, const QString& reason, QObject* receiver, const char* member);
    void unwatch();

private:
    using Clock = std::chrono::steady_clock;

    void run();
    int pollTimeoutMs() const;
    void wake();
    void drainWake();
    bool fireDeadline(std::unique_lock<std::mutex>& lock);
    void fireReadable(std::unique_lock<std::mutex>& lock);

    Fire m_fire;
    std::mutex m_mutex;
    bool m_quit = false;
    bool m_hasDeadline = false;
    Clock::time_point m_deadline;
    QString m_deadlineReason;
    int m_fd = -1;
    QString m_fdReason;
    QObject* m_receiver = nullptr;
    QByteArray m_member;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

#endif
