#ifndef VORNTRACE_H
#define VORNTRACE_H

#include <QDebug>

// A one-line diagnostic on Qt's message log (critical, category "default"),
// never the log files. The marked form cuts the function name to its last
// part and sets "~~~~" before it; the plain form shows the name as given.
QDebug vornTraceStream(const char* file, int line, const char* function, bool marked);

// Helpers the stream builder uses; public for tests.
QString vornTraceBaseName(const QString& path);
QString vornTraceFunctionName(const QString& function, bool marked);

#define VORN_TRACE vornTraceStream(__FILE__, __LINE__, __FUNCTION__, true)
#define VORN_TRACE_PLAIN vornTraceStream(__FILE__, __LINE__, __FUNCTION__, false)

#endif
