/*
 * Smooths either plain values through calc() or the speed of a counter through perSecond(). Both
 * keep their result in the same m_value, so one object should serve one of them at a time, with
 * reset() in between.
 */
#include "vornlpfilter.h"

#include <QScriptEngine>

#include <cmath>
#include <limits>

#include "vornargumentrefusal.h"

namespace {

constexpr float kMinFactor = 0.01f;
constexpr float kMaxFactor = 1.0f;
constexpr float kStopped = 0.001f;
constexpr int kWarmUpSamples = 2;
constexpr float kNsPerSecond = 1e9f;

} // namespace

VornLPFilter::VornLPFilter(QObject* server, QObject* post, QScriptEngine* engine)
    : QObject(engine)
    , m_engine(engine)
{
    Q_UNUSED(server)
    Q_UNUSED(post)
    reset();
}

float VornLPFilter::reset()
{
    // Zero doubles as the mark for "no value yet": calc() then takes its next input unsmoothed,
    // and perSecond() starts its warm-up.
    m_value = 0;
    m_lastCount = 0;
    m_warmUp = kWarmUpSamples;
    m_rateTimer.start();
    return m_value;
}

float VornLPFilter::calc(float val)
{
    // With a factor of 0.5, inputs 10 and 20 after a reset give 10 and then 15.
    m_value = m_value == 0.0f ? val : m_lpf * val + (1.0f - m_lpf) * m_value;
    return m_value;
}

// The first call after a reset only starts the clock and the next two store
// raw rates; a counter that stopped starts the warm-up again.
float VornLPFilter::perSecond(qulonglong val)
{
    const qint64 ns = m_rateTimer.nsecsElapsed();
    m_rateTimer.start();
    const float previous = m_value;
    const quint64 previousCount = m_lastCount;
    m_lastCount = val;
    if (previous < kStopped) {
        m_warmUp = kWarmUpSamples;
        // Storing the threshold itself makes the next call fail the test above and go on to
        // measure a rate.
        m_value = kStopped;
        return 0;
    }
    // The lower bound of 1 ns prevents a division by zero when two calls fall on the same clock
    // reading.
    const float rate = float(quint64(val - previousCount)) * kNsPerSecond / float(qMax<qint64>(ns, 1));
    if (m_warmUp != 0) {
        // The raw rate is kept as the starting point for smoothing, while the caller still gets 0.
        m_value = rate;
        --m_warmUp;
        return 0;
    }
    m_value = (1.0f - m_lpf) * previous + m_lpf * rate;
    return m_value;
}

void VornLPFilter::refuse(const QString& text)
{
    VornArgumentRefusal(m_engine.data()).outOfRange(text);
}

void VornLPFilter::setLpf(float factor)
{
    if (qFuzzyCompare(m_lpf, factor))
        return;
    // NaN needs its own test: its comparisons are all false, so the range check below would let it
    // through.
    if (std::isnan(factor)) {
        refuse(QStringLiteral("lpf: %1").arg(QStringLiteral("NaN")));
        return;
    }
    if (factor > std::numeric_limits<float>::max()) {
        refuse(QStringLiteral("lpf: %1").arg(QStringLiteral("+Inf")));
        return;
    }
    if (factor < std::numeric_limits<float>::lowest()) {
        refuse(QStringLiteral("lpf: %1").arg(QStringLiteral("-Inf")));
        return;
    }
    if (factor < kMinFactor || factor > kMaxFactor) {
        refuse(tr("lpf: только положительное число в диапазоне %1").arg(QStringLiteral("0.01 - 1.00")));
        return;
    }
    m_lpf = factor;
}
