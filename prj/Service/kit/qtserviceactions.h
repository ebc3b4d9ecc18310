#ifndef QTSERVICEACTIONS_H
#define QTSERVICEACTIONS_H

#include <QByteArray>

class QtServiceBasePrivate;
class QtServiceCommandLine;
class QtServiceController;

// The command-line actions that act on an installed service through its
// controller, with their messages; each returns exec's result.
class QtServiceActions
{
public:
    QtServiceActions(QtServiceBasePrivate& state, const QtServiceCommandLine& line);

    // The action of the line; a name that may not go into a path or a
    // command is refused before anything is done.
    int run();

private:
    int install();
    int uninstall();
    int uninstallAll();
    int terminate();
    int start();
    // When the controller call fails, the message and a failure.
    int failedUnless(bool ok, const char* format);

    QtServiceBasePrivate& m_state;
    const QtServiceCommandLine& m_line;
    QtServiceController& m_controller;
    QByteArray m_name;
};

#endif
