#ifndef PLUGIN_TEST_BADIID_H
#define PLUGIN_TEST_BADIID_H

#include <QObject>

// A broken plug-in for loader tests: built for an older interface, so a cast
// by the host's identifier must fail.
class PluginTest_badiid : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "Vorn.2.8.Qt.5158.gcc1220")
};

#endif
