/*
 * Tries the X display with a short xcb connection, so that a failure can be returned as text.
 * Command-line options override the environment, and a platform other than xcb skips the test.
 */
#include "vorndisplaycheck.h"

#include <QByteArray>

#include <cstring>

#include <xcb/xcb.h>

namespace {

// Qt takes its options with one dash or two.
bool isOption(const char* argument, const char* name)
{
    if (std::strncmp(argument, "--", 2) == 0)
        ++argument;
    return std::strcmp(argument, name) == 0;
}

bool answers(const QByteArray& display)
{
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns an object even on failure, so the error is asked for separately and the
    // connection is released in both cases.
    const bool connected = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return connected;
}

} // namespace

QString VornDisplayCheck::refusal(int argc, char** argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    QByteArray display = qgetenv("DISPLAY");
    // Stops one short of the end, so that an option found here has a value after it.
    for (int i = 1; i + 1 < argc; ++i) {
        if (isOption(argv[i], "-platform"))
            platform = argv[++i];
        else if (isOption(argv[i], "-display"))
            display = argv[++i];
    }
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return QString();
    if (display.isEmpty())
        return QStringLiteral("нет дисплея X (DISPLAY не задан): VornGui не может запуститься");
    if (answers(display))
        return QString();
    return QStringLiteral("нет дисплея X (DISPLAY=%1 недоступен): VornGui не может запуститься")
        .arg(QString::fromLocal8Bit(display));
}
