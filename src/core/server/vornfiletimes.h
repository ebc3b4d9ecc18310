#ifndef VORNFILETIMES_H
#define VORNFILETIMES_H

#include <QDateTime>
#include <QString>

#include <functional>

class QObject;
struct timeval;

// File times and the system clock as scripts set them. Bits of a time mask:
// 1 creation (which this system cannot set), 2 last access, 4 last write.
class VornFileTimes
{
public:
    enum Bit { Creation = 1, LastAccess = 2, LastWrite = 4 };
    // Sets the clock; 0 on success, else an errno value.
    using ClockSetter = std::function<int(const timeval&)>;

    VornFileTimes() = delete;

    static bool set(const QString& fileName, const QDateTime& dt, int bits);
    // The system's clock setter unless a test put another in.
    static ClockSetter& clockSetter();
    static int setClock(const QDateTime& dt);
    // The clock set to dt, the outcome logged in the owner's name.
    static bool setSystemClock(QObject* owner, const QDateTime& dt);
};

#endif
