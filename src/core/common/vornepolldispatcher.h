#pragma once

#include <QAbstractEventDispatcher>

#include <array>
#include <deque>
#include <vector>

class QSocketNotifier;

// The event dispatcher of a thread that holds many sockets. Qt's own polls
// every socket notifier in each pass, so a pass costs as much as the open
// connections; here the sockets wait in one epoll set and a pass looks only
// at the ready ones. Timers, posted events and wake-ups stay with Qt's own
// dispatcher, which this one wraps and which polls the epoll set as one
// descriptor among its few.
class VornEpollDispatcher : public QAbstractEventDispatcher
{
    Q_OBJECT

public:
    explicit VornEpollDispatcher(QObject* parent = nullptr);
    ~VornEpollDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    bool hasPendingEvents() override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, int interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;
    void flush() override;

    // Serves the sockets that are ready now, without waiting, unless the
    // pass under way excludes socket notifiers; false then. For work that
    // runs long within one pass and must not keep its clients waiting.
    bool serveReadySockets();

private:
    // The notifiers of one descriptor, by QSocketNotifier::Type, which of
    // them wait in the queue of the pass, and what the epoll set holds of it.
    struct Watch
    {
        std::array<QSocketNotifier*, 3> notifiers{};
        std::array<bool, 3> queued{};
        quint32 events = 0;
        bool polledByInner = false;
    };

    bool ownsNotifier(QSocketNotifier* notifier) const;
    Watch& watchOf(int fd);
    void updateEpollSet(int fd, Watch& watch);
    void takeReadySockets();
    void queueReady(int fd, quint32 events);
    void activateQueued();

    QAbstractEventDispatcher* m_inner = nullptr;
    QSocketNotifier* m_epollNotifier = nullptr;
    bool m_creatingEpollNotifier = false;
    int m_epollFd = -1;
    std::vector<Watch> m_watches;
    std::deque<std::pair<int, int>> m_queue;
    // The innermost pass under way leaves socket notifiers for later.
    bool m_socketsExcluded = false;
};
