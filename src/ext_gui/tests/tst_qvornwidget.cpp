#include <QtTest>

#include <QTimer>

#include "qvornwidget.h"

// The popup window a script shows with a fade.
class tst_QVornWidget : public QObject
{
    Q_OBJECT
private slots:
    void closedWhileFadingInStaysClosed();
};

namespace {

// The fade's timer: the one that repeats (the centring one is single-shot).
QTimer* fadeTimerOf(QWidget& widget)
{
    for (QTimer* timer : widget.findChildren<QTimer*>()) {
        if (!timer->isSingleShot())
            return timer;
    }
    return nullptr;
}

} // namespace

// The tray menu closes every window while a popup still fades in; when the
// fade's timer ends, the window must not be shown again.
void tst_QVornWidget::closedWhileFadingInStaysClosed()
{
    QVORNWidget popup(nullptr, nullptr);
    QTimer* fade = fadeTimerOf(popup);
    QVERIFY(fade);
    popup.softShow(400);
    QVERIFY(popup.isVisible());
    QVERIFY(fade->isActive());
    popup.close();
    QTRY_VERIFY_WITH_TIMEOUT(!fade->isActive(), 10000);
    QVERIFY(!popup.isVisible());
}

QTEST_MAIN(tst_QVornWidget)
#include "tst_qvornwidget.moc"
