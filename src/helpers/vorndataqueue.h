/*
 * Declares the object through which scripts collect timed samples and hand them to pages. Its
 * properties read and write the settings and figures of one VornDataSeries, rounding some on the
 * way out, while the description and unit live in the queue itself. Property setters written
 * inline only store their value; those defined in the .cpp clamp, check or recompute. Samples
 * enter through append(), revision() runs by hand or by timer, and the revision forms turn the
 * series into page data.
 */
#ifndef VORNDATAQUEUE_H
#define VORNDATAQUEUE_H

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QScriptValue>

#include <functional>

#include "vorndataseries.h"

class QScriptContext;
class QScriptEngine;
class QTimer;

// The scripts' `DataQueue`: time-ordered samples for chart pages, with
// filters, limit windows, statistics and a regression line. A child of its
// post, which raises its script errors.
class VornDataQueue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int timeRevisionMs READ timeRevisionMs WRITE setTimeRevisionMs)
    Q_PROPERTY(QString description READ description WRITE setDescription)
    Q_PROPERTY(QString physicalUnit READ physicalUnit WRITE setPhysicalUnit)
    Q_PROPERTY(double currentTimeSec READ currentTimeSecProperty)
    Q_PROPERTY(QString currentTimeTxt READ currentTimeTxt)
    Q_PROPERTY(double intervalSec READ intervalSec WRITE setIntervalSec)
    Q_PROPERTY(int length READ size)
    Q_PROPERTY(int size READ size)
    Q_PROPERTY(double lastTime READ lastTime)
    Q_PROPERTY(double firstTime READ firstTime)
    Q_PROPERTY(double lastValue READ lastValue)
    Q_PROPERTY(double firstValue READ firstValue)
    Q_PROPERTY(int firstId READ firstId)
    Q_PROPERTY(int lastId READ lastId)
    Q_PROPERTY(bool doCalcRegress READ doCalcRegress WRITE setDoCalcRegress)
    Q_PROPERTY(bool ms READ ms WRITE setMs)
    Q_PROPERTY(double intervalRegressSec READ intervalRegressSec WRITE setIntervalRegressSec)
    Q_PROPERTY(int minPointsForRegress READ minPointsForRegress WRITE setMinPointsForRegress)
    Q_PROPERTY(double regressA READ regressA)
    Q_PROPERTY(double regressK READ regressK)
    Q_PROPERTY(double valMin READ valMin)
    Q_PROPERTY(double valMax READ valMax)
    Q_PROPERTY(double valAvg READ valAvg)
    Q_PROPERTY(double valSum READ valSum)
    Q_PROPERTY(double valSKO READ valSKO)
    Q_PROPERTY(bool autoCalcExtremum READ autoCalcExtremum WRITE setAutoCalcExtremum)
    Q_PROPERTY(bool calcStatistic READ calcStatistic WRITE setCalcStatistic)
    Q_PROPERTY(bool expo READ expo WRITE setExpo)
    Q_PROPERTY(int precision READ precision WRITE setPrecision)
    Q_PROPERTY(int precision_out READ precisionOut WRITE setPrecisionOut)
    Q_PROPERTY(int medianFiltrOrder READ medianFiltrOrder WRITE setMedianFiltrOrder)
    Q_PROPERTY(bool useRangeFiltr READ useRangeFiltr WRITE setUseRangeFiltr)
    Q_PROPERTY(double minRangeFiltr READ minRangeFiltr WRITE setMinRangeFiltr)
    Q_PROPERTY(double maxRangeFiltr READ maxRangeFiltr WRITE setMaxRangeFiltr)
    Q_PROPERTY(bool traceLog READ traceLog WRITE setTraceLog)
    Q_PROPERTY(QString limAlg READ limAlg WRITE setLimAlg)
    Q_PROPERTY(double limSec READ limSec WRITE setLimSec)

