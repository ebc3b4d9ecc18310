/*
 * Runs the expiry of log series from a timer and creates the process's logger on first demand. The
 * timer and the logger are both noted in the shared log state, where a later logger finds a timer
 * left over and the destructor withdraws its own entry.
 */
#include "vornloggerlight.h"

#include <QThread>
#include <QTimer>

#include <cstdio>

#include "logstate.h"
#include "vornlog.h"
#include "vornlog_p.h"

namespace {

// A timer of another thread may only be deleted by its own event loop.
void disposeTimer(QTimer* timer)
{
    if (timer->thread() == QThread::currentThread())
        delete timer;
    else
        timer->deleteLater();
}

} // namespace

VornLoggerLight::VornLoggerLight(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("logger"));
    restartOverflowClock();
    initLogCodec();
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);

    LogState& state = logState();
    if (state.expiryTimer)
        disposeTimer(state.expiryTimer);
    m_expiryTimer = new QTimer(this);
    state.expiryTimer = m_expiryTimer;
    // Queued, so the expiry pass runs from the event loop of this object's thread.
    connect(m_expiryTimer, &QTimer::timeout, this, &VornLoggerLight::expire_messages,
            Qt::QueuedConnection);
    m_expiryTimer->start(logExpireInterval());
}

VornLoggerLight::~VornLoggerLight()
{
    delete m_expiryTimer;
    LogState& state = logState();
    // A logger that was never registered here must not clear the entry of another.
    if (state.logger == this)
        state.logger.clear();
}

// May be called from any thread; the timer is restarted in its own.
void VornLoggerLight::restartTimer(int ms)
{
    if (m_expiryTimer)
        QMetaObject::invokeMethod(m_expiryTimer, "start", Qt::AutoConnection, Q_ARG(int, ms));
}

void VornLoggerLight::expire_messages()
{
    expireSeries();
}

VornLoggerLight* createLogger(QObject* parent)
{
    LogState& state = logState();
    // Later calls return the existing logger: their parent is ignored and the log directory is not
    // reset.
    if (!state.logger) {
        state.logger = new VornLoggerLight(parent);
        setLogDir(QString());
    }
    return state.logger;
}
