/*
 * Gives scripts a window driven by two timers and a set of event signals. The repeating fade timer
 * moves the opacity in steps through setOpacity(), which ends the fade at 0 or 1. The single-shot
 * centring timer is restarted by moves and resizes while auto-centring is on, and centres the
 * window once they have ceased. The screen methods use neither timer and fall back on the primary
 * screen when given no usable number or widget.
 */
#include "qvornwidget.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QScreen>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTimer>

#include "funcwrapper.h"
#include "vornscreenchoice.h"
#include "vornversion.h"

namespace {

constexpr int kFadeTickMs = 25;
constexpr int kCentreWaitMs = 500;
constexpr int kFadeMinMs = 250;
constexpr int kFadeMaxMs = 2500;

const QHash<QString, uint>& windowTypeNames()
{
    static const QHash<QString, uint> names = {
        {QStringLiteral("Widget"), 0x00000000},
        {QStringLiteral("Window"), 0x00000001},
        {QStringLiteral("Dialog"), 0x00000003},
        {QStringLiteral("Sheet"), 0x00000005},
        {QStringLiteral("Drawer"), 0x00000007},
        {QStringLiteral("Popup"), 0x00000009},
        {QStringLiteral("Tool"), 0x0000000b},
        {QStringLiteral("ToolTip"), 0x0000000d},
        {QStringLiteral("SplashScreen"), 0x0000000f},
        {QStringLiteral("Desktop"), 0x00000011},
        {QStringLiteral("SubWindow"), 0x00000012},
        {QStringLiteral("WindowType_Mask"), 0x000000ff},
        {QStringLiteral("MSWindowsFixedSizeDialogHint"), 0x00000100},
        {QStringLiteral("MSWindowsOwnDC"), 0x00000200},
        {QStringLiteral("X11BypassWindowManagerHint"), 0x00000400},
        {QStringLiteral("FramelessWindowHint"), 0x00000800},
        {QStringLiteral("WindowTitleHint"), 0x00001000},
        {QStringLiteral("WindowSystemMenuHint"), 0x00002000},
        {QStringLiteral("WindowMinimizeButtonHint"), 0x00004000},
        {QStringLiteral("WindowMaximizeButtonHint"), 0x00008000},
        {QStringLiteral("WindowMinMaxButtonsHint"), 0x0000c000},
        {QStringLiteral("WindowContextHelpButtonHint"), 0x00010000},
        {QStringLiteral("WindowShadeButtonHint"), 0x00020000},
        {QStringLiteral("WindowStaysOnTopHint"), 0x00040000},
        {QStringLiteral("CustomizeWindowHint"), 0x02000000},
        {QStringLiteral("WindowStaysOnBottomHint"), 0x04000000},
        {QStringLiteral("WindowCloseButtonHint"), 0x08000000},
        {QStringLiteral("MacWindowToolBarButtonHint"), 0x10000000},
        {QStringLiteral("BypassGraphicsProxyWidget"), 0x20000000},
    };
    return names;
}

// QRect::right() and bottom() are the last pixels inside: a width of 1920 from 0 gives (0 + 1919)
// / 2 = 959.
QPoint centreOf(const QRect& r)
{
    return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
}

} // namespace

