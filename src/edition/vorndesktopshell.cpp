#include "vorndesktopshell.h"

#include <atomic>

namespace {

// Read from script threads too (the tray calls re-post themselves).
std::atomic<VornDesktopShell*> shellInstance{nullptr};

} // namespace

VornDesktopShell::~VornDesktopShell() = default;

VornDesktopShell* VornDesktopShell::instance()
{
    return shellInstance.load();
}

void VornDesktopShell::setInstance(VornDesktopShell* shell)
{
    shellInstance.store(shell);
}
