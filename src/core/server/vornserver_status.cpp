/*
 * Keeps the server's status, converts text between codecs, and reads or bounds the server's
 * limits. Status codes sit in m_status and change through setStatus(), which announces them by
 * sig_status only on request; final() picks the closing status of a stop from the code it finds
 * there. Setters bring their input into range before storing it, some in members and some in the
 * object behind vornServerProcess(), which the matching getters read back. The elapsed-time calls
 * share the one timer m_etimer, so a reading by one of them can shift the next reading of another.
 */
#include "vornserver.h"

#include "vornprocess.h"
#include "vornstatus.h"
#include "vorntext.h"

#include <cerrno>
#include <cstring>

#include <QLocale>
#include <QTextCodec>
#include <QtNetwork/QSslSocket>

#include "vornlog.h"
#include "vornpost.h"
#include "vornserver_p.h"
#include "vorn_sslcrypt.h"

namespace {

constexpr int kTimeoutEndMin = 1000;
constexpr int kTimeoutEndMax = 600000;
constexpr int kDelayAnsMax = 1000;
constexpr int kDefaultBodyLimit = 4194304;
constexpr int kCookieLifeMin = 600;
constexpr int kPendingMin = 5;
constexpr int kPendingMax = 50;

// Pads but never cuts: 5 gives "05" and 123 stays "123", which the short up-time form needs once
// the hours pass 99.
QString twoDigits(uint value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString localeFormatHint()
{
    return VornServer::tr("не верно указана имя локали") + QLatin1String(": ")
        + VornServer::tr("Поддерживаемый формат %1").arg(QStringLiteral("en-US, ru-RU ..."));
}

// Only the hyphen is tested: "en-US" passes, while "en", "en_US" and an empty name are turned
// down. What stands around the hyphen is left to QLocale.
bool isLocaleName(const QString& name)
{
    return !name.isEmpty() && name.contains(QLatin1Char('-'));
}

// Null, and logged, when the system has no codec of that name.
QTextCodec* namedCodec(const QString& codecName)
{
    QTextCodec* codec = QTextCodec::codecForName(codecName.toLocal8Bit());
    if (!codec)
        VLOG_NS(VornServer::tr("кодек %1 %2 установлен").arg(codecName, VornServer::tr("не")), -1);
    return codec;
}

} // namespace

QString VornServer::statusStr(int code)
{
    return VornStatus::text(code);
}

QString VornServer::status()
{
    return statusStr(m_status);
}

// The code is stored before the signal goes out, so a directly connected slot that calls status()
// already sees the new one.
void VornServer::setStatus(int code, bool announce)
{
    m_status = code;
    if (announce)
        emit sig_status(code);
}

// Works only as a slot: sender() is null on a plain call, and the method then returns at once.
void VornServer::sl_status(int code)
{
    QObject* source = sender();
    if (!source || !source->inherits("VornXmlExtendableObject"))
        return;
    const QString name = source->objectName();
    if (logThreshold() > 3)
        VLOG(tr("пост %1: Статус '%2'").arg(name, statusStr(code)), 3);
    // Reaching Initialized does not yet mean success; the post's isInitialized property decides
    // between a line at level 1 and an error line at level -1.
    if (code == VornStatus::Initialized) {
        const bool ok = source->property("isInitialized").toBool();
        VLOG(tr("пост %1: инициализия '%2'").arg(name, ok ? tr("успешно") : tr("с ошибкой")), ok ? 1 : -1);
    }
    // Any code other than Stopped clears the flag again, so a post that starts anew no longer
    // counts as stopped.
    if (auto* post = qobject_cast<VornPost*>(source))
        post->setStopped(code == VornStatus::Stopped);
}

// StopBegun or Stopping ends in PostsStopped, and AppStopBegun or AppStopping ends in Stopped.
// Since the first pair leads to PostsStopped, which returns early, calling again after such a stop
// changes nothing.
void VornServer::final()
{
    switch (m_status) {
    case VornStatus::Initialized:
    case VornStatus::PostsStopped:
        // Posts stopped by end() stay stopped until the next init.
        return;
    case VornStatus::StopBegun:
    case VornStatus::Stopping:
        setStatus(VornStatus::PostsStopped, true);
        return;
    case VornStatus::AppStopBegun:
    case VornStatus::AppStopping:
        setStatus(VornStatus::Stopped, true);
        VLOG(tr("остановка приложения"), 1);
        // Emitted after the status has become Stopped, and only for a stop of the application; the
        // default branch below reaches Stopped without it.
        emit finished();
        return;
    default:
        setStatus(VornStatus::Stopped, true);
    }
}

void VornServer::sl_not_listen()
{
    emit not_listen();
}

// The short form folds days into hours. For 93784 seconds, that is 1 day, 2 hours, 3 minutes and 4
// seconds, it gives "26:03:04", and the long form gives the day count followed by "02:03:04".
QString VornServer::upTime_format(uint timeSec, bool shortForm)
{
    const uint days = timeSec / 86400;
    const uint hours = (timeSec % 86400) / 3600;
    const uint minutes = (timeSec % 3600) / 60;
    const uint seconds = timeSec % 60;
    if (shortForm)
        return QStringLiteral("%1:%2:%3").arg(twoDigits(days * 24 + hours), twoDigits(minutes), twoDigits(seconds));
    return tr("%1 сут. %2:%3:%4").arg(QString::number(days), twoDigits(hours), twoDigits(minutes), twoDigits(seconds));
}

// Changes the default for the whole process: a QLocale made later without a name takes it. A name
// that is turned down is logged and ru-RU is set instead.
void VornServer::setLocale(const QString& name)
{
    if (isLocaleName(name)) {
        QLocale::setDefault(QLocale(name));
        return;
    }
    VLOG(localeFormatHint(), 0);
    QLocale::setDefault(QLocale(QStringLiteral("ru-RU")));
}

// Leaves the default locale alone. A name that is turned down yields the current default, so
// whatever setLocale() set last.
QLocale VornServer::getLocale(const QString& name)
{
    if (isLocaleName(name))
        return QLocale(name);
    VLOG_NS(localeFormatHint(), 0);
    return QLocale();
}

// The text becomes bytes in the local 8-bit encoding, these are read with the terminal codec, and
// the result is encoded with the named codec. With an unknown codec the input comes back
// unchanged.
QString VornServer::fromUtf(const QString& in, const QString& codecName)
{
    QTextCodec* codec = namedCodec(codecName);
    if (!codec)
        return in;
    return VornText::utf8UpToZero(codec->fromUnicode(VornProcess::terminalCodec()->toUnicode(in.toLocal8Bit())));
}

// The same chain as fromUtf() with the two codecs changing places: the named one decodes and the
// terminal one encodes.
QString VornServer::toUtf(const QString& in, const QString& codecName)
{
    QTextCodec* codec = namedCodec(codecName);
    if (!codec)
        return in;
    return VornText::utf8UpToZero(VornProcess::terminalCodec()->fromUnicode(codec->toUnicode(in.toLocal8Bit())));
}

uint32_t VornServer::random_int(uint32_t limit)
{
    return VORN_SSLCrypt::random_uint32(limit);
}

double VornServer::random_dbl()
{
    return VORN_SSLCrypt::random_double();
}

// Encodes the local 8-bit form of the text, so the result depends on the system's encoding.
// Latin-1 is enough for the way back because Base64 is plain ASCII.
QString VornServer::toBase64(const QString& data)
{
    return QString::fromLatin1(data.toLocal8Bit().toBase64());
}

QString VornServer::fromBase64(const QString& data)
{
    return VornText::utf8UpToZero(QByteArray::fromBase64(data.toLocal8Bit()));
}

// -1 stands for the current errno, so the caller must ask before another library call changes it.
QString VornServer::getLastErrorString(int errorCode)
{
    return QString::fromLocal8Bit(std::strerror(errorCode == -1 ? errno : errorCode));
}

// Values outside 5 to 50 move to the nearer end, so 2 becomes 5 and 200 becomes 50. Listeners that
// already exist get the new value at once; entries whose listener has been destroyed are null and
// are passed over.
void VornServer::setMaxPendingConnections(int value)
{
    m_maxPendingConnections = qBound(kPendingMin, value, kPendingMax);
    for (const QPointer<VornHttpServer>& listener : qAsConst(m_listeners)) {
        if (listener)
            listener->setMaxPendingConnections(m_maxPendingConnections);
    }
}

int VornServer::timeout_end() const
{
    return vornServerProcess().timeoutEnd;
}

void VornServer::setTimeout_end(int ms)
{
    vornServerProcess().timeoutEnd = qBound(kTimeoutEndMin, ms, kTimeoutEndMax);
}

bool VornServer::supportsSsl() const
{
    return QSslSocket::supportsSsl();
}

// Reads the timer without restarting it, unlike the two finer readings below.
qlonglong VornServer::etimer_ms() const
{
    return m_etimer.elapsed();
}

// Restarts the timer too, through etimer_ns(). The division drops the remainder: 1999 ns gives 1.
qlonglong VornServer::etimer_us() const
{
    return etimer_ns() / 1000;
}

// Returns the time since the last restart and starts counting anew, so successive calls measure
// successive spans.
qlonglong VornServer::etimer_ns() const
{
    const qlonglong ns = m_etimer.nsecsElapsed();
    m_etimer.restart();
    return ns;
}

// The value is ignored: whatever is assigned, the timer just starts again from zero.
void VornServer::setEtimer(qlonglong)
{
    m_etimer.restart();
}

int VornServer::delayAnsMs() const
{
    return vornServerProcess().delayAnsMs;
}

void VornServer::setDelayAnsMs(int ms)
{
    vornServerProcess().delayAnsMs = qBound(0, ms, kDelayAnsMax);
}

int VornServer::maxSizeBodyPOST() const
{
    return vornServerProcess().maxSizeBodyPOST;
}

// Zero and negative sizes select the default of 4194304 bytes instead of being raised to 1; a size
// of 1 is kept as it is.
void VornServer::setMaxSizeBodyPOST(int bytes)
{
    vornServerProcess().maxSizeBodyPOST = bytes < 1 ? kDefaultBodyLimit : bytes;
}

int VornServer::statFileCacheSec() const
{
    return vornServerProcess().statFileCacheSec;
}

void VornServer::setStatFileCacheSec(int sec)
{
    vornServerProcess().statFileCacheSec = qMax(0, sec);
}

void VornServer::setLiveTimeNotUseCookieSec(int sec)
{
    m_liveTimeNotUseCookieSec = qMax(kCookieLifeMin, sec);
}

QString VornServer::sysArchBuild() const
{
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
