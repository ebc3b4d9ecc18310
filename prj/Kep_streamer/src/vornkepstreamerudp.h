#ifndef VORNKEPSTREAMERUDP_H
#define VORNKEPSTREAMERUDP_H

#include <QHostAddress>
#include <QObject>
#include <QPointer>

class QUdpSocket;
class VornKepReceiver;
class WebSocketServer;

// The relay's UDP side: device frames in the datagrams that reach either
// of two local ports, parsed and handed over as the TCP client's are.
class VornKepStreamerUdp : public QObject
{
    Q_OBJECT
public:
    VornKepStreamerUdp(QObject* parent, int firstPort, int secondPort, WebSocketServer* wsServer);
    ~VornKepStreamerUdp() override;

    bool trace = false;
    QHostAddress bindAddress = QHostAddress::AnyIPv4;
    quint16 ports[2];

    bool bind();

private:
    void readDatagrams(int index);

    QPointer<WebSocketServer> m_wsServer;
    QUdpSocket* m_sockets[2];
    VornKepReceiver* m_receivers[2];
};

#endif
