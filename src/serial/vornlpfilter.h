#ifndef VORNLPFILTER_H
#define VORNLPFILTER_H

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QScriptEngine;

// The scripts' `LPFilter`: first-order low-pass smoothing of values, or of
// the rate per second of a growing counter. A child of the post's engine.
class VornLPFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float lpf READ lpf WRITE setLpf)

public:
    VornLPFilter(QObject* server, QObject* post, QScriptEngine* engine);

    float lpf() const { return m_lpf; }
    void setLpf(float factor);

public slots:
    float calc(float val);
    float perSecond(qulonglong val);
    float reset();

private:
    void refuse(const QString& text);

    float m_lpf = 0.5f;
    float m_value = 0;
    quint64 m_lastCount = 0;
    QElapsedTimer m_rateTimer;
    QPointer<QScriptEngine> m_engine;
    int m_warmUp = 2;
};

#endif
