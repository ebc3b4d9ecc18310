#ifndef QTSERVICECONSOLE_H
#define QTSERVICECONSOLE_H

#include <QByteArray>
#include <QString>

// The kit's messages to the person at the terminal, in the local encoding,
// flushed at once so that they keep their order with those of the programs
// the kit runs.
class QtServiceConsole
{
public:
    static void out(const QString& text);
    static void out(const QByteArray& bytes);
    static void err(const QString& text);
    static void err(const QByteArray& bytes);
    // A text that passes through the translation function first.
    static QString translated(const char* text);
};

#endif
