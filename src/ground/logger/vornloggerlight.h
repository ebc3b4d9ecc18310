#ifndef VORNLOGGERLIGHT_H
#define VORNLOGGERLIGHT_H

#include <QObject>
#include <QPointer>

class QTimer;

// Carries only the timer that expires log series; all logging state is
// process-wide (vornlog.h) so that logging works before this object exists.
class VornLoggerLight : public QObject
{
    Q_OBJECT
public:
    explicit VornLoggerLight(QObject* parent = nullptr);
    ~VornLoggerLight() override;

    void restartTimer(int ms);

public slots:
    void expire_messages();

private:
    // Guarded: a later logger object deletes a timer it finds left over.
    QPointer<QTimer> m_expiryTimer;
};

#endif
