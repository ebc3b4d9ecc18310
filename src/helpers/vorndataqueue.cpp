/*
 * Backs the script queue with a VornDataSeries: setters clamp or check what a script writes before
 * it reaches the series' settings, and samples go in through appendAt(). Range errors are raised
 * on the post through throwRange(), after which the C++ code still runs on and must return by
 * itself. The timer repeats revision() while a period is set. The revision texts are built on
 * demand by a VornDataQueueTexts, and scripts get the loose form of those calls once
 * setScriptValueThis() has accepted the object's own wrapper.
 */
#include "vorndataqueue.h"

#include <QScriptEngine>
#include <QTimer>

#include <cmath>

#include "funcwrapper.h"
#include "vorndataqueuetexts.h"
#include "vornpost.h"
#include "vornscriptmembers.h"
#include "vornscriptobjects.h"

namespace {

// A period written by a script is held between these two, so 20 becomes 100 and 90000 becomes
// 60000.
constexpr int kShortestRevisionMs = 100;
constexpr int kLongestRevisionMs = 60000;
constexpr int kMaxPrecision = 10;
constexpr int kSmallestMedianOrder = 3;
constexpr int kFewestRegressionPoints = 2;
// Writing limAlg with no window length gives a thousandth of the interval.
constexpr double kDefaultWindowShare = 1000;
constexpr int kDefaultPrecision = 2;

// Each name ends in a letter of its own (n, j, r, y), by which revisionCallback() tells the forms
// apart; a new name must keep that.
const char* const kRevisionNames[] = {"jsonRevision", "jsonRevisionObj", "jsonRevisionStr", "getFuncUpdateJsArray"};

QString limitName(VornDataSeries::Limit limit)
{
    switch (limit) {
    case VornDataSeries::Limit::Min:
        return QStringLiteral("MIN");
    case VornDataSeries::Limit::Max:
        return QStringLiteral("MAX");
    case VornDataSeries::Limit::Avg:
        return QStringLiteral("AVG");
    default:
        return QStringLiteral("NONE");
    }
}

// What first() and last() give a script for one entry.
QVariantMap entryMap(int id, double time, double value)
{
    return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("time"), time}, {QStringLiteral("value"), value}};
}

} // namespace

// The timer is created but not started, so nothing is revised periodically until
// setTimeRevisionMs() gets a positive value.
VornDataQueue::VornDataQueue(QObject* server, QObject* post, QScriptEngine* engine)
    : QObject(vornParentInThread(post, engine))
    , m_series(this, &QDateTime::currentMSecsSinceEpoch)
    , m_revisionTimer(new QTimer(this))
    , m_post(post)
    , m_engine(engine)
{
    Q_UNUSED(server)
    connect(m_revisionTimer, &QTimer::timeout, this, &VornDataQueue::revision);
    m_series.clear();
}

// If the post is gone or is no VornPost, nothing is raised.
void VornDataQueue::throwRange(const QString& text)
{
    if (auto* post = qobject_cast<VornPost*>(m_post.data()))
        post->throwScript(QScriptValue(text), QScriptContext::RangeError);
}

// QTimer keeps its interval after stop(), so this still gives the last period when the timer is
// off.
int VornDataQueue::timeRevisionMs() const
{
    return m_revisionTimer->interval();
}

void VornDataQueue::setTimeRevisionMs(int ms)
{
    if (ms < 1) {
        m_revisionTimer->stop();
        return;
    }
    m_revisionTimer->start(qBound(kShortestRevisionMs, ms, kLongestRevisionMs));
}

void VornDataQueue::setIntervalSec(double sec)
{
    m_series.settings.intervalSec = sec;
    m_series.revision();
}

void VornDataQueue::setIntervalRegressSec(double sec)
{
    // The regression span is cut to the series' interval: with intervalSec 60, writing 90 stores
    // 60.
    m_series.settings.intervalRegressSec = qMin(sec, m_series.settings.intervalSec);
    m_series.invalidateRegression();
}

