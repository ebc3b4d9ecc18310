/*
 * Shows a form from a .ui file and ties it to a driver process over a link. load() builds the
 * form, opens the link and starts the watchdog; from then on messages arrive in mess_in(), while
 * form events and widget signals go out through the reports object. The helper objects share one
 * state, which holds the form root and the callbacks into the loader. An END message, a lost link
 * or a silent driver leads to sl_haltApp(), which closes the form and quits the application.
 */
#include "loader_ui.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QTableWidgetItem>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>
#include <QtUiTools/QUiLoader>

#include "vornviewauthenticator.h"
#include "vornprogrampaths.h"
#include "vornuicommands.h"
#include "vornuifade.h"
#include "vornuigeometry.h"
#include "vornuilink.h"
#include "vornuireports.h"
#include "vornuirequests.h"
#include "vornuistate.h"

namespace {

// Added to the watchdog time for the first countdown only, the one that runs before load() sets
// its own.
constexpr int kWatchdogSpareMs = 9999;
constexpr int kConnectMs = 2000;
constexpr int kDebounceMs = 25;
constexpr int kReshowMs = 5;

// trimmed() drops the space that QDebug puts after a value.
QString debugText(const QVariant& value)
{
    QString text;
    QDebug(&text) << value;
    return text.trimmed();
}

// Makes these pointer types known to Qt by name, which it needs to copy them as arguments of a
// queued call.
void registerArgumentTypes()
{
    qRegisterMetaType<QWidget*>("QWidget*");
    qRegisterMetaType<QAction*>("QAction*");
    qRegisterMetaType<QAbstractButton*>("QAbstractButton*");
    qRegisterMetaType<QTableWidgetItem*>("QTableWidgetItem*");
}

} // namespace

Loader_ui::Loader_ui(QObject* parent)
    : QObject(parent)
    , m_moveTimer(new QTimer(this))
    , m_resizeTimer(new QTimer(this))
    , m_opacityTimer(new QTimer(this))
    , m_haltTimer(new QTimer(this))
    , m_state(std::make_unique<VornUiState>())
{
    setObjectName(QStringLiteral("ui_slv"));
    registerArgumentTypes();
    VornProgramPaths::followApplicationDir();
    // The helpers reach the loader only through these members, so they are set before the first
    // helper is built.
    m_state->loader = this;
    m_state->send = [this](const QVariant& message) { send(message); };
    m_state->linked = [this] { return linked(); };
    // Built in order of need: the requests take the geometry, the fade takes the reports, the
    // commands take them all. The header declares the members in the same order, so they are
    // destroyed in reverse and none outlives what it refers to.
    m_reports = std::make_unique<VornUiReports>(*m_state);
    m_geometry = std::make_unique<VornUiGeometry>(*m_state);
    m_requests = std::make_unique<VornUiRequests>(*m_state, *m_geometry);
    m_fade = std::make_unique<VornUiFade>(m_opacityTimer, *m_reports);
    m_commands = std::make_unique<VornUiCommands>(
        VornUiCommands::Parts {*m_state, *m_reports, *m_geometry, *m_requests, *m_fade});

    // Single shot, so that a run of move or resize events ends in one report.
    for (QTimer* debounce : {m_moveTimer, m_resizeTimer}) {
        debounce->setSingleShot(true);
        debounce->setInterval(10);
    }
    m_opacityTimer->setInterval(20);
    connect(m_moveTimer, &QTimer::timeout, this, &Loader_ui::sl_move, Qt::QueuedConnection);
    connect(m_resizeTimer, &QTimer::timeout, this, &Loader_ui::sl_resize, Qt::QueuedConnection);
    connect(m_opacityTimer, &QTimer::timeout, this, &Loader_ui::sl_TimerOpacity, Qt::QueuedConnection);
    connect(m_haltTimer, &QTimer::timeout, this, &Loader_ui::sl_haltApp, Qt::QueuedConnection);
    // Ends a process whose load() never gets through: with the header's 9999 the limit is 9999 +
    // 9999 = 19998 ms.
    m_haltTimer->start(m_watchdogMs + kWatchdogSpareMs);
}

Loader_ui::~Loader_ui()
{
    // Runs while the helpers still exist, since closeForm() uses the state and the geometry. After
    // an earlier halt the pointers are null and no form or link is closed twice.
    sl_haltApp();
}

bool Loader_ui::linked() const
{
    return m_link && m_link->isConnected();
}

