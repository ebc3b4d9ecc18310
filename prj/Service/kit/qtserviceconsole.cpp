/*
 * Writes text to standard output or standard error; QString input is first encoded to local 8-bit,
 * byte input goes out unchanged.
 */
#include "qtserviceconsole.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void write(std::FILE* stream, const QByteArray& bytes)
{
    // Written by size, so zero bytes inside the data do not end it.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void QtServiceConsole::out(const QString& text)
{
    write(stdout, text.toLocal8Bit());
}

void QtServiceConsole::out(const QByteArray& bytes)
{
    write(stdout, bytes);
}

void QtServiceConsole::err(const QString& text)
{
    write(stderr, text.toLocal8Bit());
}

void QtServiceConsole::err(const QByteArray& bytes)
{
    write(stderr, bytes);
}

QString QtServiceConsole::translated(const char* text)
{
    return QCoreApplication::translate("QCoreApplication", text);
}
