#include "vornhostconstructors.h"

#include <QScriptEngine>

#include "qtimerwrapper.h"

namespace {

// One entry per host class with a script constructor, in installation order;
// each subsystem adds its classes here as they come.
void (*const kHostConstructors[])(QScriptEngine*) = {
    QTimerWrapper::registerWrapper,
};

} // namespace

void VornHostConstructors::registerPostConstructors(QScriptEngine* engine)
{
    for (const auto registerWrapper : kHostConstructors)
        registerWrapper(engine);
}
