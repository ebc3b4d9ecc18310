/*
 * Runs the reader from run's own stack, so the reader and its Qt port last only as long as that
 * call.
 */
#include "vornqserial.h"

#include "vornqserialreader.h"

namespace {

const VornDirectPort::Traits kTraits{VornLineSettings::Kind::QSerial, "QSerial", "src/serial/vornqserial", 65536, 1499};

} // namespace

VornQSerial::VornQSerial(QObject* server, QObject* post, QScriptEngine* engine)
    : VornDirectPort(kTraits, server, post, engine)
{
}

VornQSerial::~VornQSerial()
{
    // The object is still a VornQSerial here, as the reader's reference needs; in the base
    // destructor it no longer would be.
    shutDown();
}

void VornQSerial::run()
{
    VornQSerialReader reader(*this, m_shared);
    reader.run();
}
