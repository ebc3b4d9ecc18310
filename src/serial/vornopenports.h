#ifndef VORNOPENPORTS_H
#define VORNOPENPORTS_H

#include <QStringList>
#include <QVariant>

class QObject;

// The ports that direct port objects (`Serial`, `QSerial`) hold, process
// wide, ordered by name. A port has one holder from its open to its close:
// a second claim is refused and only the holder can let it go.
class VornOpenPorts
{
public:
    VornOpenPorts() = delete;

    // False when another live object holds the name.
    static bool registerOpenPort(const QString& name, QObject* owner);
    // Only the holder's call (or any, once the holder is gone) removes it.
    static void unregisterOpenPort(const QString& name, QObject* owner);
    static bool isPortOpen(const QString& name);
    static QStringList listOpenPorts();
    static int openPortsCount();
    // An empty map without an entry; false for a holder that is gone.
    static QVariant openPortInfo(const QString& name);
    // Asks every holder's reader to stop; waits for none.
    static void haltAllOpenPorts();
    static void clearPortCounters(const QString& name);
    static void clearAllPortCounters();
};

#endif
