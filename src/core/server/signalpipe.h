#ifndef SIGNALPIPE_H
#define SIGNALPIPE_H

// The self-pipe that carries SIGINT and SIGTERM out of signal context: the
// handler writes the signal number as one byte, the main loop reads it.
class SignalPipe
{
public:
    // Opens the pipe and installs the handlers; on failure nothing is left open.
    static bool install();
    // Restores the default dispositions and closes both ends.
    static void uninstall();
    static int readEnd();

private:
    static void closeEnds();
};

#endif
