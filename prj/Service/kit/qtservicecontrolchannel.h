#ifndef QTSERVICECONTROLCHANNEL_H
#define QTSERVICECONTROLCHANNEL_H

#include <QString>

// The client side of a service's control socket, and the rule that names it.
class QtServiceControlChannel
{
public:
    // "/var/tmp/<user>.<reduced service name>", the user being the real
    // user's account name.
    static QString socketPath(const QString& serviceName);
    // Sends one command line; true when the service answers "true".
    static bool sendCommand(const QString& serviceName, const QString& command);
    // Whether the service's control socket takes a connection; nothing is sent.
    static bool isListening(const QString& serviceName);
};

#endif
