/*
 * Runs the desktop side of the server: a message window, a tray icon or its emulation, and the
 * menus that open posts, debuggers and the browser. The server's signals drive it: initialized
 * lets the tray appear, while not_listen and finished lead to qAppQuit and the exit code. Commands
 * first clear the screen through closeAllMessages; if something had been open, they return and run
 * again from a timer, so one click may enter a slot several times. Message and tray calls from
 * other threads are queued to the GUI thread by repostToGui.
 */
#include "vornmainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "mouseclickeventer.h"
#include "vorn_emuletray.h"
#include "vornserver.h"
#include "vornstatus.h"
#include "vorntrace.h"
#include "vorntrayentries.h"
#include "vornversion.h"

namespace {

const Qt::WindowFlags kWindowFlags = Qt::Drawer | Qt::WindowStaysOnTopHint;
const QRect kRestGeometry(0, 0, 555, 75);
// Object name that closeWindow refuses to close; the emulated tray and plain unnamed windows are
// given it.
const char* const kSparedName = "QSystemTrayIconSys";
constexpr int kRetryMs = 99;
constexpr int kBrowserRetryMs = 198;
constexpr int kBrowserGuardMs = 297;
constexpr int kRepostHoldMs = 10;
constexpr int kRepostSliceMs = 3;

QString appName()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app ? app->objectName() : QString();
}

bool outsideGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

// The caller of a re-posted tray call keeps serving its own events a while.
void holdCaller()
{
    QElapsedTimer clock;
    clock.start();
    // Each turn sleeps 3 ms, so a hold of 10 ms allows at most four turns, starting near 0, 3, 6
    // and 9 ms.
    while (clock.elapsed() < kRepostHoldMs) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, kRepostSliceMs);
        QThread::msleep(kRepostSliceMs);
    }
}

void reportClosing(const QWidget* widget)
{
    const QObject* parent = widget->parent();
    VORN_TRACE << "\tclose" << (widget->isVisible() ? "true" : "false") << widget->metaObject()->className()
               << widget->objectName() << "parent" << (parent ? parent->metaObject()->className() : "App");
}

} // namespace

// The order matters: the label and the default title must exist before dialogMessage, the server
// before connectServer and the tray menu before createTray. The shell is registered last, because
// dialogMessage calls closeAllMessages once an instance is set, and that uses the menus.
VornMainWindow::VornMainWindow(QWidget* parent)
    : QMainWindow(parent, kWindowFlags)
{
    buildForm();
    m_defaultTitle = QStringLiteral("%1 v.%2 (qt%3.%4.%5)")
                         .arg(appName(), QLatin1String(VORN_VERSION), QLatin1String(VORN_QT_TAG),
                              QLatin1String(VORN_COMPILER_TAG), QStringLiteral(VORN_BUILD_ARCH));
    dialogMessage(QString(), QString());
    setWindowIcon(QIcon(QStringLiteral(":/img/favicon.png")));
    QApplication::setWindowIcon(windowIcon());
    m_server = new VornServer(QCoreApplication::instance(), VornServer::StartFromEventLoop,
                              VornServer::RunAsApplication, QString());
    connectServer();
    buildTrayMenu();
    createTray(QStringLiteral("%1-HTTP-Server").arg(appName()));
    spareUnnamedWindows();
    QApplication::setQuitOnLastWindowClosed(false);
    VornDesktopShell::setInstance(this);
}

// The tray goes first because it refers to the menu, and the entries go before the menus they were
// built on. The tray menu has no parent, so it is deleted by hand. The server is left to the
// application; once this window is gone, its destroyed signal no longer leads to exit(1).
VornMainWindow::~VornMainWindow()
{
    deleteTray();
    VornDesktopShell::setInstance(nullptr);
    m_entries.reset();
    delete m_trayMenu;
}

