#include "memory_info_linux.h"

#include <QFile>

#include "memory_info.h"

QFile* linMemInfo::s_fileStat = nullptr;

void linMemInfo::sys_procInfo(QMap<QString, QVariant>* map)
{
    map->clear();
    if (!s_fileStat)
        s_fileStat = new QFile(QStringLiteral("/proc/self/status"));
    if (!s_fileStat->open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    MemoryInfo::Entry entry;
    // The kernel gives the file no size, so atEnd() cannot be asked: the
    // first empty read ends it.
    for (QByteArray line = s_fileStat->readLine(); !line.isEmpty(); line = s_fileStat->readLine()) {
        if (MemoryInfo::parseLine(line, entry))
            map->insert(entry.key, entry.value);
    }
    s_fileStat->close();
}

void linMemInfo::deinit()
{
    if (!s_fileStat)
        return;
    if (s_fileStat->isOpen())
        s_fileStat->close();
    delete s_fileStat;
    s_fileStat = nullptr;
}
