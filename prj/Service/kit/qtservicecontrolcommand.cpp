/*
 * Turns one control line into a command kind, tells whether the service flags permit it, and words
 * the reply. Lines must match exactly, apart from the number form, and an Unknown command is
 * refused.
 */
#include "qtservicecontrolcommand.h"

#include "qtservicebase.h"

namespace {

const char* const kNumberPrefix = "num:";

} // namespace

QtServiceControlCommand QtServiceControlCommand::fromLine(const QByteArray& line)
{
    QtServiceControlCommand command;
    if (line == "terminate") {
        command.m_kind = Terminate;
    } else if (line == "pause") {
        command.m_kind = Pause;
    } else if (line == "resume") {
        command.m_kind = Resume;
    } else if (line == "alive") {
        command.m_kind = Alive;
    } else if (line.startsWith(kNumberPrefix) && line.size() > int(qstrlen(kNumberPrefix))) {
        // "num:7" gives code 7; a bare "num:" fails the size test above, and text that is not a
        // number gives 0.
        command.m_kind = Number;
        command.m_code = line.mid(int(qstrlen(kNumberPrefix))).toInt();
    }
    return command;
}

bool QtServiceControlCommand::isAcceptedWith(int serviceFlags) const
{
    switch (m_kind) {
    case Terminate:
        return !(serviceFlags & QtServiceBase::CannotBeStopped);
    case Pause:
    case Resume:
        // Pausing and resuming are refused unless their flag is set, while stopping is allowed
        // unless its flag is set.
        return serviceFlags & QtServiceBase::CanBeSuspended;
    case Alive:
    case Number:
        return true;
    case Unknown:
        break;
    }
    return false;
}

QByteArray QtServiceControlCommand::answer(bool accepted)
{
    return accepted ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}