// Without a connection the message is dropped silently, so callers need not check the link first.
void Loader_ui::send(const QVariant& message)
{
    if (linked())
        m_link->send(message, -1);
}

// Returns true only with the form loaded and the link open. Each failure goes through closeForm(),
// so no half-built form stays behind, and leaves the halt timer as it was. A form from an earlier
// call is closed first.
bool Loader_ui::load(const QString& formFile, const QString& serverName, uint windowFlags, int watchdogMs)
{
    m_state->geometryFolder.clear();
    m_watchdogMs = watchdogMs;
    m_serverName = serverName;
    closeForm();
    m_uiLoader = new QUiLoader(this);
    if (!QFileInfo::exists(formFile)) {
        closeForm();
        return false;
    }
    m_uiLoader->setObjectName(QFileInfo(formFile).fileName());
    m_state->formName = m_uiLoader->objectName();
    m_uiLoader->addPluginPath(VornProgramPaths::absolutePath(VornProgramPaths::pluginFolder()));
    QFile file(formFile);
    // A file that cannot be opened leaves the root null, so the check below covers it together
    // with a form that fails to load.
    if (file.open(QIODevice::ReadOnly))
        m_state->formRoot = m_uiLoader->load(&file, nullptr);
    if (!m_state->formRoot) {
        closeForm();
        return false;
    }
    if (windowFlags != 0)
        m_state->formRoot->setWindowFlags(Qt::WindowFlags(int(windowFlags)));
    m_state->formRoot->setWindowIcon(QIcon(QStringLiteral(":/img/favicon.png")));
    m_state->formRoot->installEventFilter(this);

    m_link = new VornUiLink(this);
    m_link->setObjectName(objectName() + QLatin1String("_tcp"));
    if (!m_link->open(m_serverName, kConnectMs)) {
        closeForm();
        return false;
    }
    // Connected only after open() has succeeded, so a failed attempt does not quit the application
    // from here. Queued, so that sl_haltApp() does not close the link while the link is still
    // emitting.
    connect(m_link, &VornUiLink::readyRead, this, &Loader_ui::mess_in, Qt::QueuedConnection);
    connect(m_link, &VornUiLink::disconnected, this, &Loader_ui::sl_haltApp, Qt::QueuedConnection);
    send(QStringLiteral("INIT"));
    reportViews();
    // A time of 0 or less turns the watchdog off, the constructor's countdown included. With 5000
    // the application halts after 5000 ms without a message.
    if (m_watchdogMs <= 0)
        m_haltTimer->stop();
    else
        m_haltTimer->start(m_watchdogMs);
    return true;
}

// findChildren() looks below the root at any depth but not at the root itself, so a root that is a
// web view is not counted.
void Loader_ui::reportViews()
{
    const QList<QWebEngineView*> views = m_state->formRoot->findChildren<QWebEngineView*>();
    send(QStringLiteral("allViews: %1").arg(views.size()));
    for (QWebEngineView* view : views)
        (new VornViewAuthenticator(view))->conn(view);
}

// Any message restarts the watchdog, even an invalid one, for the restart comes before the content
// is looked at. PING has no other effect. A map goes to the command processor; what nothing here
// understands is answered with an error text.
void Loader_ui::mess_in(const QVariant& message)
{
    if (m_watchdogMs > 0)
        m_haltTimer->start(m_watchdogMs);
    if (!message.isValid())
        return;
    if (message.userType() == QMetaType::QVariantMap) {
        m_commands->processMap(m_state->formRoot, message);
        return;
    }
    if (message.userType() == QMetaType::QString) {
        const QString text = message.toString();
        if (text == QLatin1String("PING"))
            return;
        if (text == QLatin1String("END")) {
            sl_haltApp();
            return;
        }
        // A text such as "T_OVER" passes the prefix test but sets no threshold, and so ends in the
        // error reply below.
        if (text.startsWith(QLatin1String("T_O")) && thresholdFrom(text))
            return;
    }
    send(QStringLiteral("неизвестная команда '%1'").arg(debugText(message)));
}

// "T_O..." texts set the link's threshold: two parts give the number, else
// the word alone gives 1 or 0.
bool Loader_ui::thresholdFrom(const QString& text)
{
    // The number wins over the word: "T_ON 5" gives 5 and "T_OFF 3" gives 3. A second part that is
    // no number gives 0, as toInt() returns 0 on failure.
    const QStringList parts = text.split(QLatin1Char(' '));
    int level = 0;
    if (parts.size() == 2)
        level = parts.at(1).toInt(nullptr, 10);
    else if (text.startsWith(QLatin1String("T_ON")))
        level = 1;
    else if (!text.startsWith(QLatin1String("T_OFF")))
        return false;
    // Without a link the level is lost, yet the text still counts as understood.
    if (m_link)
        m_link->setThreshold(level);
    return true;
}

