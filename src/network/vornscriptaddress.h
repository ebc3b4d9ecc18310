#ifndef VORNSCRIPTADDRESS_H
#define VORNSCRIPTADDRESS_H

#include <QtNetwork/QHostAddress>

class QScriptValue;

// The address a script names with one value: a host QHostAddress object, or
// the text of any other value. Members take the script value and read it
// here, because the engine converts an address object to a text parameter
// and to an address parameter alike and cannot choose between overloads.
class VornScriptAddress
{
public:
    VornScriptAddress() = delete;

    static QHostAddress of(const QScriptValue& value);
};

#endif
