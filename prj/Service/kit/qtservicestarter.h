#ifndef QTSERVICESTARTER_H
#define QTSERVICESTARTER_H

#include <QObject>

class QtServiceBasePrivate;

// Runs the service's start() as the first event of its application's loop.
class QtServiceStarter : public QObject
{
    Q_OBJECT
public:
    explicit QtServiceStarter(QtServiceBasePrivate* service);

public slots:
    void slotStart();

private:
    QtServiceBasePrivate* m_service;
};

#endif