void VornDataQueue::setMinPointsForRegress(int points)
{
    m_series.settings.minPointsForRegress = qMax(points, kFewestRegressionPoints);
    m_series.invalidateRegression();
}

void VornDataQueue::setPrecision(int digits)
{
    m_series.settings.precision = qBound(0, digits, kMaxPrecision);
}

void VornDataQueue::setPrecisionOut(int digits)
{
    m_series.settings.precisionOut = qBound(0, digits, kMaxPrecision);
}

// The median needs an odd window of three at least.
void VornDataQueue::setMedianFiltrOrder(int order)
{
    // Values below 1 store 0, 1 and 2 become 3, 4 becomes 5, and odd orders from 3 up stay as they
    // are.
    if (order < 1)
        order = 0;
    else if (order < kSmallestMedianOrder)
        order = kSmallestMedianOrder;
    else if (order % 2 == 0)
        ++order;
    m_series.settings.medianFiltrOrder = order;
}

QString VornDataQueue::limAlg() const
{
    return limitName(m_series.settings.limAlg);
}

void VornDataQueue::setLimAlg(const QString& name)
{
    VornDataSeries::Settings& settings = m_series.settings;
    if (settings.limSec == 0)
        settings.limSec = settings.intervalSec / kDefaultWindowShare;
    // The second letter alone decides, in either case: min and max share their first letter, while
    // o, i, a and v differ. A name shorter than two letters gives a null QChar and ends in the
    // error.
    const QChar second = name.size() > 1 ? name.at(1).toLower() : QChar();
    if (second == QLatin1Char('o')) {
        settings.limAlg = VornDataSeries::Limit::None;
    } else if (second == QLatin1Char('i')) {
        settings.limAlg = VornDataSeries::Limit::Min;
    } else if (second == QLatin1Char('a')) {
        settings.limAlg = VornDataSeries::Limit::Max;
    } else if (second == QLatin1Char('v')) {
        settings.limAlg = VornDataSeries::Limit::Avg;
    } else {
        throwRange(tr("%1 может принимать значения %2")
                       .arg(QStringLiteral("limAlg"), QStringLiteral("'none' 'min' 'max' 'avg'")));
    }
}

void VornDataQueue::setLimSec(double sec)
{
    if (sec < 0) {
        throwRange(tr("limSec может принимать только положительные значения"));
        return;
    }
    // NaN passes the test above, as it is not less than 0, and is dropped here together with
    // positive infinity, without an error.
    if (!std::isfinite(sec))
        return;
    m_series.settings.limSec = sec;
    if (sec == 0)
        m_series.settings.limAlg = VornDataSeries::Limit::None;
}

bool VornDataQueue::setScriptValueThis(QScriptValue scriptValue)
{
    // Refuses a wrapper of another object or one without an engine, since the four methods are
    // installed on it through that engine.
    if (scriptValue.toQObject() != this || !scriptValue.engine())
        return false;
    m_self = scriptValue;
    for (const char* name : kRevisionNames)
        VornScriptMembers::hideMethod(scriptValue.engine(), scriptValue, name, revisionCallback, 3);
    return true;
}

void VornDataQueue::appendAt(double v, double time)
{
    // Only a time before the last one raises an error; other append results are not reported to
    // the script.
    if (m_series.append(v, time) == VornDataSeries::AppendResult::EarlierThanLast)
        throwRange(tr("время не может быть меньше предыдущего добавленного значения"));
}

void VornDataQueue::append(double v, QDateTime dt)
{
    appendAt(v, double(dt.toMSecsSinceEpoch()) / 1000);
}

void VornDataQueue::append(double v)
{
    appendAt(v, m_series.now());
}

void VornDataQueue::revision()
{
    m_series.revision();
}

QVariant VornDataQueue::first()
{
    // An empty queue gives false instead of a map, so a script must test the result before reading
    // its fields.
    if (m_series.size() == 0)
        return false;
    return entryMap(m_series.firstId(), m_series.firstTime(), m_series.firstValue());
}

QVariant VornDataQueue::last()
{
    if (m_series.size() == 0)
        return false;
    return entryMap(m_series.lastId(), m_series.lastTime(), m_series.lastValue());
}