void VornMainWindow::buildForm()
{
    setObjectName(QStringLiteral("VornMainWindow"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto* layout = new QHBoxLayout(central);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_label = new QLabel(QStringLiteral("TextLabel"), central);
    m_label->setObjectName(QStringLiteral("label"));
    layout->addWidget(m_label);
    setCentralWidget(central);
    setMinimumSize(475, 50);
    setGeometry(kRestGeometry);
}

// The server is a child of the application; gone before its time (a stop
// script that failed), it takes the program with it.
void VornMainWindow::connectServer()
{
    connect(m_server, &QObject::destroyed, this, [] { QCoreApplication::exit(1); });
    connect(m_server, &VornServer::sig_debugger_add, this, &VornMainWindow::clt_debugger_add);
    connect(m_server, &VornServer::sig_debugger_rem, this, &VornMainWindow::clt_debugger_rem);
    connect(m_server, &VornServer::sig_post_add, this, &VornMainWindow::sig_post_add);
    connect(m_server, &VornServer::sig_post_rem, this, &VornMainWindow::sig_post_rem);
    connect(m_server, &VornServer::sig_menu_add, this, &VornMainWindow::clt_menu_add);
    connect(m_server, &VornServer::sig_menu_sep, this, &VornMainWindow::clt_menu_sep);
    connect(m_server, &VornServer::sig_menu_clear, this, &VornMainWindow::clt_menu_clear);
    connect(m_server, &VornServer::initialized, this, &VornMainWindow::initialized);
    connect(m_server, &VornServer::not_listen, this, &VornMainWindow::not_listen);
    connect(m_server, &VornServer::finished, this, [this] { qAppQuit(); });
}

void VornMainWindow::buildTrayMenu()
{
    m_trayMenu = new QMenu;
    m_trayMenu->setObjectName(QStringLiteral("menuTray"));
    connect(m_trayMenu, &QMenu::aboutToShow, this, &VornMainWindow::trayMenuShow);
    m_about = m_trayMenu->addAction(QIcon(QStringLiteral(":/img/qt.png")), tr("О библиотеке Qt"), this,
                                    &VornMainWindow::aboutQt);
    m_trayMenu->addSeparator();
    m_postsMenu = m_trayMenu->addMenu(QIcon(QStringLiteral(":/img/star.png")),
                                      QStringLiteral("%1 v.%2").arg(appName(), QLatin1String(VORN_VERSION)));
    m_postsMenu->setObjectName(QStringLiteral("menuPosts"));
    connect(m_postsMenu, &QMenu::triggered, this, &VornMainWindow::actOpenBrouser);
    auto* clicks = new MouseClickEventer(m_postsMenu);
    m_postsMenu->installEventFilter(clicks);
    connect(clicks, &MouseClickEventer::triggered, this, &VornMainWindow::actOpenBrouser);
    m_trayMenu->addAction(QIcon(QStringLiteral(":/img/restart.png")), tr("Перегрузить"), this,
                          &VornMainWindow::askRestartVRON);
    m_trayMenu->addAction(QIcon(QStringLiteral(":/img/quit.png")), tr("Выгрузить"), this,
                          &VornMainWindow::askAboutReallyQuit);
    m_entries = std::make_unique<VornTrayEntries>(m_trayMenu, m_postsMenu, m_about);
}

// Fills either m_trayEmulation or m_trayIcon, so the rest of the class tests both. Neither is
// shown here; showTray does that once the server has started.
void VornMainWindow::createTray(const QString& toolTip)
{
    if (qgetenv("VORN_USE_TRAY_BEHAVIOR") == "Y" || !QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayEmulation = new Vorn_emuleTray;
        // The X window comes first: made under the tray's own name, the
        // platform would hold it unmapped for a tray that never embeds it.
        m_trayEmulation->winId();
        m_trayEmulation->setObjectName(QLatin1String(kSparedName));
        m_trayEmulation->setToolTip(toolTip);
        connect(m_trayEmulation, &Vorn_emuleTray::activated, this, &VornMainWindow::activatedTray);
        m_trayEmulation->setContextMenu(m_trayMenu);
        return;
    }
    m_trayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/img/favicon.png")));
    m_trayIcon->setObjectName(QStringLiteral("tray"));
    m_trayIcon->setToolTip(toolTip);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &VornMainWindow::activatedTray);
    m_trayIcon->setContextMenu(m_trayMenu);
}

void VornMainWindow::quitWithoutAsking()
{
    if (m_server)
        m_server->waitEvalFinish();
}

void VornMainWindow::showTray()
{
    // Keeps the calls from closeAllMessages during the start, or after a failed one, from bringing
    // up a tray.
    if (m_start != Start::Succeeded)
        return;
    if (m_trayIcon)
        m_trayIcon->setVisible(true);
    if (m_trayEmulation) {
        m_trayEmulation->show();
        m_trayEmulation->raise();
    }
    m_trayMenu->raise();
}

// closeAllMessages spares these: the platform's own tray window among them.
void VornMainWindow::spareUnnamedWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName().isEmpty() && qstrcmp(widget->metaObject()->className(), "QWidget") == 0)
            widget->setObjectName(QLatin1String(kSparedName));
    }
}

