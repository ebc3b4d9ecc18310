#include "vornconnectionsettings.h"

#include "vornconfigdom.h"
#include "vornfilelimit.h"
#include "vornlog.h"

namespace {

// Idle keep-alive clients cost memory as well as descriptors.
constexpr int kDefaultMaxConnections = 4096;
// One peer's share: far more than a browser or a proxy in front of the host
// opens, far less than the table.
constexpr int kDefaultPerAddress = 256;
constexpr int kDefaultIdleSec = 120;
constexpr int kMaxIdleSec = 3600;
// The whole request head must have come this long after its first byte.
constexpr int kDefaultHeadSec = 30;
constexpr int kMaxHeadSec = 600;
// Bytes a second a body must keep up on top of the head's time; far below
// what a slow mobile link carries.
constexpr int kDefaultBodyMinRate = 1024;
constexpr int kMaxBodyMinRate = 1 << 30;
constexpr int kDefaultsLevel = 3;

} // namespace

#define VLOG_INIT(text, level) VLOG_FROM(m_sender, __FILE__, "init", text, level)

VornConnectionSettings::VornConnectionSettings(VornConfigDom& config, QObject* logSender)
    : m_config(config), m_sender(logSender)
{
}

void VornConnectionSettings::apply(quint64 fileLimit)
{
    const int usable = int(qBound<qint64>(1, qint64(fileLimit) - VornFileLimit::reserve(fileLimit), INT_MAX));
    maxConnections = readBounded("maxConnections", qMin(usable, kDefaultMaxConnections), 1, usable);
    maxConnectionsPerAddress = readBounded("maxConnectionsPerAddress", kDefaultPerAddress, 1, usable);
    idleTimeoutMs = readBounded("idleTimeoutSec", kDefaultIdleSec, 1, kMaxIdleSec) * 1000;
    headTimeoutMs = readBounded("headTimeoutSec", kDefaultHeadSec, 1, kMaxHeadSec) * 1000;
    bodyMinRate = readBounded("bodyMinRate", kDefaultBodyMinRate, 0, kMaxBodyMinRate);
}

int VornConnectionSettings::readBounded(const char* key, int fallback, int low, int high)
{
    const QString name = QLatin1String(key);
    const QString text = m_config.configAttribute({name});
    bool ok = false;
    const int given = text.toInt(&ok);
    int value = fallback;
    if (text.isEmpty()) {
        VLOG_INIT(tr("%1 по умолчанию: %2").arg(name).arg(value), kDefaultsLevel);
    } else if (!ok) {
        VLOG_INIT(tr("неверное значение %1='%2', используется %3").arg(name, text).arg(value), 0);
    } else {
        value = qBound(low, given, high);
        if (value != given)
            VLOG_INIT(tr("значение %1=%2 вне пределов %3..%4, используется %5")
                          .arg(name).arg(given).arg(low).arg(high).arg(value),
                      0);
    }
    m_config.setConfigAttribute(QStringList(), name, QString::number(value));
    return value;
}
