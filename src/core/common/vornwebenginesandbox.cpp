/*
 * Sets Qt WebEngine's sandbox switch when the effective user is root and the variable is unset or
 * empty.
 */
#include "vornwebenginesandbox.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

void VornWebEngineSandbox::offForRoot()
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