public:
    // server is not used; post and engine together decide the QObject parent, and post is also
    // remembered for raising errors.
    VornDataQueue(QObject* server, QObject* post, QScriptEngine* engine);

    // For tests that need a clock of their own.
    void setClock(std::function<qint64()> nowMs) { m_series.setClock(std::move(nowMs)); }

    int timeRevisionMs() const;
    void setTimeRevisionMs(int ms);
    QString description() const { return m_description; }
    void setDescription(const QString& text) { m_description = text; }
    QString physicalUnit() const { return m_physicalUnit; }
    void setPhysicalUnit(const QString& text) { m_physicalUnit = text; }
    // Seconds by the series' clock, which setClock() may have replaced, so not always the system
    // time.
    double currentTimeSecProperty() const { return m_series.now(); }
    QString currentTimeTxt() const { return m_series.nowText(); }
    // Rounded to three decimals whatever precisionOut is, unlike the readers that go through
    // rounded().
    double intervalSec() const { return VornDataSeries::roundTo(m_series.settings.intervalSec, 3); }
    void setIntervalSec(double sec);
    int size() const { return m_series.size(); }
    double lastTime() const { return m_series.lastTime(); }
    double firstTime() const { return m_series.firstTime(); }
    double lastValue() const { return m_series.lastValue(); }
    double firstValue() const { return m_series.firstValue(); }
    int firstId() const { return m_series.firstId(); }
    int lastId() const { return m_series.lastId(); }
    bool doCalcRegress() const { return m_series.settings.doCalcRegress; }
    // When on, the revision forms add the regression figures unless mass_only is set.
    void setDoCalcRegress(bool on) { m_series.settings.doCalcRegress = on; }
    bool ms() const { return m_series.settings.ms; }
    // Chart times are written in milliseconds when on and in seconds when off.
    void setMs(bool on) { m_series.settings.ms = on; }
    // The setting keeps its full digits and only the reading is rounded: with precisionOut 2, a
    // stored 0.126 reads as 0.13, so writing a read value back can change it.
    double intervalRegressSec() const { return rounded(m_series.settings.intervalRegressSec); }
    void setIntervalRegressSec(double sec);
    int minPointsForRegress() const { return m_series.settings.minPointsForRegress; }
    void setMinPointsForRegress(int points);
    // The regression figures are given unrounded, unlike the statistics below.
    double regressA() { return m_series.regressA(); }
    double regressK() { return m_series.regressK(); }
    // Rounding happens on each read, so a change of precisionOut shows at once without a new
    // calculation.
    double valMin() const { return rounded(m_series.valMin()); }
    double valMax() const { return rounded(m_series.valMax()); }
    double valAvg() const { return rounded(m_series.valAvg()); }
    double valSum() const { return rounded(m_series.valSum()); }
    double valSKO() const { return rounded(m_series.valSKO()); }
    bool autoCalcExtremum() const { return m_series.settings.autoCalcExtremum; }
    // When on, the revision forms write valAvg even while the series' extremes are not valid,
    // unless mass_only is set.
    void setAutoCalcExtremum(bool on) { m_series.settings.autoCalcExtremum = on; }
    bool calcStatistic() const { return m_series.settings.calcStatistic; }
    void setCalcStatistic(bool on) { m_series.settings.calcStatistic = on; }
    bool expo() const { return m_series.settings.expo; }
    // Used by the object form and the text built from it, whose values then take exponent
    // notation; jsonRevision() and getFuncUpdateJsArray() do not look at it.
    void setExpo(bool on) { m_series.settings.expo = on; }
    int precision() const { return m_series.settings.precision; }
    void setPrecision(int digits);
    int precisionOut() const { return m_series.settings.precisionOut; }
    void setPrecisionOut(int digits);
    int medianFiltrOrder() const { return m_series.settings.medianFiltrOrder; }
    void setMedianFiltrOrder(int order);
    bool useRangeFiltr() const { return m_series.settings.useRangeFiltr; }
    void setUseRangeFiltr(bool on) { m_series.settings.useRangeFiltr = on; }
    double minRangeFiltr() const { return rounded(m_series.settings.minRangeFiltr); }
    void setMinRangeFiltr(double value) { m_series.settings.minRangeFiltr = value; }
    double maxRangeFiltr() const { return rounded(m_series.settings.maxRangeFiltr); }
    void setMaxRangeFiltr(double value) { m_series.settings.maxRangeFiltr = value; }
    bool traceLog() const { return m_series.settings.traceLog; }
    void setTraceLog(bool on) { m_series.settings.traceLog = on; }
    // Reads in capitals, such as 'MIN', though the setter takes either case, so a script comparing
    // it must expect capitals.
    QString limAlg() const;
    void setLimAlg(const QString& name);
    double limSec() const { return rounded(m_series.settings.limSec); }
    void setLimSec(double sec);

