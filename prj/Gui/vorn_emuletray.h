#ifndef VORN_EMULETRAY_H
#define VORN_EMULETRAY_H

#include <QIcon>
#include <QPoint>
#include <QSystemTrayIcon>
#include <QWidget>

class QLabel;
class QMenu;

// The program's icon in a small always-on-top window, for desktops without
// a system tray (or when VORN_USE_TRAY_BEHAVIOR is "Y"). A left press
// reports Trigger as a tray icon would and may drag the window; a right
// press opens the tray menu. Where it was left survives the program in
// "../etc/tray_position.cfg".
class Vorn_emuleTray : public QWidget
{
    Q_OBJECT
public:
    explicit Vorn_emuleTray(QWidget* parent = nullptr);
    ~Vorn_emuleTray() override;

    // The window does not own the menu.
    void setContextMenu(QMenu* menu) { m_menu = menu; }
    void setIcon(const QIcon& icon);

    // The stored position, (3, 3) when the file has none; a third field
    // sets whether dragging is on.
    QPoint readPosition();
    void writePosition();

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_dragEnabled = true;
    QString m_positionFile;
    QMenu* m_menu = nullptr;
    QLabel* m_label = nullptr;
    QPoint m_dragOffset;
    QIcon m_icon;
};

#endif
