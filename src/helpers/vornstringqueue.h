#ifndef VORNSTRINGQUEUE_H
#define VORNSTRINGQUEUE_H

#include <QList>
#include <QObject>
#include <QString>

class QScriptEngine;
class QTimer;

// The scripts' `StringQueue`: the newest texts of a post (messages, events)
// with their times, for a page's list. A child of its post.
class VornStringQueue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double intervalSec READ intervalSec WRITE setIntervalSec)
    Q_PROPERTY(bool enableTimeRevision READ enableTimeRevision WRITE setEnableTimeRevision)
    Q_PROPERTY(int maxSize READ maxSize WRITE setMaxSize)
    Q_PROPERTY(int timeRevisionMs READ timeRevisionMs WRITE setTimeRevisionMs)
    Q_PROPERTY(double currentTimeSec READ currentTimeSec)
    Q_PROPERTY(QString currentTimeTxt READ currentTimeTxt)
    Q_PROPERTY(int length READ size)
    Q_PROPERTY(int size READ size)

public:
    struct Entry
    {
        QString text;
        double time = 0;
    };

    // Made by the script constructor with the server, the post (its parent)
    // and the engine; it needs the post only.
    VornStringQueue(QObject* server, QObject* post, QScriptEngine* engine);

    double intervalSec() const { return m_intervalSec; }
    void setIntervalSec(double sec) { m_intervalSec = qMax(sec, 0.0); }
    bool enableTimeRevision() const { return m_enableTimeRevision; }
    void setEnableTimeRevision(bool on) { m_enableTimeRevision = on; }
    int maxSize() const { return m_maxSize; }
    void setMaxSize(int size);
    int timeRevisionMs() const;
    void setTimeRevisionMs(int ms);
    double currentTimeSec() const;
    QString currentTimeTxt() const;
    int size() const { return m_entries.size(); }

    Q_INVOKABLE void append(QString string);
    Q_INVOKABLE QString getFuncUpdateJsArray(QString strTime);

protected slots:
    void revision();

private:
    QList<Entry> m_entries;
    QTimer* m_revisionTimer;
    double m_intervalSec = 600;
    bool m_enableTimeRevision = false;
    int m_maxSize = 10;
};

#endif
