#ifndef VORNHOSTINFO_H
#define VORNHOSTINFO_H

#include <QHostInfo>
#include <QMutex>
#include <QPointer>
#include <QScriptValue>
#include <QThread>

class QEventLoop;
class QScriptEngine;

// The scripts' `HostInfo`: one host name lookup at a time, on a thread of
// its own, whose result reaches the scripts of the creating thread through
// `lookedUp`. A child of the engine that made it.
class VornHostInfo : public QThread
{
    Q_OBJECT
public:
    // Made by the script constructor with the server, the post and the
    // engine (its parent); it needs the engine only.
    VornHostInfo(QObject* server, QObject* post, QScriptEngine* engine);
    ~VornHostInfo() override;

signals:
    void lookedUp(QScriptValue result);

public slots:
    // The lookup's id, or -1 when another one runs or the id did not come
    // within half a second (the result follows all the same).
    int lookupHost(QString name);
    void abortHostLookup(int id);
    void clear();

private slots:
    void sl_lookedUp(QHostInfo host);

protected:
    void run() override;

private:
    void giveUpLocked();
    void abandonLocked(int id);
    QScriptValue resultObject(const QHostInfo& host) const;

    QPointer<QScriptEngine> m_engine;
    // Shared with the lookup thread.
    QMutex m_mutex;
    // A lookup is under way: from lookupHost until its result has been
    // handled or it was given up.
    bool m_active = false;
    // Given up before its id was known: the thread aborts it once it is.
    bool m_gaveUp = false;
    int m_lookupId = -1;
    QString m_hostName;
    QEventLoop* m_loop = nullptr;
    // Ids grow with every lookup of the process: a result of this id or
    // below belongs to a lookup given up, however late it comes.
    int m_givenUpTo = 0;
};

#endif
