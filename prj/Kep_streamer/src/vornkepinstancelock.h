#ifndef VORNKEPINSTANCELOCK_H
#define VORNKEPINSTANCELOCK_H

#include <QString>

// One relay per device address and port: the holder binds an abstract
// local socket named after the key. The kernel frees the name when the
// process ends however it ends, so a relay that was killed never keeps its
// successor from starting, and no file can be planted in its way.
class VornKepInstanceLock
{
public:
    explicit VornKepInstanceLock(const QString& key);
    ~VornKepInstanceLock();

    enum Result { Taken, Held, Failed };
    Result take();
    void release();

private:
    QString m_key;
    int m_fd = -1;
};

#endif