// The common end for the watchdog, END, a lost link and the destructor. It may run more than once,
// as closeForm() finds nothing left the second time.
void Loader_ui::sl_haltApp()
{
    m_haltTimer->stop();
    if (m_link)
        m_link->silence();
    closeForm();
    QCoreApplication::quit();
}

// The order matters: the geometry is saved while the window still exists, and FIN is the last
// message before the link closes. Objects go by deleteLater() because this can run inside one of
// their own handlers; the pointers are cleared at once, so later calls and pending timers see no
// form and no link.
void Loader_ui::closeForm()
{
    if (m_state->formRoot) {
        send(QStringLiteral("saveGeometry: ") + m_state->geometryFolder);
        m_geometry->save();
        m_state->formRoot->close();
        m_state->formRoot->deleteLater();
    }
    if (m_uiLoader)
        m_uiLoader->deleteLater();
    if (linked()) {
        send(QStringLiteral("FIN"));
        m_link->close();
    }
    if (m_link)
        m_link->deleteLater();
    m_state->formRoot.clear();
    m_uiLoader = nullptr;
    m_link = nullptr;
}

void Loader_ui::sl_TimerOpacity()
{
    m_fade->tick();
}

// Reads the position when the timer fires, so the report carries the last one. The form may have
// closed in the meantime, hence the check.
void Loader_ui::sl_move()
{
    if (m_state->formRoot)
        m_reports->reportEvent(m_state->formRoot, QStringLiteral("move"), m_state->formRoot->pos());
}

void Loader_ui::sl_resize()
{
    if (m_state->formRoot)
        m_reports->reportEvent(m_state->formRoot, QStringLiteral("resize"), m_state->formRoot->size());
}

// Root and other watched objects take separate paths. Except for Escape on the root, events are
// only observed and go on to their target.
bool Loader_ui::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_state->formRoot && filterRoot(event))
        return true;
    if (watched != m_state->formRoot)
        filterWatched(watched, event);
    return QObject::eventFilter(watched, event);
}

// A double click is reported with a plain 1, whichever button made it; a press carries the Qt
// button value, 1 for left and 2 for right.
void Loader_ui::reportMouse(QObject* source, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        m_reports->reportEvent(source, QStringLiteral("dblClick"), 1);
    else
        m_reports->reportEvent(source, QStringLiteral("button"), uint(static_cast<QMouseEvent*>(event)->button()));
}

// True when the event is consumed: Escape on the form root.
bool Loader_ui::filterRoot(QEvent* event)
{
    QWidget* root = m_state->formRoot;
    const QString none = QStringLiteral("-");
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        reportMouse(root, event);
        break;
    // The key is reported first, then Escape is swallowed: a QDialog as the root would otherwise
    // close itself on it.
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        m_reports->reportEvent(root, QStringLiteral("key"), key);
        return key == Qt::Key_Escape;
    }
    case QEvent::Enter:
        m_reports->reportEvent(root, QStringLiteral("enter"), none);
        break;
    case QEvent::Leave:
        m_reports->reportEvent(root, QStringLiteral("leave"), none);
        break;
    case QEvent::Move:
        // Each start() begins the wait anew: moves at 0, 10 and 20 ms give one report at about 45
        // ms.
        m_moveTimer->start(kDebounceMs);
        break;
    case QEvent::Resize:
        m_resizeTimer->start(kDebounceMs);
        break;
    case QEvent::Show:
        m_reports->reportEvent(root, QStringLiteral("show"), none);
        break;
    case QEvent::Hide:
        m_reports->reportEvent(root, QStringLiteral("hide"), none);
        break;
    case QEvent::Close:
        // Only the user's close by the frame comes from the window system;
        // the script's own close keeps the form closed.
        if (event->spontaneous())
            QTimer::singleShot(kReshowMs, this, &Loader_ui::showAgain);
        m_reports->reportEvent(root, QStringLiteral("close"), none);
        break;
    default:
        break;
    }
    return false;
}

