#ifndef VORNTRAYENTRIES_H
#define VORNTRAYENTRIES_H

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QScriptValue>
#include <QString>

class QAction;
class QMenu;
class QObject;
class QWidget;

// The entries of the tray menu that follow the server: a post's action in
// the posts menu (key "." + name), a debugger window's "dbg" action and
// separator (key "_" + name), and the items and separators scripts add,
// keyed by an MD5 of the post's name with the icon's and text's CRC-16 (an
// item) or with the position (a separator). Script entries stand before the
// items separator, which stands before the about action.
class VornTrayEntries
{
    Q_DECLARE_TR_FUNCTIONS(VornMainWindow)
public:
    VornTrayEntries(QMenu* trayMenu, QMenu* postsMenu, QAction* aboutAction);
    ~VornTrayEntries();

    QAction* addPost(const QString& name);
    void removePost(const QString& name);
    QAction* addDebugger(QWidget* window, const QString& name);
    void removeDebugger(const QString& name);
    // The first debugger window (in key order) whose action it is.
    QWidget* debuggerWindow(const QAction* action) const;

    // Null when func is no function.
    QAction* addScriptItem(QObject* post, const QString& ico, const QString& name, const QScriptValue& func);
    void addScriptSeparator(QObject* post, int pos);
    void clearScriptItems(QObject* post, int pos);
    QScriptValue scriptFunction(const QAction* action) const;
    // Before a restart: the posts menu and all script entries go.
    void removeAll();

private:
    struct TrayEntry
    {
        QAction* action = nullptr;
        QAction* separator = nullptr;
        QPointer<QWidget> window;
    };
    struct ScriptMenuItem
    {
        int position = -1;
        QAction* action = nullptr;
        QObject* post = nullptr;
        QScriptValue function;
    };

    static QString itemKey(const QObject* post, const QString& ico, const QString& name);
    static QString separatorKey(const QObject* post, int pos);
    void removeScriptEntry(const QString& key, const char* function, const char* what);
    void shiftDown(const QObject* post, int from, bool report);
    int entriesOf(const QObject* post) const;
    void ensureItemsSeparator();
    void dropItemsSeparatorWhenEmpty();
    void removeAction(QAction* action);

    QMenu* m_trayMenu;
    QMenu* m_postsMenu;
    QAction* m_about;
    QAction* m_itemsSeparator = nullptr;
    QMap<QString, TrayEntry> m_entries;
    QMap<QString, ScriptMenuItem> m_items;
};

#endif
