#include "plugin_mem.h"

#include "memory_info_linux.h"

QElapsedTimer PluginMEM::s_timeSysProcRevision;

namespace {

// Below 10 ms a reading would be taken at nearly every query; above 5 s
// the figures would be too old to watch a process by.
const int kPeriodMin = 10;
const int kPeriodMax = 5000;

} // namespace

PluginMEM::PluginMEM(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("pluginMEM"));
    s_timeSysProcRevision.start();
    if (!parent)
        return;
    getProcRevision();
    // The host's server says stop() when it halts: the file is let go then.
    if (parent->metaObject()->indexOfSignal("stop()") >= 0)
        connect(parent, SIGNAL(stop()), this, SLOT(deinit()));
}

void PluginMEM::resetTimeSysProcRevision()
{
    if (s_timeSysProcRevision.elapsed() < period)
        return;
    getProcRevision();
}

void PluginMEM::getProcRevision()
{
    s_timeSysProcRevision.start();
    linMemInfo::sys_procInfo(&map);
}

void PluginMEM::deinit()
{
    linMemInfo::deinit();
}

QVariant PluginMEM::procInfoValByKey(QString key)
{
    resetTimeSysProcRevision();
    return map.value(key);
}

bool PluginMEM::existProcInfoKey(QString key)
{
    resetTimeSysProcRevision();
    return map.contains(key);
}

QString PluginMEM::getAllKeys()
{
    resetTimeSysProcRevision();
    // QMap keeps its keys in QString's ordinal order already.
    return QStringList(map.keys()).join(QLatin1Char(' '));
}

QVariant PluginMEM::getMap()
{
    resetTimeSysProcRevision();
    return QVariant(QVariantMap(map));
}

int PluginMEM::getPeriod()
{
    return period;
}

void PluginMEM::setPeriod(int v)
{
    if (v >= kPeriodMin && v <= kPeriodMax)
        period = v;
}
