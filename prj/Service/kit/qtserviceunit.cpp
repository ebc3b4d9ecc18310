/*
 * Builds the systemd unit and the init script of a service by filling numbered places in two text
 * templates. Both go through fill(), where a place's digit is the index into the list of values,
 * so the order of that list and the digits in the template must change together.
 */
#include "qtserviceunit.h"

#include <QStringList>

namespace {

// %4 follows the name without a blank, so extra arguments have to bring their own leading one. The
// "+" of ExecStartPre runs rm with full privileges despite User=, so it can remove a PID file that
// user could not.
const char* const kUnitTemplate = R"([Unit]
Description=%0
After=network.target

[Service]
Type=simple
# ApplicationPIDFile=%2
User=%6
Group=%7

# Capabilities разрешить прослушивать порты < 1024, устанавливать время и пинговать
CapabilityBoundingSet=CAP_NET_BIND_SERVICE CAP_SYS_TIME CAP_NET_RAW CAP_NET_ADMIN
AmbientCapabilities=CAP_NET_BIND_SERVICE CAP_SYS_TIME CAP_NET_RAW CAP_NET_ADMIN

# Порты которые можно открыть
# SocketBindAllow=80,443
# SocketBindDeny=any

# Сетевые настройки
RestrictAddressFamilies=AF_UNIX AF_NETLINK AF_INET AF_INET6

# Безопасность - ограничение прав
# NoNewPrivileges=yes
# ProtectSystem=strict
# ProtectHome=yes
# ProtectKernelTunables=yes
# ProtectKernelModules=yes
# ProtectControlGroups=yes
# ReadWritePaths=%5/logs

# Процессы и память
# MemoryDenyWriteExecute=yes
# RestrictRealtime=yes
# RestrictSUIDSGID=yes

# Лимиты
# LimitNOFILE=65536
# LimitNPROC=512

WorkingDirectory=%5
Environment=QTSERVICE_RUN=1
ExecStartPre=+/bin/rm -f %2
ExecStart=%3 -n %1%4
TimeoutStartSec=5
TimeoutStopSec=30
#ExecStop=%3 -t -n %1
KillSignal=SIGTERM
KillMode=control-group
OOMScoreAdjust=-900
# Restart=always
Restart=on-failure
RestartSec=5s
StandardError=syslog

[Install]
WantedBy=multi-user.target
)";

// The script passes its own file name to systemctl, so it must be installed under the name of the
// service.
const char* const kInitScriptTemplate = R"(#!/bin/sh

### BEGIN INIT INFO
# Provides:          %1
# Required-Start:    $all
# Required-Stop:
# Default-Start:     2 3 4 5
# Default-Stop:
# Short-Description: Vorn Service "%1"
### END INIT INFO

if [ -z $1 ]; then
 echo "Usage: $0 {start|stop|reload|restart|try-restart|reload-or-restart}"
 exit
fi

systemctl $1 `basename $0`
)";

} // namespace

QByteArray QtServiceUnit::text() const
{
    return fill(QString::fromUtf8(kUnitTemplate),
                {description, name, pidFile, executable, extraArguments, installDir, user, group})
        .toLocal8Bit();
}

QByteArray QtServiceUnit::initScript(const QString& name)
{
    // The empty first value only fills index 0, so that the name is %1 here as in the unit.
    return fill(QString::fromUtf8(kInitScriptTemplate), {QString(), name}).toLocal8Bit();
}

QString QtServiceUnit::fill(const QString& pattern, const QStringList& values)
{
    // One pass over the pattern, unlike chained QString::arg() calls: a "%1" inside a description
    // is copied as it stands and not filled again.
    QString text;
    text.reserve(pattern.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Only one digit is read, so "%10" means value 1 followed by "0". A "%" at the end, before
        // another character or with an index beyond the list stays in the text.
        const int index = i + 1 < pattern.size() ? pattern.at(i + 1).digitValue() : -1;
        if (c == QLatin1Char('%') && index >= 0 && index < values.size()) {
            text += values.at(index);
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}
