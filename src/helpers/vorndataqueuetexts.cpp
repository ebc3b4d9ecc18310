/*
 * Turns a VornDataSeries into the data a chart page takes: a map, a text of that map, a function
 * that updates a chart object, and a function that updates a bare point array. select() first
 * decides which entries to send for the given last id and whether the page must empty or trim its
 * points; then come the points and, unless massOnly is set, further figures. revisionStr() is
 * built from revisionObj(), while the two function texts share points() and figures().
 */
#include "vorndataqueuetexts.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "vorndataseries.h"
#include "vornscripttext.h"

namespace {

constexpr int kMaxDecimals = 9;
// Times get fewer decimals than values: a precision of 6 still rounds them to three in the map
// form.
constexpr int kMaxTimeDecimals = 3;
constexpr int kExpoDefaultDecimals = 2;
// Added to the clamped precision, so a precision of 2 writes the regression figures with 7
// decimals.
constexpr int kRegressionExtraDecimals = 5;
constexpr int kIntervalDecimals = 3;
constexpr int kNowDecimals = 3;

// The C library's fixed notation, whose rounding pages were built against.
QString fixed(double value, int decimals)
{
    // With a null buffer snprintf() only counts the characters, leaving out the ending zero.
    const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    QByteArray text(size, '\0');
    // The size must be one more than the text, or its last character would be cut; the ending zero
    // falls on the one QByteArray keeps past its data.
    std::snprintf(text.data(), size_t(size) + 1, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

// Whole 32-bit values are written as integers, with all their digits.
bool isWhole32(double value)
{
    // The range test must come before the cast, as converting a double outside the int range is
    // undefined. -2147483648 is left out too, since its absolute value is over the limit of
    // 2147483647.
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<qint32>::max()
        && value == double(qint32(value));
}

QString textOf(const QVariant& value)
{
    if (value.userType() == QMetaType::Double)
        return VornScriptText::exactNumber(value.toDouble());
    return value.toString();
}

} // namespace

VornDataQueueTexts::VornDataQueueTexts(VornDataSeries& series, const QString& description,
                                       const QString& physicalUnit)
    : m_series(series)
    , m_description(description)
    , m_physicalUnit(physicalUnit)
{
}

// Finds the index of the first entry to send. With 10 entries and lastAppendedId() 24, idLast 20
// gives 20 + 10 - 25 = 5, while idLast 10 gives -5, which lies before the kept entries, so the
// page must erase and gets everything from 0.
VornDataQueueTexts::Selection VornDataQueueTexts::select(int idLast, bool pastEndErases) const
{
    const int n = m_series.size();
    Selection selection;
    if (idLast < 0) {
        // A negative idLast counts from the end: with 10 entries -3 starts at 7, while -12 gives
        // -2 and erases.
        selection.start = idLast + n;
        selection.erase = selection.start < 0;
    } else {
        selection.start = idLast + n - (m_series.lastAppendedId() + 1);
        // A start equal to n lies just past the last entry. The map form does not erase then; the
        // function texts do, and send all.
        selection.erase = selection.start < 0 || (pastEndErases ? selection.start >= n : selection.start > n);
    }
    if (selection.erase)
        selection.start = 0;
    // With a limit window the last two entries are sent again, and the page first drops its points
    // later than the entry before them. With 10 entries dropTime is that of entry 7 and start is
    // at most 8. With fewer than three entries there is no such entry, so nothing is dropped.
    if (m_series.settings.limAlg != VornDataSeries::Limit::None && n > 2) {
        selection.drops = true;
        selection.dropTime = m_series.reportedTime(m_series.entries().at(n - 3).time);
        selection.start = qMin(selection.start, n - 2);
    }
    return selection;
}

QString VornDataQueueTexts::timeText(double time) const
{
    // Reported times are milliseconds when ms is set and need no decimals then; seconds get two.
    return fixed(time, m_series.settings.ms ? 0 : 2);
}

QString VornDataQueueTexts::valueText(double value, int decimals) const
{
    // So 5 is written as 5, but 5.5 with two decimals as 5.50.
    return isWhole32(value) ? QString::number(qint32(value)) : fixed(value, decimals);
}

QString VornDataQueueTexts::points(const Selection& selection, int decimals) const
{
    QStringList texts;
    const QList<VornDataSeries::Entry>& entries = m_series.entries();
    // start can equal the size, which gives an empty text. NaN entries are left out, so there may
    // be fewer points than entries.
    for (int i = selection.start; i < entries.size(); ++i) {
        if (std::isnan(entries.at(i).value))
            continue;
        texts << QStringLiteral("[%1,%2]").arg(timeText(m_series.reportedTime(entries.at(i).time)),
                                               valueText(entries.at(i).value, decimals));
    }
    return texts.join(QLatin1Char(','));
}

QString VornDataQueueTexts::statistic(double value, int decimals) const
{
    // The C library would write inf, which is no JavaScript number.
    if (std::isinf(value))
        return QStringLiteral("0");
    return fixed(VornDataSeries::roundTo(value, m_series.settings.precisionOut), decimals);
}

QVariantMap VornDataQueueTexts::revisionObj(int idLast, int precision, bool massOnly)
{
    const VornDataSeries::Settings& settings = m_series.settings;
    const int w = qBound(0, precision, kMaxDecimals);
    const int tp = qMin(w, kMaxTimeDecimals);
    // Times are rounded in seconds and scaled afterwards: with ms and two decimals, 12.3456
    // becomes 12.35 and then 12350.
    const double scale = settings.ms ? 1000 : 1;
    const Selection selection = select(idLast, false);
    QVariantMap map;
    if (selection.erase)
        map.insert(QStringLiteral("erase"), 1);
    // The reported time is brought back to seconds first, so it is rounded the same way as the x
    // values below.
    if (selection.drops)
        map.insert(QStringLiteral("lastTimeDrop"), VornDataSeries::roundTo(selection.dropTime / scale, tp) * scale);
    QVariantList x;
    QVariantList y;
    const QList<VornDataSeries::Entry>& entries = m_series.entries();
    for (int i = selection.start; i < entries.size(); ++i) {
        const double value = entries.at(i).value;
        // Skipped before either list grows, so x and y stay paired.
        if (std::isnan(value))
            continue;
        x << VornDataSeries::roundTo(entries.at(i).time, tp) * scale;
        // With expo the values become texts, such as 1.23e+03 for 1234.5; a precision of 0 or less
        // then means two decimals instead of none.
        if (settings.expo)
            y << QString::number(value, 'e', precision > 0 ? w : kExpoDefaultDecimals);
        else
            y << VornDataSeries::roundTo(value, w);
    }
    map.insert(QStringLiteral("x"), x);
    map.insert(QStringLiteral("y"), y);
    map.insert(QStringLiteral("firstTime"), VornDataSeries::roundTo(m_series.firstTime(), tp));
    map.insert(QStringLiteral("currentTimeSec"), VornDataSeries::roundTo(m_series.now(), tp));
    map.insert(QStringLiteral("lastId"), m_series.lastId());
    if (massOnly)
        return map;
    map.insert(QStringLiteral("length"), m_series.size());
    map.insert(QStringLiteral("firstId"), m_series.firstId());
    map.insert(QStringLiteral("lastTime"), VornDataSeries::roundTo(m_series.lastTime(), tp));
    map.insert(QStringLiteral("lastValue"), VornDataSeries::roundTo(m_series.lastValue(), w));
    if (m_series.extremesValid() || settings.autoCalcExtremum) {
        const auto finite = [](double v) { return std::isinf(v) ? 0.0 : v; };
        map.insert(QStringLiteral("valMin"), VornDataSeries::roundTo(finite(m_series.valMin()), w));
        map.insert(QStringLiteral("valMax"), VornDataSeries::roundTo(finite(m_series.valMax()), w));
        map.insert(QStringLiteral("valAvg"), VornDataSeries::roundTo(finite(m_series.valAvg()), w));
    }
    map.insert(QStringLiteral("description"), m_description);
    map.insert(QStringLiteral("physicalUnit"), m_physicalUnit);
    map.insert(QStringLiteral("currentTimeTxt"), m_series.nowText());
    map.insert(QStringLiteral("intervalSec"),
               VornDataSeries::roundTo(VornDataSeries::roundTo(settings.intervalSec, kIntervalDecimals), w));
    if (settings.doCalcRegress) {
        const double interval = VornDataSeries::roundTo(settings.intervalRegressSec, settings.precisionOut);
        map.insert(QStringLiteral("intervalRegressSec"), VornDataSeries::roundTo(interval, tp));
        map.insert(QStringLiteral("minPointsForRegress"), settings.minPointsForRegress);
        map.insert(QStringLiteral("regressA"), VornDataSeries::roundTo(m_series.regressA(), w + kRegressionExtraDecimals));
        map.insert(QStringLiteral("regressK"), VornDataSeries::roundTo(m_series.regressK(), w + kRegressionExtraDecimals));
    }
    return map;
}

QString VornDataQueueTexts::revisionStr(int idLast, int precision, bool massOnly)
{
    // QVariantMap runs through its keys sorted, so this list fixes the order of the text. A key
    // added to revisionObj() must be added here too, or it is left out.
    static const char* const kOrder[] = {"erase", "lastTimeDrop", "firstTime", "lastId", "currentTimeSec", "x", "y",
                                         "length", "firstId", "lastTime", "lastValue", "valMin", "valMax", "valAvg",
                                         "description", "physicalUnit", "currentTimeTxt", "intervalSec",
                                         "intervalRegressSec", "minPointsForRegress", "regressA", "regressK"};
    const QVariantMap map = revisionObj(idLast, precision, massOnly);
    QString text = QStringLiteral("{");
    for (const char* key : kOrder) {
        const auto it = map.constFind(QLatin1String(key));
        if (it == map.constEnd())
            continue;
        QString value;
        if (it->userType() == QMetaType::QVariantList) {
            QStringList elements;
            for (const QVariant& element : it->toList())
                elements << textOf(element);
            value = QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']');
        } else {
            value = textOf(*it);
        }
        text += QLatin1String(key) + QLatin1Char(':') + value + QLatin1Char(',');
    }
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    return text + QLatin1Char('}');
}

QString VornDataQueueTexts::regressionFigures(const QString& object, int decimals)
{
    const VornDataSeries::Settings& settings = m_series.settings;
    const int regressionDecimals = decimals + kRegressionExtraDecimals;
    // An exact zero is written as 0 instead of a row of decimals such as 0.0000000.
    const auto regression = [regressionDecimals](double value) {
        return value == 0 ? QStringLiteral("0") : fixed(value, regressionDecimals);
    };
    return object + QStringLiteral(".intervalRegressSec=")
        + VornScriptText::exactNumber(VornDataSeries::roundTo(settings.intervalRegressSec, settings.precisionOut))
        + QLatin1Char(';') + object + QStringLiteral(".minPointsForRegress=")
        + QString::asprintf("%d;", settings.minPointsForRegress) + object + QStringLiteral(".regressA=")
        + regression(m_series.regressA()) + QLatin1Char(';') + object + QStringLiteral(".regressK=")
        + regression(m_series.regressK()) + QLatin1Char(';');
}

QString VornDataQueueTexts::figures(Target target, int decimals)
{
    // These names must match the function texts: q is the parameter in revision(), a the array in
    // updateFunction().
    const QString object = target == Target::ChartObject ? QStringLiteral("q") : QStringLiteral("a");
    const VornDataSeries::Settings& settings = m_series.settings;
    const auto quoted = [](const QString& text) {
        return QLatin1Char('\'') + VornScriptText::singleQuotedContent(text) + QLatin1Char('\'');
    };
    const QString interval = VornScriptText::exactNumber(VornDataSeries::roundTo(settings.intervalSec, kIntervalDecimals));
    QString text;
    const auto add = [&text, &object](const char* name, const QString& value) {
        text += object + QLatin1Char('.') + QLatin1String(name) + QLatin1Char('=') + value + QLatin1Char(';');
    };
    add("firstId", QString::number(m_series.firstId()));
    if (target == Target::ChartObject) {
        add("valMin", statistic(m_series.valMin(), decimals));
        add("valMax", statistic(m_series.valMax(), decimals));
        add("currentTimeTxt", quoted(m_series.nowText()));
        add("description", quoted(m_description));
        add("intervalSec", interval);
        add("length", QString::number(m_series.size()));
        add("physicalUnit", quoted(m_physicalUnit));
    } else {
        // No length is written here: a is a JavaScript Array, and assigning its length would cut
        // or stretch it.
        add("description", quoted(m_description));
        add("physicalUnit", quoted(m_physicalUnit));
        add("currentTimeTxt", quoted(m_series.nowText()));
        add("intervalSec", interval);
        add("valMin", statistic(m_series.valMin(), decimals));
        add("valMax", statistic(m_series.valMax(), decimals));
    }
    if (m_series.extremesValid() || settings.autoCalcExtremum) {
        // NaN goes out as the quoted text 'NaN', since the C library's nan would be an unknown
        // name in JavaScript.
        add("valAvg", std::isnan(m_series.valAvg()) ? QStringLiteral("'NaN'") : statistic(m_series.valAvg(), decimals));
    }
    if (settings.doCalcRegress)
        text += regressionFigures(object, decimals);
    return text;
}

QString VornDataQueueTexts::revision(int idLast, int precision, bool massOnly)
{
    const int w = qBound(0, precision, kMaxDecimals);
    const Selection selection = select(idLast, true);
    QString source = QStringLiteral("function(q){q.lastId=%1;").arg(m_series.lastId());
    // Must come before a is taken from q.data, or a would still be the old array.
    if (selection.erase)
        source += QStringLiteral("q.data=[];");
    // Points older than the series' first entry go from the front; the a[0] test ends the loop
    // when the array runs empty.
    source += QStringLiteral("var a=q.data;while(a[0]&&a[0][0]<") + timeText(m_series.firstTime())
        + QStringLiteral(")a.shift();");
    if (selection.drops)
        source += QStringLiteral("while(a[0]&&a[a.length-1][0]>") + timeText(selection.dropTime) + QStringLiteral(")a.pop();");
    // With no points this becomes a.push(), which adds nothing.
    source += QStringLiteral("a.push(") + points(selection, w) + QStringLiteral(");");
    source += QStringLiteral("q.currentTimeSec=") + fixed(m_series.now(), kNowDecimals) + QLatin1Char(';');
    source += QStringLiteral("q.lastValue=") + fixed(m_series.lastValue(), w) + QLatin1Char(';');
    if (!massOnly)
        source += figures(Target::ChartObject, w);
    source += QLatin1Char('}');
    // The source travels inside a JSON string: texts in it are escaped once
    // more, so the page's JSON reading hands the script its own literals.
    return QStringLiteral("{\"revision\": \"") + VornScriptText::jsonStringContent(source) + QStringLiteral("\"}");
}

QString VornDataQueueTexts::updateFunction(int idLast, int precision, bool massOnly)
{
    const int w = qBound(0, precision, kMaxDecimals);
    const Selection selection = select(idLast, true);
    QString text = QStringLiteral("(function update(a){");
    // The a=[] written next becomes the body of this if, so an existing array is kept when only
    // later entries are sent. Without the if, a starts empty, as on erase or when all entries are
    // sent.
    if (!selection.erase && selection.start > 0)
        text += QStringLiteral("if(!(a instanceof Array))");
    text += QStringLiteral("a=[];while(a[0]&&a[0][0]<") + timeText(m_series.firstTime()) + QStringLiteral(")a.shift();");
    if (selection.drops)
        text += QStringLiteral("while(a[0]&&a[a.length-1][0]>") + timeText(selection.dropTime) + QStringLiteral(")a.pop();");
    // An empty series sends the single point [0,0] here, where revision() pushes nothing.
    text += QStringLiteral("a.push(") + (m_series.size() == 0 ? QStringLiteral("[0,0]") : points(selection, w))
        + QStringLiteral(");");
    text += QStringLiteral("a.currentTimeSec=") + fixed(m_series.now(), kNowDecimals) + QLatin1Char(';');
    text += QStringLiteral("a.lastId=%1;").arg(m_series.lastId());
    text += QStringLiteral("a.lastValue=") + fixed(m_series.lastValue(), w) + QLatin1Char(';');
    if (!massOnly)
        text += figures(Target::PointArray, w);
    // a may have been replaced by a new array, so the caller must take the returned one.
    return text + QStringLiteral("return a;})");
}
