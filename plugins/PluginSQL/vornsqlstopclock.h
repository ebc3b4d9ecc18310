#ifndef VORNSQLSTOPCLOCK_H
#define VORNSQLSTOPCLOCK_H

#include <QDeadlineTimer>
#include <QObject>

// How long a connection that goes away may still work on its queued tasks:
// the host's timeout_end, counted from the stop of the connection's post
// when one was announced, else from the moment the connection goes. The
// whole stop of the host has to end within that time.
class VornSqlStopClock : public QObject
{
    Q_OBJECT
public:
    // Watches the post among `object`'s ancestors, when there is one.
    explicit VornSqlStopClock(QObject* object);

    QDeadlineTimer deadline() const;
    // The host's timeout_end: the longest anything may hold its stop.
    static int timeoutEndMs();

private slots:
    void postStopping();

private:
    QDeadlineTimer m_deadline {QDeadlineTimer::Forever};
};

#endif
