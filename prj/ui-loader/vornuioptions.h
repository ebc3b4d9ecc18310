#ifndef VORNUIOPTIONS_H
#define VORNUIOPTIONS_H

#include <QString>
#include <QStringList>

// The loader's command line as a record: the form, the driver's server, the
// window flags and the watchdog. Options it does not know (the driver's
// ping interval among them) are passed over with their values.
struct VornUiOptions
{
    QString formFile;
    QString serverName;
    uint windowFlags = 0;
    int watchdogMs = 0;

    bool complete() const { return !formFile.isEmpty() && !serverName.isEmpty(); }
    static VornUiOptions parse(const QStringList& arguments);
};

#endif
