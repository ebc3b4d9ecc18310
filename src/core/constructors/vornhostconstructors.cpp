#include "vornhostconstructors.h"

#include "bigintwrapper.h"
#include "biguintwrapper.h"
#include "qtimerwrapper.h"
#include "typedarrayinstaller.h"
#include "vornconstructortable.h"

namespace {

// One entry per host class with a script constructor, in installation order;
// each subsystem adds its classes here as they come.
const VornConstructorTable::Installer kHostConstructors[] = {
    QTimerWrapper::registerWrapper,
    installTypedArrays,
    BigIntWrapper::registerWrapper,
    BigUintWrapper::registerWrapper,
};

} // namespace

void VornHostConstructors::add()
{
    for (const auto installer : kHostConstructors)
        VornConstructorTable::add(installer);
}
