#include "vorndocguihost.h"

#include <QElapsedTimer>

#include "servicetree.h"
#include "vorndochostsettings.h"

namespace {

// How often the start looks for boxes to close.
constexpr int kWindowPollMs = 300;

// A box or chooser that holds its script is a modal window, and Qt marks
// modal windows in their state; the examples' own windows are not modal.
bool isBox(const XvfbDisplay& display, qulonglong window)
{
    return display.properties(window, {QStringLiteral("_NET_WM_STATE")}).contains(QLatin1String("_NET_WM_STATE_MODAL"));
}

}  // namespace

void VornDocGuiHost::writePost(const QString& name, const QString& initScript, const QString& cmdScript)
{
    m_tree.addPost(name, initScript, cmdScript);
}

// A box holds the script that opened it until a user closes it: the box a
// failing start script shows (its error is in the log) and those the
// examples open get the Escape a user would press, which cancels a
// chooser. A box that is still there gets it again the next time.
void VornDocGuiHost::attend()
{
    XvfbDisplay& display = m_tree.display();
    for (qulonglong window : display.waitForNewWindows(QStringLiteral("Gui"), m_plainWindows, 0)) {
        if (isBox(display, window))
            display.typeInto(window, {QStringLiteral("Escape")});
        else
            m_plainWindows << window;
    }
}

bool VornDocGuiHost::start(quint16 port)
{
    m_tree.setServerAttributes(QLatin1String(VornDocHostSettings::kServerAttributes));
    if (!m_tree.start(port, false))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!m_tree.waitFor(ServiceTree::serverReadyLine(), kWindowPollMs)) {
        if (clock.elapsed() > VornDocHostSettings::kStartMs || m_tree.install().process().state() != QProcess::Running)
            return false;
        attend();
    }
    return true;
}
