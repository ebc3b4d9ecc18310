#ifndef TESTEXTUILOCATIONS_H
#define TESTEXTUILOCATIONS_H

#include <QStandardPaths>
#include <QVector>

// A storage location the driver answers for, under its key.
struct TestExtUiLocation
{
    const char* key;
    QStandardPaths::StandardLocation location;
};

const QVector<TestExtUiLocation>& testExtUiLocations();

#endif
