#ifndef READINGSTABLE_H
#define READINGSTABLE_H

#include <QList>
#include <QString>

#include "reading.h"

// The sample's SQLite file seen by another program: its rows as they are
// stored, and a write lock held as long as the test wants.
class ReadingsTable
{
public:
    explicit ReadingsTable(const QString& path);
    ~ReadingsTable();

    // Every row, oldest first; empty when the file cannot be read.
    QList<Reading> rows();
    bool lock();
    bool unlock();
    QString lastError() const { return m_error; }

private:
    bool run(const QString& connection, const QString& statement);

    QString m_path;
    QString m_reader;
    QString m_locker;
    QString m_error;
};

#endif