// A window closed by its frame comes back as it was: the form ends only
// with its link.
void Loader_ui::showAgain()
{
    // The root may be gone when the timer fires. The window state outlasts the close, and the
    // order of the tests decides when two states apply: a minimized window that is also maximized
    // comes back maximized.
    QWidget* root = m_state->formRoot;
    if (!root)
        return;
    if (root->isFullScreen())
        root->showFullScreen();
    else if (root->isMaximized())
        root->showMaximized();
    else if (root->isMinimized())
        root->showMinimized();
    else
        root->showNormal();
}

// Objects without a name are passed over, and nothing is gathered while the link is down.
void Loader_ui::filterWatched(QObject* watched, QEvent* event)
{
    if (!linked() || watched->objectName().isEmpty())
        return;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        reportMouse(watched, event);
        break;
    // "text" is tried before "value": a QLineEdit reports its text, a QSlider its value, and a
    // QSpinBox, which has both, its text. Objects with neither report the key alone.
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QMetaObject* meta = watched->metaObject();
        const bool widget = watched->isWidgetType();
        // Read before the widget handles the key: the text as it was.
        if (widget && meta->indexOfProperty("text") >= 0)
            m_reports->reportEvent(watched, QStringLiteral("key"), key, QStringLiteral("text"),
                                   watched->property("text").toString());
        else if (widget && meta->indexOfProperty("value") >= 0)
            m_reports->reportEvent(watched, QStringLiteral("key"), key, QStringLiteral("value"),
                                   watched->property("value").toString());
        else
            m_reports->reportEvent(watched, QStringLiteral("key"), key);
        break;
    }
    default:
        break;
    }
}

// sender() and senderSignalIndex() hold only while a slot runs for a signal, so this has to be
// called straight from the s() slots. Called in any other way it would get a null sender and the
// index -1.
void Loader_ui::reportSignal(const QVariantList& values)
{
    m_reports->reportSignal(sender(), values, senderSignalIndex());
}

// The overloads differ only in their argument list; each packs its values in signal order, so s(1,
// 2) reports the list 1, 2.
void Loader_ui::s() { reportSignal({}); }
void Loader_ui::s(float value) { reportSignal({value}); }
void Loader_ui::s(double value) { reportSignal({value}); }
void Loader_ui::s(int value) { reportSignal({value}); }
void Loader_ui::s(int a, int b) { reportSignal({a, b}); }
void Loader_ui::s(int a, int b, int c) { reportSignal({a, b, c}); }
void Loader_ui::s(int a, int b, int c, int d) { reportSignal({a, b, c, d}); }
void Loader_ui::s(bool value) { reportSignal({value}); }
void Loader_ui::s(const QString& value) { reportSignal({value}); }
void Loader_ui::s(const QUrl& value) { reportSignal({value}); }
void Loader_ui::s(const QIcon& value) { reportSignal({value}); }
void Loader_ui::s(const QPoint& value) { reportSignal({value}); }
void Loader_ui::s(const QPointF& value) { reportSignal({value}); }
void Loader_ui::s(const QSize& value) { reportSignal({value}); }
void Loader_ui::s(const QSizeF& value) { reportSignal({value}); }
void Loader_ui::s(const QFont& value) { reportSignal({value}); }
void Loader_ui::s(const QDate& value) { reportSignal({value}); }
void Loader_ui::s(const QTime& value) { reportSignal({value}); }
void Loader_ui::s(const QDateTime& value) { reportSignal({value}); }
void Loader_ui::s(const QRect& rect) { reportSignal({rect}); }
void Loader_ui::s(const QRect& rect, int dy) { reportSignal({rect, dy}); }
// A pointer means nothing at the other end of the link, so objects and table items are reported as
// maps of their properties.
void Loader_ui::s(QWidget* widget) { reportSignal({VornUiReports::objectPropertiesToMap(widget)}); }
void Loader_ui::s(QObject* object) { reportSignal({VornUiReports::objectPropertiesToMap(object)}); }
void Loader_ui::s(QAction* action) { reportSignal({VornUiReports::objectPropertiesToMap(action)}); }
void Loader_ui::s(QAbstractButton* button) { reportSignal({VornUiReports::objectPropertiesToMap(button)}); }
void Loader_ui::s(QTableWidgetItem* item) { reportSignal({VornUiReports::tableItemToMap(item)}); }
// QTableWidget can pass null for either item, for instance as the previous one when the first cell
// becomes current, so null can reach tableItemToMap().
void Loader_ui::s(QTableWidgetItem* current, QTableWidgetItem* previous)
{
    reportSignal({VornUiReports::tableItemToMap(current), VornUiReports::tableItemToMap(previous)});
}