QVORNWidget::QVORNWidget(QScriptEngine* engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_fadeTimer(new QTimer(this))
    , m_centreTimer(new QTimer(this))
{
    m_fadeTimer->setInterval(kFadeTickMs);
    m_centreTimer->setInterval(kCentreWaitMs);
    m_centreTimer->setSingleShot(true);
    connect(m_fadeTimer, &QTimer::timeout, this, &QVORNWidget::sl_TimerOpacity, Qt::QueuedConnection);
    connect(m_centreTimer, &QTimer::timeout, this, &QVORNWidget::sl_TimerAutoCenter, Qt::QueuedConnection);
    setWindowIcon(QIcon(QStringLiteral(":/img/favicon.png")));
    const QCoreApplication* app = QCoreApplication::instance();
    setWindowTitle(QStringLiteral("%1 v.%2 (qt%3.%4.%5)")
                       .arg(app ? app->objectName() : QString(), QLatin1String(VORN_VERSION),
                            QLatin1String(VORN_QT_TAG), QLatin1String(VORN_COMPILER_TAG), QStringLiteral(VORN_BUILD_ARCH)));
}

void QVORNWidget::setWindowAutoCenter(bool on)
{
    // Stored first, since centring may move the window and moveEvent() reads the flag through
    // restartCentring().
    m_autoCentre = on;
    sl_TimerAutoCenter();
}

void QVORNWidget::setIconFile(const QString& file)
{
    // A missing file leaves the icon and iconFile as they were; without an engine the call returns
    // with no error raised.
    if (!QFile::exists(file)) {
        if (m_engine && m_engine->currentContext())
            FuncWrapper::throwScript(m_engine->currentContext(), tr("файл '%1' не найден").arg(file),
                                     QScriptContext::ReferenceError);
        return;
    }
    m_iconFile = file;
    setWindowIcon(QIcon(file));
}

// A value at or beyond an end is clamped, shows or hides the window, stops the fade and emits
// window_opacityFinish, whether or not a fade was running. One in between returns early and leaves
// the timer alone: 0.95 just sets the opacity, 1.05 sets 1 and finishes.
void QVORNWidget::setOpacity(double value)
{
    if (value < 0) {
        setWindowOpacity(0);
        hide();
    } else if (value > 1) {
        setWindowOpacity(1);
        show();
    } else {
        setWindowOpacity(value);
        if (value == 0)
            hide();
        else if (value == 1)
            show();
        else
            return;
    }
    m_fadeTimer->stop();
    emit window_opacityFinish();
}

void QVORNWidget::startFade(bool in, double distance, int ms)
{
    m_fadingIn = in;
    // The share of the distance covered in one tick: 500 ms over a distance of 1 gives 25 * 1 /
    // 500 = 0.05, about 20 ticks. The lower limit keeps the divisor above zero, so 0 ms counts as
    // 250 and gives 0.1.
    m_fadeStep = kFadeTickMs * distance / qBound(kFadeMinMs, ms, kFadeMaxMs);
    m_fadeTimer->start();
}

void QVORNWidget::softShow(int ms)
{
    // On a visible window this cuts short a running fade, a fade-out too.
    if (isVisible()) {
        setOpacity(1);
        return;
    }
    // setOpacity(0) stops the timer, so startFade() has to follow it; show() comes between them so
    // that the window does not flash up opaque.
    setOpacity(0);
    show();
    startFade(true, 1 - windowOpacity(), ms);
}

void QVORNWidget::softHide(int ms)
{
    if (isHidden()) {
        setOpacity(0);
        return;
    }
    // Starts from full opacity, wherever an earlier fade had got to, so the distance is 1.
    setOpacity(1);
    startFade(false, windowOpacity(), ms);
}

void QVORNWidget::sl_TimerOpacity()
{
    // A window closed while it faded in stays closed.
    if (m_fadingIn && !isVisible()) {
        // Going on would bring setOpacity() to 1, which calls show(). window_opacityFinish is not
        // emitted on this path.
        m_fadeTimer->stop();
        return;
    }
    setOpacity(windowOpacity() + (m_fadingIn ? m_fadeStep : -m_fadeStep));
}

// After a move or resize the first timeout only clears the flags and waits again; the second
// centres, about 2 * 500 ms after the last event. Centring may itself move the window and start
// another round, which ends when nothing moves any more.
void QVORNWidget::sl_TimerAutoCenter()
{
    if (m_moved || m_resized) {
        m_moved = false;
        m_resized = false;
        m_centreTimer->start();
        return;
    }
    setWindowToCenter();
}

void QVORNWidget::setWindowToCenter()
{
    const QRect area = screenAreaOf(this);
    // Shifts by the distance between the centres. With an area of 1920 x 1040 at 0,0 and a frame
    // of 400 x 300 at 100,100 these are 959,519 and 299,249, so the window goes by 660,270 to
    // 760,370.
    move(pos() + centreOf(area) - centreOf(frameGeometry()));
    adjustSize();
}

void QVORNWidget::topLevelWindow()
{
    activateWindow();
}

// Names must match exactly: a space beside `|` makes that part unknown.
// `Dialog|WindowStaysOnTopHint` gives 0x3 | 0x40000 = 0x40003.
Qt::WindowFlags QVORNWidget::windowFlagsOf(const QString& type)
{
    uint flags = 0;
    for (const QString& part : type.split(QLatin1Char('|')))
        flags |= windowTypeNames().value(part, 0);
    return Qt::WindowFlags(flags);
}

void QVORNWidget::setTypeWindow(const QString& type)
{
    // Replaces the flags rather than adding to them. Qt hides a visible window when its flags
    // change, so it must be shown again.
    setWindowFlags(windowFlagsOf(type));
}

QRect QVORNWidget::availableGeometry(QScriptValue where)
{
    const VornScreenChoice choice(where);
    switch (choice.kind()) {
    case VornScreenChoice::Kind::Object:
        return screenAreaOf(qobject_cast<QWidget*>(choice.object()));
    case VornScreenChoice::Kind::Point:
        return screenAreaAt(choice.point());
    case VornScreenChoice::Kind::Number:
        return screenArea(choice.number());
    case VornScreenChoice::Kind::Primary:
        break;
    }
    // -1 is no valid index, which makes screenArea() take the primary screen.
    return screenArea(-1);
}

QRect QVORNWidget::screenArea(int screen)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screen >= 0 && screen < screens.size())
        return screens.at(screen)->availableGeometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect();
}

QRect QVORNWidget::screenAreaOf(const QWidget* widget)
{
    const QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen->availableGeometry() : screenArea(-1);
}

QRect QVORNWidget::screenAreaAt(QPoint point)
{
    // Unlike a number out of range, a point outside the screens gives an empty rectangle.
    const QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen->availableGeometry() : QRect();
}

int QVORNWidget::numScreens()
{
    return QGuiApplication::screens().size();
}

int QVORNWidget::screenCount()
{
    return numScreens();
}

int QVORNWidget::primaryScreen()
{
    // The index fits the numbers screenArea() takes; it is -1 when there is no screen.
    return QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen());
}

void QVORNWidget::restartCentring()
{
    if (m_autoCentre)
        m_centreTimer->start();
}

void QVORNWidget::keyPressEvent(QKeyEvent* event)
{
    // Kept before the signal, which has no arguments: a handler reads pKey and pKeyStr. The base
    // handler is not called, so the key is not passed on to the parent.
    m_key = event->key();
    m_keyText = event->text();
    emit window_keyPress();
}

void QVORNWidget::keyReleaseEvent(QKeyEvent*)
{
    emit window_keyRelease();
}

void QVORNWidget::enterEvent(QEvent*)
{
    emit window_enterEvent();
}

void QVORNWidget::leaveEvent(QEvent*)
{
    emit window_leaveEvent();
}

void QVORNWidget::moveEvent(QMoveEvent*)
{
    m_moved = true;
    m_resized = false;
    restartCentring();
    emit window_move();
}

void QVORNWidget::resizeEvent(QResizeEvent*)
{
    m_resized = true;
    m_moved = false;
    restartCentring();
    emit window_resize();
}

void QVORNWidget::closeEvent(QCloseEvent*)
{
    // The event stays accepted, as Qt creates it, so the window closes once the signal's direct
    // receivers have returned.
    emit window_close();
}
