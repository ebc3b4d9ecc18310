/*
 * Runs a private X server as a child process and drives it from outside, through command-line
 * tools and short xcb connections. The constructor learns the display number from the server and
 * keeps it in m_name, which the tools receive as DISPLAY and the xcb calls as their target, so the
 * other methods need isValid() to be true first. The waiting methods share one pattern: ask,
 * compare, sleep kPollMs, until a deadline passes. A query already under way is not cut short by
 * that deadline, so a wait can last somewhat longer than timeoutMs.
 */
#include "xvfbdisplay.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

constexpr int kStartMs = 20000;
constexpr int kToolMs = 20000;
// Both the pause between two polls and the longest single wait for server output, so the start
// loop rechecks its deadline and the server's state about every 50 ms.
constexpr int kPollMs = 50;

} // namespace

// If the server reports no number, m_name stays empty, isValid() is false and no window manager is
// started. Whether openbox starts has no effect on isValid().
XvfbDisplay::XvfbDisplay(bool windowManager)
{
    // Without -noreset the server resets each time its last client leaves
    // (a program's display check, an xdotool call), and a client that
    // connects meanwhile is refused.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kWidth).arg(kHeight), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
    // With -displayfd 1 the server writes its number and a newline to standard output once it can
    // take clients. The newline therefore marks a complete number as well as a ready server: a
    // read that ends after the "1" of "12" does not end the loop. The state check ends it early if
    // Xvfb is not installed or exits.
    QDeadlineTimer deadline(kStartMs);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() && m_server.state() != QProcess::NotRunning) {
        m_server.waitForReadyRead(kPollMs);
        out += m_server.readAllStandardOutput();
    }
    const QByteArray number = out.trimmed();
    if (number.isEmpty())
        return;
    m_name = QLatin1Char(':') + QString::fromLatin1(number);
    if (!windowManager)
        return;
    // The system environment is copied and only DISPLAY replaced, so openbox keeps PATH and HOME.
    // It has to be set before start(), as a running process does not see later changes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.start(QStringLiteral("openbox"), QStringList());
    // Waits only until the process runs, which is earlier than the moment openbox manages windows.
    m_windowManager.waitForStarted();
}

XvfbDisplay::~XvfbDisplay()
{
    // The window manager goes first because it is a client of the server and would lose its
    // connection if the server ended before it. One that was never started is NotRunning and is
    // skipped.
    for (QProcess* process : {&m_windowManager, &m_server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

// Blocks until the program ends or kToolMs has passed. Only standard output is returned, and
// exitCode may be null.
QString XvfbDisplay::run(const QString& program, const QStringList& args, int* exitCode) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    process.setProcessEnvironment(environment);
    process.start(program, args);
    process.waitForFinished(kToolMs);
    // A crashed program has no meaningful exit code, so it is reported as -1.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QString XvfbDisplay::xdotool(const QStringList& args, int* exitCode) const
{
    return run(QStringLiteral("xdotool"), args, exitCode);
}

void XvfbDisplay::typeInto(qulonglong window, const QStringList& keys) const
{
    // For a window at 100,50 of 200x100 the rectangle ends at 299,149, so the pointer goes to
    // 199,99.
    const QPoint at = geometry(window).center();
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    // --sync returns only when the focus has arrived. The key command below names no window and
    // types into whichever has the focus, so without the wait the first keys could go elsewhere.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    if (!keys.isEmpty())
        xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("200")} + keys);
}

qulonglong XvfbDisplay::waitForWindow(const QString& title, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), title});
        // xdotool prints one decimal id per line: "4194305\n4194310" gives 4194305.
        if (!found.isEmpty())
            return found.split(QLatin1Char('\n')).first().toULongLong();
        QThread::msleep(kPollMs);
    } while (!deadline.hasExpired());
    return 0;
}

