#include "vorndocguihost.h"

#include <QElapsedTimer>

#include "servicetree.h"
#include "vorndochostsettings.h"

namespace {

// How often the start looks for the box a failing start script shows.
constexpr int kWindowPollMs = 300;

}  // namespace

void VornDocGuiHost::writePost(const QString& name, const QString& initScript, const QString& cmdScript)
{
    m_tree.addPost(name, initScript, cmdScript);
}

// A post whose start script fails shows the error in a box titled with
// the post's name, which holds the start until a user closes it: the
// error is in the log, so the box gets the Escape a user would press.
void VornDocGuiHost::closeErrorBoxes(QList<qulonglong>& seen)
{
    XvfbDisplay& display = m_tree.display();
    for (qulonglong window : display.waitForNewWindows(QStringLiteral("Gui"), seen, 0)) {
        seen << window;
        const QString title = display.xdotool({QStringLiteral("getwindowname"), QString::number(window)});
        for (const QString& post : postNames()) {
            if (title.startsWith(post + QLatin1Char(':')))
                display.typeInto(window, {QStringLiteral("Escape")});
        }
    }
}

bool VornDocGuiHost::start(quint16 port)
{
    m_tree.setServerAttributes(QLatin1String(VornDocHostSettings::kServerAttributes));
    if (!m_tree.start(port, false))
        return false;
    QElapsedTimer clock;
    clock.start();
    QList<qulonglong> seen;
    while (!m_tree.waitFor(ServiceTree::serverReadyLine(), kWindowPollMs)) {
        if (clock.elapsed() > VornDocHostSettings::kStartMs || m_tree.install().process().state() != QProcess::Running)
            return false;
        closeErrorBoxes(seen);
    }
    return true;
}
