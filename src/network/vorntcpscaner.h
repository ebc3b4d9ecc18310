#ifndef VORNTCPSCANER_H
#define VORNTCPSCANER_H

#include "vorntcpsocketobject.h"

// The lean TCP and TLS client of port tests: testRemotePort connects within
// a time limit and drops the link again; between a connect and a close it
// exchanges framed messages, or raw ones cut by a length field or arrival.
class VORNTcpScaner : public VORNTcpSocketObject
{
    Q_OBJECT
public:
    VORNTcpScaner(QObject* parent, QScriptEngine* engine);

public slots:
    bool waitForReadyRead(int ms);
    bool waitForReadyRead();

protected:
    bool connectHost(const QString& serverName, quint16 port, int timeOut) override;
    // While the rest of a frame is out the scanner looks every millisecond.
    int frameWaitMs() const override { return 1; }
};

#endif