double VornDataQueue::moving_val(double intrvl_sec, QString mode)
{
    const QChar second = mode.size() > 1 ? mode.at(1).toLower() : QChar();
    // Unlike limAlg, 'none' is refused here.
    if (second != QLatin1Char('i') && second != QLatin1Char('a') && second != QLatin1Char('v')) {
        throwRange(tr("%1 может принимать значения %2")
                       .arg(QStringLiteral("moving_val(intrvl_sec, mode): mode"), QStringLiteral("'min' 'max' 'avg'")));
        return 0;
    }
    return m_series.movingValue(intrvl_sec, second);
}

double VornDataQueue::value(int id)
{
    // An unknown id gives 0, which can also be a stored value; exist() tells the two apart.
    const VornDataSeries::Entry* entry = m_series.entry(id);
    return entry ? entry->value : 0;
}

double VornDataQueue::time(int id)
{
    const VornDataSeries::Entry* entry = m_series.entry(id);
    return entry ? m_series.reportedTime(entry->time) : 0;
}

QVariant VornDataQueue::jsonRevisionObj(int idLast, int precision, bool mass_only)
{
    return VornDataQueueTexts(m_series, m_description, m_physicalUnit).revisionObj(idLast, precision, mass_only);
}

QString VornDataQueue::jsonRevisionStr(int idLast, int precision, bool mass_only)
{
    return VornDataQueueTexts(m_series, m_description, m_physicalUnit).revisionStr(idLast, precision, mass_only);
}

QString VornDataQueue::jsonRevision(int idLast, int precision, bool mass_only)
{
    return VornDataQueueTexts(m_series, m_description, m_physicalUnit).revision(idLast, precision, mass_only);
}

QString VornDataQueue::getFuncUpdateJsArray(QString strId, int precision, bool mass_only)
{
    return VornDataQueueTexts(m_series, m_description, m_physicalUnit).updateFunction(strId.toInt(), precision, mass_only);
}

double VornDataQueue::currentTimeSec(QDateTime dt)
{
    return double(dt.toMSecsSinceEpoch()) / 1000;
}

// Checks the object and the first argument, sorts the remaining arguments by type, and picks the
// form from the callee's name property.
QScriptValue VornDataQueue::revisionCallback(QScriptContext* context, QScriptEngine* engine)
{
    auto* queue = qobject_cast<VornDataQueue*>(context->thisObject().toQObject());
    const QString name = context->callee().property(QStringLiteral("name")).toString();
    const QScriptValue first = context->argument(0);
    if (!queue || context->argumentCount() < 1 || !(first.isNumber() || first.isString())) {
        return FuncWrapper::throwScript(
            context, tr("использовать как %1").arg(name + QStringLiteral("(idLast, int precision, bool mass_only)")),
            QScriptContext::TypeError);
    }
    int precision = -1;
    bool massOnly = false;
    bool massOnlyTaken = false;
    // A number goes to precision until that is 0 or more; the first argument left over becomes
    // mass_only. For (5, true) precision falls back to 2 and mass_only is true; for (5, 3, 1) the
    // precision is 3 and the 1 reads as true.
    for (int i = 1; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        if (arg.isNumber() && precision < 0) {
            precision = arg.toInt32();
        } else if (!massOnlyTaken) {
            massOnly = arg.toBool();
            massOnlyTaken = true;
        }
    }
    if (precision < 0)
        precision = kDefaultPrecision;
    if (name.endsWith(QLatin1Char('r')))
        return queue->jsonRevisionStr(first.toInt32(), precision, massOnly);
    if (name.endsWith(QLatin1Char('y')))
        return queue->getFuncUpdateJsArray(first.toString(), precision, massOnly);
    if (name.endsWith(QLatin1Char('n')))
        return queue->jsonRevision(first.toInt32(), precision, massOnly);
    // jsonRevisionObj is the form left over; its map is converted to a script value by the engine.
    return engine->toScriptValue(queue->jsonRevisionObj(first.toInt32(), precision, massOnly));
}
