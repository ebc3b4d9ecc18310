/*
 * Looks up one host name at a time on a thread and hands the result to scripts. lookupHost stores
 * the name, starts the thread and waits briefly for the id; run starts the lookup, records its id
 * and stays in an event loop; sl_lookedUp emits the result and ends that loop. The state they
 * share is guarded by m_mutex, and the methods ending in Locked need it held by their caller.
 */
#include "vornhostinfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QScriptEngine>

#include "vornlog.h"

namespace {

constexpr qint64 kIdWaitMs = 499;
constexpr int kEventSliceMs = 10;
constexpr unsigned long kPauseMs = 5;
constexpr unsigned long kEndWaitMs = 1000;

} // namespace

VornHostInfo::VornHostInfo(QObject* server, QObject* post, QScriptEngine* engine)
    : QThread(engine)
    , m_engine(engine)
{
    Q_UNUSED(server)
    Q_UNUSED(post)
}

VornHostInfo::~VornHostInfo()
{
    clear();
    QElapsedTimer clock;
    clock.start();
    // The quit is repeated as the thread may not have reached its event loop yet. After a second
    // the thread is killed, since a QThread must not be destroyed while it runs.
    while (isRunning() && clock.elapsed() < qint64(kEndWaitMs)) {
        quit();
        wait(kPauseMs);
    }
    if (isRunning()) {
        terminate();
        wait();
    }
}

int VornHostInfo::lookupHost(QString name)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_active) {
            VLOG(tr("ожидайте завершения предыдущего вызова"), LogError);
            return -1;
        }
    }
    // The thread of the previous lookup may still be on its way out; it must
    // be gone before it could take the new lookup for its own.
    wait();
    {
        QMutexLocker lock(&m_mutex);
        m_active = true;
        m_gaveUp = false;
        m_hostName = name;
    }
    start(QThread::InheritPriority);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_lookupId > 0 || clock.elapsed() > kIdWaitMs)
                return m_lookupId;
        }
        // Handlers may run in here and call lookupHost again; m_active then makes that call return
        // -1.
        QCoreApplication::processEvents(QEventLoop::AllEvents, kEventSliceMs);
        QThread::msleep(kPauseMs);
    }
}

void VornHostInfo::run()
{
    QEventLoop loop;
    QString name;
    {
        QMutexLocker lock(&m_mutex);
        name = m_hostName;
    }
    const int id = QHostInfo::lookupHost(name, this, SLOT(sl_lookedUp(QHostInfo)));
    bool waits = false;
    {
        QMutexLocker lock(&m_mutex);
        // Either the lookup is still wanted and its id is stored, or it was given up before the id
        // was known and is aborted now, or its result has already been handled and nothing is left
        // to wait for.
        if (m_active) {
            m_lookupId = id;
            m_loop = &loop;
            waits = true;
        } else if (m_gaveUp) {
            abandonLocked(id);
        }
    }
    if (waits)
        loop.exec();
    // A quit of the thread itself ends the lookup as well.
    QMutexLocker lock(&m_mutex);
    // The loop lives on this stack, so the pointer is cleared under the mutex before others could
    // post a quit to a dead object.
    m_loop = nullptr;
    if (m_lookupId > 0)
        abandonLocked(m_lookupId);
    m_lookupId = -1;
    m_active = false;
}

void VornHostInfo::abandonLocked(int id)
{
    QHostInfo::abortHostLookup(id);
    m_givenUpTo = qMax(m_givenUpTo, id);
}

void VornHostInfo::giveUpLocked()
{
    if (!m_active)
        return;
    if (m_lookupId > 0)
        abandonLocked(m_lookupId);
    else
        m_gaveUp = true;
    m_lookupId = -1;
    m_active = false;
    m_hostName.clear();
    // Queued, because run may have released the mutex without having entered exec yet; the posted
    // quit is delivered once the loop runs.
    if (m_loop)
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
}

// Its own lookup given up, the object takes the next one.
void VornHostInfo::abortHostLookup(int id)
{
    QHostInfo::abortHostLookup(id);
    QMutexLocker lock(&m_mutex);
    if (id > 0 && id == m_lookupId)
        giveUpLocked();
}

void VornHostInfo::clear()
{
    QMutexLocker lock(&m_mutex);
    giveUpLocked();
}

void VornHostInfo::sl_lookedUp(QHostInfo host)
{
    {
        QMutexLocker lock(&m_mutex);
        const int id = host.lookupId();
        // With m_givenUpTo at 7, a late result of lookup 7 is dropped and 8 is taken. A result may
        // also arrive before run has stored the id, hence the negative case.
        const bool awaited = m_active && id > m_givenUpTo && (m_lookupId < 0 || id == m_lookupId);
        if (!awaited)
            return;
    }
    if (host.error() != QHostInfo::NoError)
        VLOG(tr("ошибка: %1").arg(host.errorString()), LogFailure);
    // Handlers run while the lookup still counts as running.
    emit lookedUp(resultObject(host));
    QMutexLocker lock(&m_mutex);
    // A handler may have given the lookup up, and giveUpLocked has then reset the state already.
    if (!m_active)
        return;
    m_active = false;
    m_lookupId = -1;
    m_hostName.clear();
    if (m_loop)
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
}

QScriptValue VornHostInfo::resultObject(const QHostInfo& host) const
{
    if (!m_engine)
        return QScriptValue();
    QScriptValue result = m_engine->newObject();
    result.setProperty(QStringLiteral("hostName"), host.hostName());
    result.setProperty(QStringLiteral("error"), int(host.error()));
    if (host.error() != QHostInfo::NoError)
        result.setProperty(QStringLiteral("errorString"), host.errorString());
    if (host.lookupId() > 0)
        result.setProperty(QStringLiteral("lookupId"), host.lookupId());
    QScriptValue addresses = m_engine->newArray(uint(host.addresses().size()));
    for (int i = 0; i < host.addresses().size(); ++i)
        addresses.setProperty(quint32(i), host.addresses().at(i).toString());
    result.setProperty(QStringLiteral("addresses"), addresses);
    return result;
}
