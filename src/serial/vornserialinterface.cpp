#include "vornserialinterface.h"

#include "vornserialposix.h"

namespace {

std::unique_ptr<VornSerialInterface> termiosDriver()
{
    return std::make_unique<VornSerialPosix>();
}

VornSerialInterface::Factory s_factory = termiosDriver;

} // namespace

std::unique_ptr<VornSerialInterface> VornSerialInterface::create()
{
    return s_factory();
}

void VornSerialInterface::setFactory(Factory factory)
{
    s_factory = factory ? factory : termiosDriver;
}
