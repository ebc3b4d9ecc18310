#include "vorncmdscriptcache.h"

#include <QDateTime>

void VornCmdScriptCache::locate(const QString& path)
{
    m_function = QScriptValue(false);
    if (!path.isEmpty())
        m_file = QFileInfo(path);
}

VornCmdScriptCache::Freshness VornCmdScriptCache::check()
{
    m_file.refresh();
    if (!m_file.exists())
        return Freshness::Missing;
    m_seen = m_file.lastModified().toMSecsSinceEpoch();
    return m_seen == m_modified ? Freshness::Unchanged : Freshness::Changed;
}

bool VornCmdScriptCache::store(const QString& text)
{
    m_function = QScriptValue(false);
    m_handler = Handler::NotLookedUp;
    m_text = text;
    m_modified = m_seen;
    return !m_text.isEmpty();
}

VornCmdScriptCache::Handler VornCmdScriptCache::takeHandler(const QScriptValue& activation)
{
    m_function = activation.property(QStringLiteral("ans"));
    if (!m_function.isFunction())
        m_function = activation.property(QStringLiteral("answer"));
    m_handler = m_function.isFunction() ? Handler::Found : Handler::Absent;
    return m_handler;
}

void VornCmdScriptCache::clear()
{
    m_modified = -1;
    m_file = QFileInfo();
    m_text.clear();
    m_handler = Handler::NotLookedUp;
}
