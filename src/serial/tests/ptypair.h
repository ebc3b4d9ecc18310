#ifndef PTYPAIR_H
#define PTYPAIR_H

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair standing in for a serial device: the code under
// test opens the slave by its path, the test plays the device on the master.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int master() const { return m_master; }

    // What the master has received within the time, at least `count`
    // bytes when they come sooner.
    QByteArray readMaster(int count, int timeoutMs);
    bool writeMaster(const QByteArray& bytes);

private:
    int m_master = -1;
    // Held open so the master never sees a hang-up between openings.
    int m_slave = -1;
    QString m_slavePath;
};

#endif
