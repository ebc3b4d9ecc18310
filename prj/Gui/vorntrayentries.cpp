/*
 * Inserts and deletes the QActions of the tray menu together with their records in two maps, one
 * for posts and debuggers, one for script entries. Adding under a key already in use first removes
 * the old action, so a key stands for one live action at a time. Script items also carry a
 * position counted per post, which is closed up when an item goes. Lookups run the other way, from
 * an action back to its debugger window or script function, by comparing pointers.
 */
#include "vorntrayentries.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

#include "vornextention.h"
#include "vornlog.h"
#include "vorntrace.h"

namespace {

constexpr int kItemIconRequest = 128;
constexpr int kItemIconSide = 29;

// The image is squeezed to a square whatever its shape: a 64x32 file gives a 64x32 pixmap, as
// QIcon doesn't enlarge it to the 128 asked for, and ends as 29x29.
QPixmap itemIcon(const QString& file)
{
    const QIcon icon(file);
    const QSize actual = icon.actualSize(QSize(kItemIconRequest, kItemIconRequest));
    return icon.pixmap(actual).scaled(kItemIconSide, kItemIconSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

VornTrayEntries::VornTrayEntries(QMenu* trayMenu, QMenu* postsMenu, QAction* aboutAction)
    : m_trayMenu(trayMenu)
    , m_postsMenu(postsMenu)
    , m_about(aboutAction)
{
}

VornTrayEntries::~VornTrayEntries() = default;

QAction* VornTrayEntries::addPost(const QString& name)
{
    // A repeated name replaces the old action; inserting over it would leave that action in the
    // menu with no record to remove it by.
    removePost(name);
    QAction* action = m_postsMenu->addAction(name);
    m_entries.insert(QLatin1Char('.') + name, TrayEntry{action, nullptr, nullptr});
    return action;
}

void VornTrayEntries::removePost(const QString& name)
{
    // take returns an empty entry for an unknown name, so removing a post that was never added
    // does nothing.
    const TrayEntry entry = m_entries.take(QLatin1Char('.') + name);
    if (!entry.action)
        return;
    m_postsMenu->removeAction(entry.action);
    delete entry.action;
}

QAction* VornTrayEntries::addDebugger(QWidget* window, const QString& name)
{
    removeDebugger(name);
    auto* action = new QAction(QIcon(QStringLiteral(":/img/debugger.png")), QStringLiteral("dbg ") + name, m_trayMenu);
    // Both go before the about action, the separator second, which gives action, separator, about;
    // the next debugger lands after this separator.
    m_trayMenu->insertAction(m_about, action);
    QAction* separator = m_trayMenu->insertSeparator(m_about);
    m_entries.insert(QLatin1Char('_') + name, TrayEntry{action, separator, window});
    return action;
}

void VornTrayEntries::removeDebugger(const QString& name)
{
    const TrayEntry entry = m_entries.take(QLatin1Char('_') + name);
    removeAction(entry.action);
    removeAction(entry.separator);
}

QWidget* VornTrayEntries::debuggerWindow(const QAction* action) const
{
    for (const TrayEntry& entry : m_entries) {
        // The window is held by a QPointer, so the result is also null when the action is known
        // but its window has been destroyed.
        if (entry.action == action)
            return entry.window;
    }
    return nullptr;
}

// The function is not part of the key: adding the same icon and text for a post again, with
// another function, replaces the earlier item.
QString VornTrayEntries::itemKey(const QObject* post, const QString& ico, const QString& name)
{
    const QString text = post->objectName()
        + QStringLiteral("%1:%2").arg(VornExtention::csElemer(ico)).arg(VornExtention::csElemer(name));
    return VornExtention::md5(text);
}

QString VornTrayEntries::separatorKey(const QObject* post, int pos)
{
    return VornExtention::md5(post->objectName() + QString::number(pos));
}

int VornTrayEntries::entriesOf(const QObject* post) const
{
    // Separators count as well, so after two items and one separator the next item gets position
    // 3.
    int count = 0;
    for (const ScriptMenuItem& item : m_items)
        count += item.post == post ? 1 : 0;
    return count;
}

void VornTrayEntries::shiftDown(const QObject* post, int from, bool report)
{
    for (ScriptMenuItem& item : m_items) {
        // Separators are stored with position -1, so a from of 0 or more leaves them alone.
        if (item.post != post || item.position < from)
            continue;
        if (report)
            VORN_TRACE << "re" << item.position << ">" << item.position - 1;
        --item.position;
    }
}

void VornTrayEntries::removeScriptEntry(const QString& key, const char* function, const char* what)
{
    // The key must be present: the log text reads old.action, which an empty record would leave
    // null. The text is also read before the action is deleted.
    const ScriptMenuItem old = m_items.take(key);
    if (logThreshold() > 3)
        logMsg(nullptr, __FILE__, __LINE__, function,
               tr(what) + QStringLiteral(" %1: \"%2\"").arg(old.position).arg(old.action->text()), LogFailure, true);
    removeAction(old.action);
}

QAction* VornTrayEntries::addScriptItem(QObject* post, const QString& ico, const QString& name,
                                        const QScriptValue& func)
{
    if (!func.isFunction())
        return nullptr;
    const QString key = itemKey(post, ico, name);
    if (m_items.contains(key)) {
        const int oldPosition = m_items.value(key).position;
        removeScriptEntry(key, "clt_menu_add", QT_TR_NOOP("заменено меню"));
        // Closing the gap keeps positions dense. With items 0, 1 and 2, replacing 1 turns 2 into
        // 1, and the new item is counted in as 2, at the end.
        shiftDown(post, oldPosition, false);
    }
    const int position = entriesOf(post);
    ensureItemsSeparator();
    auto* action = new QAction(QIcon(itemIcon(ico)), name, m_trayMenu);
    m_trayMenu->insertAction(m_itemsSeparator, action);
    m_items.insert(key, ScriptMenuItem{position, action, post, func});
    return action;
}

void VornTrayEntries::addScriptSeparator(QObject* post, int pos)
{
    const QString key = separatorKey(post, pos);
    if (m_items.contains(key))
        removeScriptEntry(key, "clt_menu_sep", QT_TR_NOOP("заменен сепаратор"));
    // Without an item of this post at pos, the separator goes directly before the about action.
    QAction* anchor = m_about;
    for (const ScriptMenuItem& item : m_items) {
        if (item.post == post && item.position == pos) {
            anchor = item.action;
            break;
        }
    }
    QAction* separator = m_trayMenu->insertSeparator(anchor);
    m_items.insert(key, ScriptMenuItem{-1, separator, post, QScriptValue()});
}

void VornTrayEntries::clearScriptItems(QObject* post, int pos)
{
    QStringList keys;
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        // A negative pos matches all entries of the post, separators included; otherwise just the
        // item at that position, since separators hold -1.
        if (it->post != post || (pos >= 0 && it->position != pos))
            continue;
        // Keys are collected and removed after the loop, because removing from the map here would
        // invalidate the iterator.
        keys << it.key();
        removeAction(it->action);
        it->action = nullptr;
    }
    for (const QString& key : keys)
        m_items.remove(key);
    if (pos >= 0)
        shiftDown(post, pos, true);
    dropItemsSeparatorWhenEmpty();
}

QScriptValue VornTrayEntries::scriptFunction(const QAction* action) const
{
    for (const ScriptMenuItem& item : m_items) {
        if (item.action == action)
            return item.function;
    }
    // An unknown action gives an invalid value, as does a separator, so the caller must check the
    // result before calling it.
    return QScriptValue();
}

void VornTrayEntries::removeAll()
{
    for (const TrayEntry& entry : qAsConst(m_entries)) {
        removeAction(entry.action);
        removeAction(entry.separator);
    }
    m_entries.clear();
    for (const ScriptMenuItem& item : qAsConst(m_items))
        removeAction(item.action);
    m_items.clear();
    removeAction(m_itemsSeparator);
    m_itemsSeparator = nullptr;
}

void VornTrayEntries::ensureItemsSeparator()
{
    if (!m_itemsSeparator)
        m_itemsSeparator = m_trayMenu->insertSeparator(m_about);
}

void VornTrayEntries::dropItemsSeparatorWhenEmpty()
{
    // The shared separator stays while any post still has a script entry.
    if (!m_itemsSeparator || !m_items.isEmpty())
        return;
    removeAction(m_itemsSeparator);
    m_itemsSeparator = nullptr;
}

// A deleted action also leaves every menu that shows it.
void VornTrayEntries::removeAction(QAction* action)
{
    if (!action)
        return;
    m_trayMenu->removeAction(action);
    delete action;
}
