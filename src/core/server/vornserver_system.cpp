// The server's utility and system services: file times and the clock, MIME
// queries, event processing for scripts, URLs and the account check.

#include "vornserver.h"
#include "vornserver_p.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QThread>

#include "vorn_sslcrypt.h"
#include "vorndesktophooks.h"
#include "vornhttpconnection.h"
#include "vornfiletimes.h"
#include "vornpost.h"
#include "vornserverlog.h"
#include "vorntextfunctions.h"

namespace {

// processEvents(ms, true) works in steps of ms / 3, at most this long.
constexpr int kLongestEventStepMs = 10;
constexpr int kShortWaitMs = 3;
// What authOS() returns when no callback is registered to answer.
constexpr int kAuthTypeStandardRefusal = -1;

} // namespace

// A null socket gives false before the helper is reached.
bool VornServer::setSslPrivateKey(QAbstractSocket* socket)
{
    return socket && httpSetSslPrivateKey(socket);
}

void VornServer::log(QObject* sender, const QString& text, int level)
{
    if (logPasses(level))
        logMsg(sender, "src/core/vornserver", 0, "log", text, level, true);
}

bool VornServer::isTcpPortUsed(quint16 port) const
{
    return d->listeners.isTcpPortUsed(port);
}

bool VornServer::isUdpPortUsed(quint16 port) const
{
    return d->listeners.isUdpPortUsed(port);
}

void VornServer::wakeScreen()
{
}

void VornServer::qExit(QObject*)
{
    // No operation of this host sets a non-zero exit status to end with.
}

// Hides QObject::deleteLater() and passes the call on only in the application's own thread. From
// another thread, or without an application object, nothing is scheduled and the server stays
// alive.
void VornServer::deleteLater()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QObject::deleteLater();
}

void VornServer::update_find()
{
    d->updates.find();
}

void VornServer::update_findUrl(const QString&, int)
{
    VLOG_NS(tr("Автообновление не поддерживается вашей ОС"), 0);
}

namespace {

// The hook may be unset; that counts as a failure to open.
bool openNow(const QVariant& url)
{
    const VornDesktopHooks& desktop = VornDesktopHooks::installed();
    return desktop.openUrl ? desktop.openUrl(url) : false;
}

} // namespace

// With a delay below 1 ms the URL opens at once and the result is the hook's own. Otherwise true
// means only that the opening has been scheduled. One URL is held at a time, in d->pendingUrl.
bool VornServer::openUrl(const QVariant& prop, int tout)
{
    if (tout < 1)
        return openNow(prop);
    d->pendingUrl = prop;
    QTimer::singleShot(tout, this, &VornServer::openUrlDelay);
    return true;
}

void VornServer::openUrlDelay()
{
    if (d->pendingUrl.isValid())
        openNow(d->pendingUrl);
    // Emptied after use, so that a timer firing with nothing pending fails the isValid() test and
    // opens nothing.
    d->pendingUrl = QVariant();
}

QVariant VornServer::storageLocations()
{
    const VornDesktopHooks& desktop = VornDesktopHooks::installed();
    return desktop.storageLocations ? desktop.storageLocations() : QVariant();
}

QVariant VornServer::storageDisplayNames()
{
    const VornDesktopHooks& desktop = VornDesktopHooks::installed();
    return desktop.storageDisplayNames ? desktop.storageDisplayNames() : QVariant();
}

// "log" and ".log" both give a name such as vorn_0000002a.log, and an empty extension adds
// nothing. The number is written as eight hex digits with leading zeros. No file is created: the
// name is merely free at the moment of the check, and a taken one leads to another draw.
QString VornServer::genTempFileName(const QString& ext)
{
    const QString suffix = ext.isEmpty() || ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext;
    QString path;
    do {
        path = QDir::temp().filePath(QStringLiteral("vorn_%1%2")
                                         .arg(VORN_SSLCrypt::random_uint32(0xFFFFFFFFU), 8, 16, QLatin1Char('0'))
                                         .arg(suffix));
    } while (QFileInfo::exists(path));
    return path;
}

// The three setters below all come through here, each with a single flag, so a change made here
// reaches them too.
bool VornServer::setFileTime(const QString& fName, const QDateTime& dt, int bits_Create_Access_Write)
{
    return VornFileTimes::set(fName, dt, bits_Create_Access_Write);
}

