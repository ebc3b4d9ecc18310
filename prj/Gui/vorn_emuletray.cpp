/*
 * Shows an icon label in a small frameless window that stands in for a tray icon. The constructor
 * sizes the window to the icon and places it from the position file; the mouse handlers report
 * presses, open the menu and drag the window; the destructor writes the position back if it has
 * changed. The file's drag flag governs both dragging and saving.
 */
#include "vorn_emuletray.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTextCodec>

#include "vornserver.h"

namespace {

const Qt::WindowFlags kTrayWindowFlags = Qt::ToolTip | Qt::WindowStaysOnTopHint;
const QPoint kDefaultPosition(3, 3);
constexpr int kIconRequest = 64;
constexpr int kIconSideMax = 32;

QString trayToolTip()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return QStringLiteral("%1-HTTP-Server").arg(app ? app->objectName() : QString());
}

bool readField(const QString& text, uint& out)
{
    bool ok = false;
    out = text.trimmed().toUInt(&ok, 10);
    return ok;
}

} // namespace

Vorn_emuleTray::Vorn_emuleTray(QWidget* parent)
    : QWidget(parent, kTrayWindowFlags)
    , m_positionFile(VornServer::getAbsPath(QStringLiteral("../etc")) + QStringLiteral("/tray_position.cfg"))
{
    setWindowFlags(kTrayWindowFlags);
    m_label = new QLabel(this);
    setToolTip(trayToolTip());
    m_label->setToolTip(toolTip());
    setIcon(QIcon(QStringLiteral(":/img/favicon.png")));
    move(readPosition());
    // Equal minimum and maximum fix the window to the size of the first icon's label.
    setMinimumSize(m_label->width(), m_label->height());
    setMaximumSize(m_label->width(), m_label->height());
}

Vorn_emuleTray::~Vorn_emuleTray()
{
    // Reading the file again also takes over its drag flag, which writePosition tests next.
    if (readPosition() != pos())
        writePosition();
}

void Vorn_emuleTray::setIcon(const QIcon& icon)
{
    m_icon = icon;
    const QSize actual = m_icon.actualSize(QSize(kIconRequest, kIconRequest));
    // The icon is kept square: 64 by 48 gives 48, cut to 32, while 22 by 22 stays 22.
    const int side = qMin(qMin(actual.width(), actual.height()), kIconSideMax);
    m_label->setPixmap(m_icon.pixmap(side, side));
    m_label->adjustSize();
}

QPoint Vorn_emuleTray::readPosition()
{
    QFile file(m_positionFile);
    if (!file.open(QIODevice::ReadOnly))
        return kDefaultPosition;
    const QString line = QString::fromLatin1(file.readLine()).trimmed();
    if (line.isEmpty())
        return kDefaultPosition;
    const QStringList parts = line.split(QLatin1Char(';'));
    uint x = 0;
    uint y = 0;
    if (parts.size() < 2 || !readField(parts.at(0), x) || !readField(parts.at(1), y))
        return kDefaultPosition;
    if (parts.size() > 2) {
        uint drag = 0;
        m_dragEnabled = readField(parts.at(2), drag) && drag == 1;
    }
    return QPoint(int(x), int(y));
}

void Vorn_emuleTray::writePosition()
{
    if (!m_dragEnabled)
        return;
    QFile file(m_positionFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The flag can be a fixed 1, since nothing is written while dragging is off. The two lines
    // after the first are notes; readPosition reads just the first.
    const QString text = QStringLiteral("%1;%2;%3\n").arg(x()).arg(y()).arg(1)
        + QStringLiteral("Configuration position tray icon menu\n") + QStringLiteral("posX;posY;enableDragIconAndRec2file\n");
    file.write(text.toLocal8Bit());
}

void Vorn_emuleTray::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A press at (110, 57) on a window at (100, 50) keeps (10, 7); a move to (130, 77) then
        // puts the window at (120, 70).
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
        emit activated(QSystemTrayIcon::Trigger);
    } else if (event->button() == Qt::RightButton && m_menu) {
        m_menu->exec(event->globalPos());
    }
    raise();
}

void Vorn_emuleTray::mouseMoveEvent(QMouseEvent* event)
{
    // A move event names no single button, so the held buttons are tested.
    if (!m_dragEnabled || !(event->buttons() & Qt::LeftButton))
        return;
    move(event->globalPos() - m_dragOffset);
    event->accept();
}
