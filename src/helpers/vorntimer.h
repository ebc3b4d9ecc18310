#ifndef VORNTIMER_H
#define VORNTIMER_H

#include <QElapsedTimer>
#include <QObject>

class QScriptEngine;
class QTimer;

// The scripts' `Timer`: repeating or single-shot, with the time left until
// its next timeout. A child of its post.
class VornTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active)
    Q_PROPERTY(int interval READ interval WRITE setInterval)
    Q_PROPERTY(bool singleShot READ singleShot WRITE setSingleShot)
    Q_PROPERTY(qlonglong elapsed READ elapsed)
    Q_PROPERTY(bool hasExpired READ hasExpired)

public:
    // Made by the script constructor with the server, the post (its parent)
    // and the engine; it needs the post only.
    VornTimer(QObject* server, QObject* post, QScriptEngine* engine);
    ~VornTimer() override;

    bool active() const;
    int interval() const;
    void setInterval(int ms);
    bool singleShot() const { return m_singleShot; }
    void setSingleShot(bool on) { m_singleShot = on; }
    qlonglong elapsed() const;
    // False before the first start.
    bool hasExpired() const;

signals:
    void timeout();

public slots:
    // 0 and below keep the interval.
    void single(int ms = 0);
    void start(int ms = 0);
    void stop();

protected slots:
    void slotTimeout();

private:
    void restart(int ms);

    QTimer* m_timer;
    QElapsedTimer m_clock;
    bool m_singleShot = false;
};

#endif
