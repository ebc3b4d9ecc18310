// A console line written at exit, after Qt's global data is gone, as a
// static object's destructor may log one with no log codec set: it is
// written, and the program ends normally.
#include <QCoreApplication>

#include <cstdlib>

#include "vornlogconsole.h"

namespace {

void writeLateLine()
{
    VornLogConsole::write(stdout, QStringLiteral("late line\n"), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    std::atexit(writeLateLine);
    QCoreApplication app(argc, argv);
    VornLogConsole::write(stdout, QStringLiteral("in main\n"), nullptr);
    return 0;
}