void VornMainWindow::setTrayToolTip(const QString& text)
{
    if (m_trayIcon)
        m_trayIcon->setToolTip(text);
    if (m_trayEmulation)
        m_trayEmulation->setToolTip(text);
}

// Returns true when the call came from another thread and has been queued for the GUI thread; the
// caller must then return without touching a widget. The slot is looked up by name at run time, so
// the string and the Q_ARG types must match its declaration: a renamed slot would still compile
// but no longer be called.
bool VornMainWindow::repostToGui(const char* slot, QGenericArgument a0, QGenericArgument a1, QGenericArgument a2,
                                 QGenericArgument a3)
{
    if (!outsideGuiThread())
        return false;
    QMetaObject::invokeMethod(this, slot, Qt::QueuedConnection, a0, a1, a2, a3);
    return true;
}

void VornMainWindow::dialogMessage(const QString& msg, const QString& title)
{
    if (repostToGui("dialogMessage", Q_ARG(QString, msg), Q_ARG(QString, title)))
        return;
    // Has to precede the new texts: hiding a visible window runs hideEvent, which puts the default
    // title and label back and clears the show flag.
    if (VornDesktopShell::instance())
        closeAllMessages();
    m_showWhenCentred = !title.isEmpty() || !msg.isEmpty();
    setWindowTitle(title.isEmpty() ? m_defaultTitle : title);
    m_label->setText(QStringLiteral("<h1 align='center'><i>%1</i></h1>").arg(msg.isEmpty() ? m_defaultTitle : msg));
    m_label->adjustSize();
    QTimer::singleShot(kRetryMs, this, &VornMainWindow::toCenter);
}

