#ifndef QHOSTADDRESSWRAPPER_H
#define QHOSTADDRESSWRAPPER_H

#include <QHostAddress>

#include "vornvaluewrapper.h"

// The script type `QHostAddress`: an IPv4 or IPv6 address, or the null
// address. Besides texts it takes the forms device protocols hold IPv4
// addresses in: a 32-bit number, four list items and four raw bytes, the
// first of them the last octet.
class QHostAddressWrapper : public VornValueWrapper<QHostAddressWrapper, QHostAddress>
{
public:
    static constexpr const char* kName = "QHostAddress";
    static constexpr int kLength = 1;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);

private:
    static QHostAddress fromVariant(const QVariant& variant);
};

#endif
