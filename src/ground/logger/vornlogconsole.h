#ifndef VORNLOGCONSOLE_H
#define VORNLOGCONSOLE_H

#include <cstdio>

class QString;
class QTextCodec;

// The console side of the log: a text in the log's codec (the locale's when
// none is set), handed to the C stream and flushed. Each text is converted
// on its own, without a byte order mark, as a text stream made for it would;
// going through the stream keeps the order of whatever else the process
// prints there.
class VornLogConsole
{
public:
    VornLogConsole() = delete;

    static void write(FILE* stream, const QString& text, QTextCodec* codec);
};

#endif