// Subtracts the window's own midpoint from that of the free screen area. For an area of 1920 by
// 1040 at (0, 0) the midpoint is (1919 / 2, 1039 / 2) = (959, 519); a window of 555 by 75 has
// (277, 37), so it moves to (682, 482).
void VornMainWindow::toCenter()
{
    adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QRect frame = rect();
        const QPoint centre((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
        const QPoint own((frame.left() + frame.right()) / 2, (frame.top() + frame.bottom()) / 2);
        move(centre - own);
    } else {
        move(0, 0);
    }
    if (m_showWhenCentred) {
        show();
        m_showWhenCentred = false;
    }
}

void VornMainWindow::trayMessage(int icon, const QString& msg, const QString& title, int msecs)
{
    if (repostToGui("trayMessage", Q_ARG(int, icon), Q_ARG(QString, msg), Q_ARG(QString, title), Q_ARG(int, msecs))) {
        holdCaller();
        return;
    }
    // The emulated tray has no balloon messages, so the message is dropped there.
    if (!m_trayIcon)
        return;
    if (VornDesktopShell::instance())
        closeAllMessages();
    m_trayIcon->showMessage(title, msg, QSystemTrayIcon::MessageIcon(icon), msecs);
}

void VornMainWindow::trayToolTipe(const QString& msg)
{
    if (repostToGui("trayToolTipe", Q_ARG(QString, msg))) {
        holdCaller();
        return;
    }
    setTrayToolTip(msg);
}

void VornMainWindow::trayIco(const QString& msg)
{
    if (repostToGui("trayIco", Q_ARG(QString, msg))) {
        holdCaller();
        return;
    }
    if (msg.isEmpty() || !QFile::exists(msg))
        return;
    const QIcon icon(msg);
    if (icon.isNull())
        return;
    if (m_trayIcon)
        m_trayIcon->setIcon(icon);
    if (m_trayEmulation)
        m_trayEmulation->setIcon(icon);
}

// Each box is taken off this window, so findChild does not return it again and the loop ends. The
// close comes 99 ms later with the box as context, so a box destroyed meanwhile is not touched.
int VornMainWindow::takeMessageBoxes()
{
    int count = 0;
    while (QMessageBox* box = findChild<QMessageBox*>()) {
        box->setParent(nullptr);
        QTimer::singleShot(kRetryMs, box, &QWidget::close);
        ++count;
    }
    return count;
}

// Returns 1 for a window it asked to close, even if that window refuses; null and spared windows
// give 0.
int VornMainWindow::closeWindow(QWidget* widget)
{
    if (!widget || widget->objectName() == QLatin1String(kSparedName))
        return 0;
    reportClosing(widget);
    widget->close();
    return 1;
}

// Clears the screen and returns how much there was to clear. A window can be counted more than
// once, as the active popup, modal and active windows are asked again after the loop, so the
// callers that use the total just compare it with zero. The GUI thread is blocked for 99 ms before
// the tray is raised again.
int VornMainWindow::closeAllMessages()
{
    hide();
    m_trayMenu->hide();
    m_postsMenu->hide();
    int count = takeMessageBoxes();
    if (m_server)
        count += m_server->resumeDebuggers();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isVisible())
            count += closeWindow(widget);
    }
    count += closeWindow(QApplication::activePopupWidget());
    count += closeWindow(QApplication::activeModalWidget());
    count += closeWindow(QApplication::activeWindow());
    if (m_trayEmulation && m_start == Start::Succeeded)
        m_trayEmulation->show();
    QThread::msleep(kRetryMs);
    showTray();
    return count;
}

