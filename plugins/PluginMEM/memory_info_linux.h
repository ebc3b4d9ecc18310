#ifndef MEMORY_INFO_LINUX_H
#define MEMORY_INFO_LINUX_H

#include <QMap>
#include <QString>
#include <QVariant>

class QFile;

// Reads the host process's "/proc/self/status" into a map. Class-wide only:
// the file object is made on first use and kept, closed, between readings.
class linMemInfo
{
public:
    linMemInfo() = delete;

    // Clears the map; a file that does not open leaves it empty.
    static void sys_procInfo(QMap<QString, QVariant>* map);
    // Drops the file object; the next reading makes it again.
    static void deinit();

private:
    static QFile* s_fileStat;
};

#endif