bool VornServer::setFileCreation(const QString& fName, const QDateTime& dt)
{
    return setFileTime(fName, dt, VornFileTimes::Creation);
}

bool VornServer::setFileLastAccess(const QString& fName, const QDateTime& dt)
{
    return setFileTime(fName, dt, VornFileTimes::LastAccess);
}

bool VornServer::setFileLastWrite(const QString& fName, const QDateTime& dt)
{
    return setFileTime(fName, dt, VornFileTimes::LastWrite);
}

// setClock() reports 0 for success and otherwise an error code, from which the log text is made.
// The posts are told only after a successful change.
bool VornServer::setSystemDateTime(const QDateTime& dt)
{
    const int error = VornFileTimes::setClock(dt);
    if (error != 0) {
        VLOG(QStringLiteral("SetSystemTime() failed err %1").arg(VornTextFunctions::lastErrorString(error)), -1);
        return false;
    }
    VLOG(QStringLiteral("SetSystemTime() successful %1").arg(dt.toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"))), 1);
    // Read after the clock has been set, so the posts get the new time, and read once, so that
    // they all get the same number.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    d->posts.forEachLive(VornPostRegistry::Order::Forward, [now](VornPost* post) {
        post->updSysTime(now);
        return true;
    });
    return true;
}

QVariant VornServer::mime_ext(const QString& ext)
{
    return VornHttpConnection::mime_ext(ext);
}

QVariant VornServer::mime_all()
{
    return VornHttpConnection::mime_all();
}

QVariant VornServer::mime(const QString& fName)
{
    return VornHttpConnection::mime(fName);
}

bool VornServer::mime_isText(const QString& fName)
{
    return VornHttpConnection::mime_isText(fName);
}

// Without stepwise a single call handles pending events for up to ms and can return sooner when
// there are none. With stepwise the loop goes on until at least ms have passed.
void VornServer::runEvents(ushort ms, bool stepwise, bool sockets)
{
    if (!QCoreApplication::instance())
        return;
    // Excluding socket notifiers does not discard network events; they wait for a later round that
    // admits them.
    const QEventLoop::ProcessEventsFlags flags =
        sockets ? QEventLoop::AllEvents : QEventLoop::ProcessEventsFlags(QEventLoop::ExcludeSocketNotifiers);
    if (!stepwise) {
        QCoreApplication::processEvents(flags, ms);
        return;
    }
    // Examples: ms = 2 gives a step of 1, because 2 / 3 would be 0 and the loop would spin without
    // sleeping; ms = 20 gives 6; ms = 90 gives 10, as 30 is over the cap.
    const int step = ms < kShortWaitMs ? 1 : qMin(ms / 3, kLongestEventStepMs);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(flags, step);
        // processEvents() returns at once when nothing is pending, so the sleep is what keeps the
        // loop from using up a processor core. As a round can take longer than its step, the total
        // may run somewhat past ms.
        QThread::msleep(ulong(step));
    }
}

void VornServer::processEvents(ushort ms, bool e)
{
    runEvents(ms, e, true);
}

void VornServer::processEventsNoSocket(ushort ms, bool e)
{
    runEvents(ms, e, false);
}

void VornServer::registerAuthCallback(const QScriptValue& thisObject, const QScriptValue& function, QScriptEngine* engine)
{
    d->authCallback.set(thisObject, function, engine);
}

// A registered callback decides alone and its answer is returned as it stands. Without one the
// call has a lasting effect: it switches the server's authorization type to Vorn before it returns
// -1.
QVariant VornServer::authOS(const QString& user, const QString& password)
{
    if (d->authCallback.registered())
        return d->authCallback.ask(user, password);
    // setAuth() takes type and token together, so the current token is handed back to change the
    // type alone.
    d->dispatch.setAuth(VornServerSettings::AuthType::Vorn, d->dispatch.authToken());
    VLOG(tr("в UNIX системах не работает механизм авторизации с системными пользователями"), 0);
    VLOG(tr("чтобы использовать стандартный алгоритм, включите в конфигурации vorn.xml: auth.type = 'vorn'"), 0);
    return QVariant(kAuthTypeStandardRefusal);
}
