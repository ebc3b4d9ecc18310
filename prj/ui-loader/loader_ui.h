#ifndef LOADER_UI_H
#define LOADER_UI_H

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QTime>
#include <QUrl>
#include <QVariant>

#include <memory>

class QAbstractButton;
class QAction;
class QTableWidgetItem;
class QTimer;
class QUiLoader;
class QWidget;
class VornUiCommands;
class VornUiFade;
class VornUiGeometry;
class VornUiLink;
class VornUiReports;
class VornUiRequests;
struct VornUiState;

// The loader's one working object: loads the form, links back to the
// driver, hands command maps to the command processor, reports events and
// connected signals, keeps the watchdog and at the end saves the window
// geometry and quits. The slots s(...) are the targets "SIGNAL" connects
// widget signals to, one per kind of argument list.
class Loader_ui : public QObject
{
    Q_OBJECT
public:
    explicit Loader_ui(QObject* parent = nullptr);
    ~Loader_ui() override;

    bool load(const QString& formFile, const QString& serverName, uint windowFlags, int watchdogMs);
    void send(const QVariant& message);

    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void sl_TimerOpacity();
    void sl_move();
    void sl_resize();
    void sl_haltApp();
    void mess_in(const QVariant& message);

    void s();
    void s(float value);
    void s(double value);
    void s(int value);
    void s(int a, int b);
    void s(int a, int b, int c);
    void s(int a, int b, int c, int d);
    void s(bool value);
    void s(const QString& value);
    void s(const QUrl& value);
    void s(const QIcon& value);
    void s(const QPoint& value);
    void s(const QPointF& value);
    void s(const QSize& value);
    void s(const QSizeF& value);
    void s(const QFont& value);
    void s(const QDate& value);
    void s(const QTime& value);
    void s(const QDateTime& value);
    void s(const QRect& rect);
    void s(const QRect& rect, int dy);
    void s(QWidget* widget);
    void s(QObject* object);
    void s(QAction* action);
    void s(QAbstractButton* button);
    void s(QTableWidgetItem* item);
    void s(QTableWidgetItem* current, QTableWidgetItem* previous);

private:
    bool linked() const;
    void closeForm();
    void reportViews();
    bool thresholdFrom(const QString& text);
    void reportSignal(const QVariantList& values);
    bool filterRoot(QEvent* event);
    void filterWatched(QObject* watched, QEvent* event);
    void reportMouse(QObject* source, QEvent* event);
    void showAgain();

    QTimer* m_moveTimer;
    QTimer* m_resizeTimer;
    QTimer* m_opacityTimer;
    QTimer* m_haltTimer;
    QString m_serverName;
    QUiLoader* m_uiLoader = nullptr;
    int m_watchdogMs = 9999;
    VornUiLink* m_link = nullptr;
    std::unique_ptr<VornUiState> m_state;
    std::unique_ptr<VornUiReports> m_reports;
    std::unique_ptr<VornUiGeometry> m_geometry;
    std::unique_ptr<VornUiRequests> m_requests;
    std::unique_ptr<VornUiFade> m_fade;
    std::unique_ptr<VornUiCommands> m_commands;
};

#endif
