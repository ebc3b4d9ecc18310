#ifndef VORNMAINWINDOW_H
#define VORNMAINWINDOW_H

#include <QMainWindow>
#include <QPointer>
#include <QScriptValue>
#include <QSystemTrayIcon>

#include <memory>

#include "vorndesktopshell.h"

class QLabel;
class QMenu;
class VornServer;
class VornTrayEntries;
class Vorn_emuleTray;

// The one top-level object of VornGui: it creates the server, puts the
// program into the system tray (or its emulation) with the tray menu that
// scripts extend, and is itself the small message window that scripts fill
// through dialogMessage. The desktop edition layer reaches it as the
// process-wide shell while it exists.
class VornMainWindow : public QMainWindow, public VornDesktopShell
{
    Q_OBJECT
public:
    explicit VornMainWindow(QWidget* parent = nullptr);
    ~VornMainWindow() override;

    // A stop signal ends the program as "Выгрузить" does, without the
    // question: open windows close, and the server halts once its scripts
    // have returned.
    void quitWithoutAsking();

public slots:
    void dialogMessage(const QString& msg, const QString& title = QString()) override;
    void trayMessage(int icon, const QString& msg, const QString& title = QString(), int msecs = 2500) override;
    void trayToolTipe(const QString& msg) override;
    void trayIco(const QString& msg) override;
    int closeAllMessages() override;
    void deleteTray() override;
    bool askAboutReallyQuit();
    bool askRestartVRON();
    bool actOpenBrouser(QAction* action = nullptr);
    bool aboutQt();

protected slots:
    void qAppQuit(QObject* o = nullptr);
    void not_listen();
    void initialized();
    void setActiveAction();
    void activatedTray(QSystemTrayIcon::ActivationReason reason = QSystemTrayIcon::Unknown);
    void sig_post_rem(const QString& postName);
    void sig_post_add(const QString& postName);
    void clt_menu_clear(QObject* post, int pos);
    void clt_menu_add(QObject* post, const QString& ico, const QString& name, const QScriptValue& func);
    void clt_menu_sep(QObject* post, int pos);
    void clt_debugger_rem(const QString& postName);
    void clt_debugger_add(QObject* js_dbg, const QString& postName);
    void clt_debugger_show();
    void clt_custom_menu();
    void toCenter();
    void trayMenuShow();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The tray comes once the server listens, so that a second instance
    // shows only its error; a start that failed ends the program with 1.
    enum class Start { Pending, Succeeded, Failed };

    void buildForm();
    void connectServer();
    void buildTrayMenu();
    void createTray(const QString& toolTip);
    void showTray();
    void spareUnnamedWindows();
    void setTrayToolTip(const QString& text);
    // Confirmation slots start so: false when windows were still open and
    // the slot is scheduled again.
    bool closeMessagesFirst(int retryMs, const char* slot);
    int takeMessageBoxes();
    int closeWindow(QWidget* widget);
    bool ask(const QString& text, const QString& title);
    QString nameClause() const;
    // Hops to the GUI thread; true when the call was queued there.
    bool repostToGui(const char* slot, QGenericArgument a0, QGenericArgument a1 = QGenericArgument(),
                     QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument());

    Start m_start = Start::Pending;
    QLabel* m_label = nullptr;
    int m_guardTimer = 0;
    bool m_showWhenCentred = false;
    QString m_defaultTitle;
    QAction* m_about = nullptr;
    QMenu* m_trayMenu = nullptr;
    QMenu* m_postsMenu = nullptr;
    QPointer<QWidget> m_pendingWindow;
    QSystemTrayIcon* m_trayIcon = nullptr;
    Vorn_emuleTray* m_trayEmulation = nullptr;
    std::unique_ptr<VornTrayEntries> m_entries;
    QPointer<VornServer> m_server;
};

#endif
