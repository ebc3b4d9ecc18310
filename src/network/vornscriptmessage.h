#ifndef VORNSCRIPTMESSAGE_H
#define VORNSCRIPTMESSAGE_H

#include <QScriptValue>
#include <QVariant>

// The value a script hands to a send: a host ByteArray object (a script
// class object whose data holds bytes) as its bytes, anything else as the
// engine converts it. The engine's own conversion would give a ByteArray's
// indices as a map.
class VornScriptMessage
{
public:
    VornScriptMessage() = delete;

    static QVariant variant(const QScriptValue& value);
};

#endif
