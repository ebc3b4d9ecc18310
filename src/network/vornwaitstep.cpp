/*
 * Keeps a flag raised while the device waits for input.
 */
#include "vornwaitstep.h"

#include <QIODevice>

bool VornWaitStep::run(QIODevice* device, int ms)
{
    m_running = true;
    const bool arrived = device->waitForReadyRead(ms);
    m_running = false;
    return arrived;
}