// The pointers are cleared so that showTray and the tool tip calls pass over them while the events
// below are processed. Deleting the emulated tray also lets it store its position.
void VornMainWindow::deleteTray()
{
    if (m_trayIcon) {
        m_trayIcon->hide();
        delete m_trayIcon;
        m_trayIcon = nullptr;
    }
    if (m_trayEmulation) {
        m_trayEmulation->hide();
        delete m_trayEmulation;
        m_trayEmulation = nullptr;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Returns true when nothing had to be closed. Otherwise it calls the slot again after retryMs and
// returns false, and the caller must leave at once; the round repeats until closeAllMessages
// returns 0. The slot is called without arguments, and its name is kept as a bare pointer, so pass
// a string literal.
bool VornMainWindow::closeMessagesFirst(int retryMs, const char* slot)
{
    hide();
    if (closeAllMessages() == 0)
        return true;
    QTimer::singleShot(retryMs, this, [this, slot] { QMetaObject::invokeMethod(this, slot); });
    return false;
}

QString VornMainWindow::nameClause() const
{
    const QString name = m_server ? m_server->attribute(QStringLiteral("name")) : QString();
    return name.isEmpty() ? QString() : QLatin1Char(' ') + tr("службы с именем '%1'").arg(name);
}

// The box is a child of this window, so takeMessageBoxes can find and close it; an answer other
// than Yes counts as refusal.
bool VornMainWindow::ask(const QString& text, const QString& title)
{
    return QMessageBox::question(this, title, text, QMessageBox::No | QMessageBox::Yes, QMessageBox::NoButton)
        == QMessageBox::Yes;
}

bool VornMainWindow::askAboutReallyQuit()
{
    if (!closeMessagesFirst(kRetryMs, "askAboutReallyQuit"))
        return false;
    // A server still initializing is not halted: the question is put off by 99 ms at a time until
    // that state ends.
    if (m_server && m_server->statusInt() == VornStatus::Initializing) {
        QTimer::singleShot(kRetryMs, this, &VornMainWindow::askAboutReallyQuit);
        return false;
    }
    if (!ask(tr("Вы действительно хотите выйти из программы %1 ?").arg(appName()) + nameClause(),
             tr("%1: Подтвердите выгрузку").arg(appName())))
        return false;
    // Halts from the event loop, after this slot has returned; true therefore means that the user
    // agreed, not that the server has stopped.
    if (m_server)
        QTimer::singleShot(kRetryMs, m_server.data(), &VornServer::halt);
    return true;
}

bool VornMainWindow::askRestartVRON()
{
    if (!closeMessagesFirst(kRetryMs, "askRestartVRON"))
        return false;
    if (!ask(tr("Вы действительно хотите перегрузить сервер %1 ?").arg(appName()) + nameClause(),
             tr("%1: Подтвердите перегрузку").arg(appName())))
        return false;
    m_entries->removeAll();
    if (m_server)
        m_server->restart();
    return true;
}

// The press that the click watcher reports and the release that triggers the
// action both come here; the guard lets the first one open the browser. The
// root address waits for open windows before the guard starts, so that its
// retry is not taken for the second call.
bool VornMainWindow::actOpenBrouser(QAction* action)
{
    if (m_guardTimer)
        return true;
    // A null action from the click watcher stays null, since the sender is then the watcher and
    // not a QAction; a retry from the timer has none either. Both open the root address.
    if (!action)
        action = qobject_cast<QAction*>(sender());
    if (!action && !closeMessagesFirst(kBrowserRetryMs, "actOpenBrouser"))
        return false;
    m_guardTimer = startTimer(kBrowserGuardMs, Qt::CoarseTimer);
    QString path;
    if (action) {
        path = action->text() + QLatin1Char('/');
        hide();
    }
    if (!m_server)
        return true;
    const bool tls = m_server->https();
    const QString address = QStringLiteral("http%1://127.0.0.1:%2")
                                .arg(tls ? QStringLiteral("s") : QString())
                                .arg(tls ? m_server->https_port() : m_server->http_port());
    QDesktopServices::openUrl(QUrl(address + QLatin1Char('/') + path));
    return true;
}

bool VornMainWindow::aboutQt()
{
    if (!closeMessagesFirst(kRetryMs, "aboutQt"))
        return false;
    QMessageBox::aboutQt(this, windowTitle());
    return false;
}

// Drops the server pointer first, so that slots which still run treat the server as gone. The exit
// code is fixed now, 1 after not_listen and 0 otherwise, and the event loop gets 100 ms more
// before it ends.
void VornMainWindow::qAppQuit(QObject*)
{
    m_server = nullptr;
    const int code = m_start == Start::Failed ? 1 : 0;
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(100, app, [code] { QCoreApplication::exit(code); });
    else
        ::exit(code);
}

// Marks the failure before anything can return early, so showTray does nothing from then on and
// qAppQuit ends with 1. While other windows are open it is run again by name; the critical box
// then holds up the exit until it is closed.
void VornMainWindow::not_listen()
{
    m_start = Start::Failed;
    if (!closeMessagesFirst(kRetryMs, "not_listen"))
        return;
    const QString text = m_server && m_server->http_port() != 0
        ? tr("Порт %1 занят, возможно попытка множественного запуска %2").arg(m_server->http_port()).arg(appName())
        : tr("Возможно ошибка в конфигурации %1. Проверьте лог").arg(appName());
    QMessageBox::critical(this, tr("Ошибка запуска"), text, QMessageBox::Ok);
    qAppQuit();
}

void VornMainWindow::initialized()
{
    if (!m_server)
        return;
    // Taken once: later initialized signals just refresh the tool tip, and a failed start stays
    // failed.
    if (m_start == Start::Pending) {
        m_start = Start::Succeeded;
        showTray();
        spareUnnamedWindows();
    }
    // The plain port wins; with http_port 0 and https_port 443 the tool tip shows 443.
    const int port = m_server->http_port() != 0 ? m_server->http_port() : m_server->https_port();
    setTrayToolTip(QStringLiteral("%1-HTTP-Server %2").arg(appName()).arg(port));
}

void VornMainWindow::setActiveAction()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        m_postsMenu->setActiveAction(action);
}

// A Trigger detaches pending message boxes and toggles this window; hiding it also resets the text
// through hideEvent. Other reasons just bring the tray forward.
void VornMainWindow::activatedTray(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        takeMessageBoxes();
        setVisible(!isVisible());
    }
    showTray();
}