public slots:
    // Must get the wrapper of this very object; otherwise it returns false and installs nothing.
    bool setScriptValueThis(QScriptValue scriptValue);
    // The date is passed on as seconds since the epoch, so 1500 ms becomes 1.5.
    void append(double v, QDateTime dt);
    void append(double v);
    void revision();

public:
    Q_INVOKABLE QVariant first();
    Q_INVOKABLE QVariant last();
    Q_INVOKABLE double moving_val(double intrvl_sec, QString mode = QStringLiteral("max"));
    Q_INVOKABLE int moving_count(double intrvl_sec) { return m_series.movingCount(intrvl_sec); }
    Q_INVOKABLE void recalcExtremum() { m_series.recalcExtremum(); }
    Q_INVOKABLE void calculateStatistic() { m_series.calculateStatistic(); }
    Q_INVOKABLE void resetCalcRegress(double waitStartTime) { m_series.resetCalcRegress(waitStartTime); }
    Q_INVOKABLE void resetMedianFiltr() { m_series.resetMedianFiltr(); }
    // The test to make before value() or time(), whose 0 can also be a real figure.
    Q_INVOKABLE bool exist(int id) { return m_series.entry(id) != nullptr; }
    Q_INVOKABLE double value(int id);
    Q_INVOKABLE double time(int id);
    // The defaults of 2 and false match those revisionCallback() falls back to, so direct and
    // script calls agree; change both together.
    Q_INVOKABLE QVariant jsonRevisionObj(int idLast, int precision = 2, bool mass_only = false);
    Q_INVOKABLE QString jsonRevisionStr(int idLast, int precision = 2, bool mass_only = false);
    Q_INVOKABLE QString jsonRevision(int idLast, int precision = 2, bool mass_only = false);
    Q_INVOKABLE QString getFuncUpdateJsArray(QString strId, int precision = 2, bool mass_only = false);
    Q_INVOKABLE double currentTimeSec(QDateTime dt);
    Q_INVOKABLE double currentTimeSec() { return m_series.now(); }
    Q_INVOKABLE void clear() { m_series.clear(); }
    Q_INVOKABLE void removeFirst() { m_series.removeFirst(); }
    Q_INVOKABLE QVariant diff(double sec) { return m_series.diff(sec); }

    // The four revision forms on the wrapper, with looser arguments.
    static QScriptValue revisionCallback(QScriptContext* context, QScriptEngine* engine);

private:
    double rounded(double value) const { return VornDataSeries::roundTo(value, m_series.settings.precisionOut); }
    void throwRange(const QString& text);
    // Both append() overloads meet here; time is in seconds and must not be before the last
    // sample's.
    void appendAt(double v, double time);

    // Holding the wrapper keeps it, with the methods installed on it, from being collected by the
    // script engine.
    QScriptValue m_self;
    QString m_description;
    QString m_physicalUnit;
    // Holds the samples, the settings and the clock; the description and unit are passed to the
    // text builder beside it.
    VornDataSeries m_series;
    // A child of the queue, so Qt deletes it with the queue.
    QTimer* m_revisionTimer;
    // These guarded pointers turn null once their object is deleted, so test them before use.
    QPointer<QObject> m_post;
    QPointer<QScriptEngine> m_engine;
};

#endif
