#ifndef QVORNWIDGET_H
#define QVORNWIDGET_H

#include <QIcon>
#include <QRect>
#include <QScriptValue>
#include <QWidget>

class QScriptEngine;
class QTimer;

// The scripts' popup window: a plain window they fill with their own
// widgets, that fades in and out, may keep itself centred, takes its window
// type by names, answers screen questions and reports the window events a
// script cannot override as signals.
class QVORNWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int pKey READ pKey)
    Q_PROPERTY(QString pKeyStr READ pKeyStr)
    Q_PROPERTY(bool windowAutoCenter READ windowAutoCenter WRITE setWindowAutoCenter)
    Q_PROPERTY(QIcon windowIcon READ windowIcon WRITE setWindowIcon)
    Q_PROPERTY(QString iconFile READ iconFile WRITE setIconFile)
    Q_PROPERTY(double windowOpacity READ windowOpacity WRITE setOpacity)

public:
    QVORNWidget(QScriptEngine* engine, QWidget* parent);

    int pKey() const { return m_key; }
    QString pKeyStr() const { return m_keyText; }
    bool windowAutoCenter() const { return m_autoCentre; }
    void setWindowAutoCenter(bool on);
    QString iconFile() const { return m_iconFile; }
    void setIconFile(const QString& file);
    void setOpacity(double value);

    Q_INVOKABLE void topLevelWindow();
    Q_INVOKABLE void setTypeWindow(const QString& type);
    // The window flags the names joined by "|" stand for (unknown: 0).
    static Qt::WindowFlags windowFlagsOf(const QString& type);

signals:
    void window_close();
    void window_resize();
    void window_move();
    void window_keyPress();
    void window_keyRelease();
    void window_opacityFinish();
    void window_enterEvent();
    void window_leaveEvent();

public slots:
    void setWindowToCenter();
    void softShow(int ms = 500);
    void softHide(int ms = 500);
    // The usable area of the screen `where` names (VornScreenChoice): one
    // member, as the engine cannot choose between forms for a number, a
    // widget and a point.
    QRect availableGeometry(QScriptValue where = QScriptValue());
    int numScreens();
    int screenCount();
    int primaryScreen();

private slots:
    void sl_TimerOpacity();
    void sl_TimerAutoCenter();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static QRect screenArea(int screen);
    static QRect screenAreaOf(const QWidget* widget);
    static QRect screenAreaAt(QPoint point);
    void startFade(bool in, double distance, int ms);
    void restartCentring();

    QString m_iconFile;
    QScriptEngine* m_engine;
    bool m_moved = false;
    bool m_resized = false;
    bool m_autoCentre = false;
    double m_fadeStep = 0;
    bool m_fadingIn = false;
    QTimer* m_fadeTimer;
    QTimer* m_centreTimer;
    int m_key = 0;
    QString m_keyText;
};

#endif
