#ifndef PLUGIN_QRCODE_H
#define PLUGIN_QRCODE_H

#include <QScriptValue>

#include "plugin_base.h"

class QScriptEngine;

// The QR code plug-in's object: installs the QrCode constructor and, in the
// desktop edition, the bitmap value types its bitmaps need.
class PluginQrCode : public Plugin_base
{
    Q_OBJECT
public:
    PluginQrCode(QObject* parent, QScriptEngine* engine);

    Q_INVOKABLE QScriptValue install(QObject* obj);
    Q_INVOKABLE QString objects() const;

private:
    static void runSetupScript(QScriptEngine* engine);
};

#endif
