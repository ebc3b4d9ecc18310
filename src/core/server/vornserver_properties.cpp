// The server's properties as scripts read and write them.

#include "vornserver.h"
#include "vornserver_p.h"

#include <QtNetwork/QSslSocket>

#include "vornlog.h"
#include "vornserverprocess.h"

namespace {

// Bounds of the properties that scripts write.
constexpr int kTimeoutEndMinMs = 1000;
constexpr int kTimeoutEndMaxMs = 600000;
constexpr int kDelayAnsMaxMs = 1000;
// This is 4 MiB, which setMaxSizeBodyPOST falls back to for values below 1.
constexpr int kDefaultBodyLimit = 4194304;

} // namespace

bool VornServer::requestPause() const
{
    return d->paused;
}

void VornServer::setRequestPause(bool on)
{
    d->paused = on;
}

bool VornServer::serviceStopping() const
{
    return d->serviceStopping;
}

void VornServer::setServiceStopping(bool on)
{
    d->serviceStopping = on;
}

int VornServer::maxPendingConnections() const
{
    return d->listeners.maxPendingConnections();
}

void VornServer::setMaxPendingConnections(int value)
{
    d->listeners.setMaxPendingConnections(value);
}

// The value lives in VornServerProcess and not in this server's own data, like the other
// properties that go through instance(). waitPostsEnding takes it as its limit in milliseconds.
int VornServer::timeout_end() const
{
    return VornServerProcess::instance().timeoutEnd;
}

void VornServer::setTimeout_end(int ms)
{
    // Values out of range are moved to the nearest bound and not refused: 500 becomes 1000, and
    // 700000 becomes 600000.
    VornServerProcess::instance().timeoutEnd = qBound(kTimeoutEndMinMs, ms, kTimeoutEndMaxMs);
}

QString VornServer::language() const
{
    return d->language;
}

bool VornServer::supportsSsl() const
{
    return QSslSocket::supportsSsl();
}

// Reading milliseconds leaves the measurement running, unlike the microsecond and nanosecond
// readings.
qlonglong VornServer::etimer_ms() const
{
    return d->etimer.elapsed();
}

qlonglong VornServer::etimer_us() const
{
    // The value comes from etimer_ns(), so this reading restarts the timer too. The division drops
    // the remainder: 1999 ns gives 1.
    return etimer_ns() / 1000;
}

// Reading the nanoseconds starts the next measurement.
qlonglong VornServer::etimer_ns() const
{
    // Must be read before the restart, which sets the elapsed time back to zero.
    const qlonglong ns = d->etimer.nsecsElapsed();
    d->etimer.restart();
    return ns;
}

void VornServer::setEtimer(qlonglong)
{
    // The assigned value is ignored; any write to the property just starts a new measurement.
    d->etimer.restart();
}

int VornServer::delayAnsMs() const
{
    return VornServerProcess::instance().delayAnsMs;
}

void VornServer::setDelayAnsMs(int ms)
{
    // Zero is allowed, negative values become 0, and 5000 becomes 1000.
    VornServerProcess::instance().delayAnsMs = qBound(0, ms, kDelayAnsMaxMs);
}

int VornServer::http_port() const
{
    return d->listeners.httpPort();
}

int VornServer::https_port() const
{
    return d->listeners.httpsPort();
}

bool VornServer::https() const
{
    return d->listeners.https();
}

QString VornServer::auth() const
{
    return d->dispatch.authToken();
}

bool VornServer::authOS() const
{
    return d->dispatch.authType() == VornServerSettings::AuthType::Os;
}

QString VornServer::cfgFile() const
{
    return d->cfgFile;
}

QString VornServer::favicon() const
{
    return d->dispatch.favicon();
}

int VornServer::maxSizeBodyPOST() const
{
    return VornServerProcess::instance().maxSizeBodyPOST;
}

void VornServer::setMaxSizeBodyPOST(int bytes)
{
    // Zero and negative values restore the default, so they do not switch the limit off. Nothing
    // bounds the value from above here.
    VornServerProcess::instance().maxSizeBodyPOST = bytes < 1 ? kDefaultBodyLimit : bytes;
}

int VornServer::statFileCacheSec() const
{
    return VornServerProcess::instance().statFileCacheSec;
}

void VornServer::setStatFileCacheSec(int sec)
{
    // Negative values are stored as 0.
    VornServerProcess::instance().statFileCacheSec = qMax(0, sec);
}

int VornServer::liveTimeNotUseCookieSec() const
{
    return d->cookies.lifeSec();
}

void VornServer::setLiveTimeNotUseCookieSec(int sec)
{
    d->cookies.setLifeSec(sec);
}

bool VornServer::compressor() const
{
    return d->compressor;
}

void VornServer::setCompressor(bool on)
{
    d->compressor = on;
}

bool VornServer::ignoreSelfSignSsl() const
{
    return d->ignoreSelfSignSsl;
}

QString VornServer::sysArchBuild() const
{
    // A fixed answer, as in sysType() and sysArch(): nothing is asked of the running system.
    return QStringLiteral("x86_64");
}

QString VornServer::sysType() const
{
    return QStringLiteral("unix");
}

QString VornServer::sysArch() const
{
    return QStringLiteral("x64");
}

int VornServer::logTrsh() const
{
    return logThreshold();
}

void VornServer::setLogTrsh(int level)
{
    setLogThreshold(level);
}
