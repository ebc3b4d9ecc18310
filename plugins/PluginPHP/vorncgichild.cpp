#include "vorncgichild.h"

#include <csignal>
#include <unistd.h>

VornCgiChild::~VornCgiChild()
{
    // While the interpreter runs its group exists, so the number names no
    // one else's.
    if (state() != NotRunning)
        endGroup();
}

// The group is also made from this side: a request that ends at once must
// not find the child still in the host's group.
void VornCgiChild::begin(const QString& program)
{
    start(program, QStringList(), QIODevice::ReadOnly);
    m_group = processId();
    if (m_group > 0)
        ::setpgid(pid_t(m_group), pid_t(m_group));
    closeWriteChannel();
}

void VornCgiChild::endGroup()
{
    if (m_group > 0)
        ::kill(-pid_t(m_group), SIGKILL);
    m_group = 0;
    kill();
}

void VornCgiChild::setupChildProcess()
{
    ::setpgid(0, 0);
}
