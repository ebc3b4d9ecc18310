/*
 * Collects the posts as configuration elements and script files, then starts the service on them.
 * A post has to be added before start(), which writes the configuration from those gathered so
 * far.
 */
#include "vorndocservicehost.h"

#include "vorndochostsettings.h"

void VornDocServiceHost::writePost(const QString& name, const QString& initScript, const QString& cmdScript)
{
    // Null, not empty, means no cmd.js: an empty script still gets its attribute and its file.
    m_posts << ServiceTree::postElement(name, cmdScript.isNull() ? QString() : QStringLiteral("cmd=\"cmd.js\""));
    m_tree.writeScript(name, QStringLiteral("init.js"), initScript);
    if (!cmdScript.isNull())
        m_tree.writeScript(name, QStringLiteral("cmd.js"), cmdScript);
}

bool VornDocServiceHost::start(quint16 port)
{
    // Each step runs only if the one before it succeeded, so the program never starts without its
    // configuration.
    return m_tree.install().writeConfig(ServiceTree::config(m_posts, QLatin1String(VornDocHostSettings::kServerAttributes)))
        && m_tree.startWithArgs({QStringLiteral("-e"), QStringLiteral("-p"), QString::number(port)})
        && m_tree.waitReady(VornDocHostSettings::kStartMs);
}