void VornMainWindow::sig_post_rem(const QString& postName)
{
    m_entries->removePost(postName);
}

void VornMainWindow::sig_post_add(const QString& postName)
{
    connect(m_entries->addPost(postName), &QAction::triggered, this, &VornMainWindow::setActiveAction);
}

void VornMainWindow::clt_menu_clear(QObject* post, int pos)
{
    m_entries->clearScriptItems(post, pos);
}

void VornMainWindow::clt_menu_add(QObject* post, const QString& ico, const QString& name, const QScriptValue& func)
{
    if (QAction* action = m_entries->addScriptItem(post, ico, name, func))
        connect(action, &QAction::triggered, this, &VornMainWindow::clt_custom_menu);
}

void VornMainWindow::clt_menu_sep(QObject* post, int pos)
{
    m_entries->addScriptSeparator(post, pos);
}

void VornMainWindow::clt_debugger_rem(const QString& postName)
{
    m_entries->removeDebugger(postName);
}

void VornMainWindow::clt_debugger_add(QObject* js_dbg, const QString& postName)
{
    QAction* action = m_entries->addDebugger(qobject_cast<QWidget*>(js_dbg), postName);
    connect(action, &QAction::triggered, this, &VornMainWindow::clt_debugger_show);
}

// Runs first from the menu action and then, while windows are still being closed, from the timer.
// The timer's runs have no action as sender, so the wanted window is kept in m_pendingWindow
// between them.
void VornMainWindow::clt_debugger_show()
{
    hide();
    if (auto* action = qobject_cast<QAction*>(sender()))
        m_pendingWindow = m_entries->debuggerWindow(action);
    else if (!m_pendingWindow)
        return;
    // The debugger window is shown after the clearing, since closeAllMessages would close it
    // again.
    if (closeAllMessages() != 0) {
        QTimer::singleShot(kRetryMs, this, &VornMainWindow::clt_debugger_show);
        return;
    }
    if (m_pendingWindow)
        m_pendingWindow->show();
    m_pendingWindow = nullptr;
}

void VornMainWindow::clt_custom_menu()
{
    QScriptValue function = m_entries->scriptFunction(qobject_cast<QAction*>(sender()));
    // With an invalid this value, Qt Script uses the global object as this.
    if (function.isFunction())
        function.call(QScriptValue());
}

void VornMainWindow::trayMenuShow()
{
    closeAllMessages();
    showTray();
}

void VornMainWindow::timerEvent(QTimerEvent* event)
{
    // Qt repeats a timer until it is killed, so this makes the guard fire once; another timer
    // started on this window with startTimer would also end at its first tick.
    killTimer(event->timerId());
    if (event->timerId() == m_guardTimer)
        m_guardTimer = 0;
}

// Ignoring the event and hiding keeps the window for the next message, also when closeAllMessages
// closes it.
void VornMainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

// Puts the window back to its resting geometry and default text. dialogMessage may call
// closeAllMessages and so hide() again; on a window already hidden that sends no further event,
// which ends the nesting.
void VornMainWindow::hideEvent(QHideEvent* event)
{
    setGeometry(kRestGeometry);
    dialogMessage(QString(), QString());
    m_showWhenCentred = false;
    QMainWindow::hideEvent(event);
}

void VornMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
}