QList<qulonglong> XvfbDisplay::visibleOfClass(const QString& windowClass) const
{
    QList<qulonglong> windows;
    const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--class"), windowClass});
    // No match means empty output. Without SkipEmptyParts that would yield one empty line and so a
    // window 0 in the list.
    for (const QString& line : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        windows << line.toULongLong();
    return windows;
}

QList<qulonglong> XvfbDisplay::waitForClass(const QString& windowClass, int timeoutMs) const
{
    return waitForNewWindows(windowClass, {}, timeoutMs);
}

// With 10 and 12 visible and 10 known, the result is 12. The search runs at least once, even with
// a timeout of 0, and the list is empty when the time runs out.
QList<qulonglong> XvfbDisplay::waitForNewWindows(const QString& windowClass, const QList<qulonglong>& known,
                                                 int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QList<qulonglong> windows;
    do {
        windows = visibleOfClass(windowClass);
        for (qulonglong window : known)
            windows.removeAll(window);
        if (!windows.isEmpty())
            return windows;
        QThread::msleep(kPollMs);
    } while (!deadline.hasExpired());
    return windows;
}

qulonglong XvfbDisplay::waitForWindowOfType(const QString& windowClass, const QString& type, int timeoutMs) const
{
    // xprop prints "NAME(ATOM) = A, B", so a type must follow "= " or ", " and end at a comma or
    // at the end of the trimmed output. Asking for "_NET_WM_WINDOW_TYPE_DROPDOWN" thus does not
    // match "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU".
    const QRegularExpression named(QStringLiteral("[=,] %1(,|$)").arg(QRegularExpression::escape(type)));
    QDeadlineTimer deadline(timeoutMs);
    do {
        for (qulonglong window : visibleOfClass(windowClass)) {
            if (named.match(properties(window, {QStringLiteral("_NET_WM_WINDOW_TYPE")})).hasMatch())
                return window;
        }
        QThread::msleep(kPollMs);
    } while (!deadline.hasExpired());
    return 0;
}

QRect XvfbDisplay::geometry(qulonglong window) const
{
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                   QString::number(window)});
    // Reads one "NAME=number" line. The minus sign allows for windows partly off the screen, and a
    // missing field becomes 0, so a failed call gives an empty rectangle.
    auto field = [&shell](const char* name) {
        const QRegularExpression re(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name)));
        return re.match(shell).captured(1).toInt();
    };
    return QRect(field("X"), field("Y"), field("WIDTH"), field("HEIGHT"));
}

bool XvfbDisplay::isViewable(qulonglong window) const
{
    // xcb_connect does not return null on failure but a connection in an error state, which must
    // still be disconnected. That is why xcb_disconnect stands outside the condition.
    xcb_connection_t* connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
    bool viewable = false;
    if (!xcb_connection_has_error(connection)) {
        // The reply is null when the window no longer exists, which counts as not viewable. The
        // caller owns the reply and frees it.
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, xcb_window_t(window)), nullptr);
        viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
    }
    xcb_disconnect(connection);
    return viewable;
}

bool XvfbDisplay::waitForSelectionOwner(const QByteArray& selection, int timeoutMs) const
{
    xcb_connection_t* connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    // The 0 (only_if_exists) creates the atom if no client has used the name yet, so the wait can
    // begin before the future owner has started. With 1 the atom could be none and the loop would
    // not run.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(selection.size()), selection.constData()), nullptr);
    const xcb_atom_t name = atom ? atom->atom : XCB_ATOM_NONE;
    std::free(atom);
    QDeadlineTimer deadline(timeoutMs);
    bool owned = false;
    while (name != XCB_ATOM_NONE && !owned && !deadline.hasExpired()) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, name), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        if (!owned)
            QThread::msleep(kPollMs);
    }
    xcb_disconnect(connection);
    return owned;
}

QString XvfbDisplay::properties(qulonglong window, const QStringList& names) const
{
    return run(QStringLiteral("xprop"), QStringList{QStringLiteral("-id"), QString::number(window)} + names, nullptr);
}

QImage XvfbDisplay::screenshot() const
{
    // Does not go through run(), which decodes the output as text and trims it: that would damage
    // the PNG bytes. If import delivers no picture, the image is null.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    process.waitForFinished(kToolMs);
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}
