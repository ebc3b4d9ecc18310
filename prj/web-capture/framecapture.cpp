/*
 * Loads a page into a web view, waits until it has been painted and renders the view into an image
 * file, with progress marks on standard output. load() starts the chain: loadProgress() shows the
 * view part way, saveResult() takes the outcome, awaitPaintedPage() polls the page, and
 * saveAndFinish() writes the image and emits finished(). The steps are driven by queued signals,
 * script callbacks and timers, so an event loop must be running. Read exitCode() after finished():
 * 0 for success, -1 for a failed load, -2 for an image that could not be written.
 */
#include "framecapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cstdio>

#include "vornprogrampaths.h"

namespace {

// The page is shown above this share of its load, so that it lays out.
constexpr int kShowPercent = 50;
constexpr int kSettleMs = 100;
// A hidden page gets no animation frames: after this many probes it is
// captured as it is.
constexpr int kPaintProbes = 100;
constexpr int kPaintProbeMs = 20;

// True once the page had two animation frames since the first probe: the
// frame after the one that painted its content. In a world of its own, so
// the page's globals stay untouched.
const char kPaintedProbe[] =
    "(function () {"
    "  if (window.vornPainted) return true;"
    "  if (!window.vornPaintAsked) {"
    "    window.vornPaintAsked = true;"
    "    requestAnimationFrame(function () { requestAnimationFrame(function () { window.vornPainted = true; }); });"
    "  }"
    "  return false;"
    "})()";

} // namespace

FrameCapture::FrameCapture(const QString& callerFolder)
    : m_callerFolder(callerFolder)
{
    VornProgramPaths::followApplicationDir();
    VornProgramPaths::installTranslator(QCoreApplication::instance(), QStringLiteral("qtbase"), QString());
    connect(&m_view, &QWebEngineView::loadProgress, this, &FrameCapture::loadProgress, Qt::QueuedConnection);
    connect(&m_view, &QWebEngineView::loadFinished, this, &FrameCapture::saveResult, Qt::QueuedConnection);
}

void FrameCapture::load(const QUrl& url, const QString& fileName, int width, int height)
{
    QCoreApplication::instance()->setObjectName(QStringLiteral("Vorn"));
    std::printf("Loading %s\n", url.toString().toLocal8Bit().constData());
    std::fflush(stdout);
    m_progress = 0;
    // A dot anywhere in the name counts as a suffix: "page" becomes "page.png", while "page.jpg"
    // stays. QImage::save() chooses the format by that suffix.
    const QString named = fileName.contains(QLatin1Char('.')) ? fileName : fileName + QLatin1String(".png");
    m_fileName = QDir(m_callerFolder).absoluteFilePath(named);
    m_view.load(url);
    // Equal minimum and maximum fix the view's size, and saveFrame() derives the image size from
    // it.
    m_view.setMinimumSize(width, height);
    m_view.setMaximumSize(width, height);
    m_view.hide();
    m_view.setWindowState(Qt::WindowMinimized | Qt::WindowActive);
    m_view.setWindowIcon(QIcon(QStringLiteral(":/img/Vorn.png")));
    m_view.setWindowTitle(QStringLiteral("%1 v.%2 (qt%3.%4.%5)")
                              .arg(QCoreApplication::instance()->objectName(), QStringLiteral("2.9.1.1048"),
                                   QStringLiteral("5158"), QStringLiteral("gcc1220"), QStringLiteral("x86_64")));
}

void FrameCapture::loadProgress(int percent)
{
    // Progress only moves forward; a repeated or lower value prints nothing.
    if (percent <= m_progress)
        return;
    // The comparison is strict: 50 leaves the view hidden, 51 shows it. Once it is visible, the
    // script is not run again.
    if (percent > kShowPercent && !m_view.isVisible()) {
        m_view.setWindowState(Qt::WindowActive);
        m_view.show();
        m_view.raise();
        // Keeps scroll bars out of the picture. The answer arrives later through the callback and
        // affects only the message in saveAndFinish().
        m_view.page()->runJavaScript(QStringLiteral("document.body.style.overflow='hidden'"),
                                     [this](const QVariant& result) {
                                         m_overflowHidden = result.toString() == QLatin1String("hidden");
                                     });
    }
    // The first unit of each step prints no mark: going from 10 to 25 moves to 11, then prints 14
    // marks and ends at 25.
    ++m_progress;
    for (; m_progress < percent; ++m_progress)
        std::fputs("#", stdout);
    std::fflush(stdout);
}

void FrameCapture::saveResult(bool ok)
{
    std::fputs("\n", stdout);
    std::fflush(stdout);
    // A failed load writes no image but still emits finished(), so whoever waits for the signal is
    // released.
    if (!ok) {
        m_exitCode = -1;
        std::fprintf(stderr, "Failed loading %s\n", m_view.url().toString().toLocal8Bit().constData());
        emit finished();
        return;
    }
    // The load ends before the page is painted: a capture taken then is the
    // empty view.
    m_paintProbes = 0;
    awaitPaintedPage();
}

void FrameCapture::awaitPaintedPage()
{
    m_view.page()->runJavaScript(QLatin1String(kPaintedProbe), QWebEngineScript::ApplicationWorld,
                                 [this](const QVariant& painted) {
                                     // A painted page ends the wait at once. Otherwise the
                                     // hundredth unsuccessful probe does, after 99 pauses of 20
                                     // ms, about two seconds plus the time of the scripts.
                                     if (painted.toBool() || ++m_paintProbes >= kPaintProbes)
                                         saveAndFinish();
                                     else
                                         QTimer::singleShot(kPaintProbeMs, this, &FrameCapture::awaitPaintedPage);
                                 });
}

void FrameCapture::saveAndFinish()
{
    saveFrame();
    if (m_overflowHidden) {
        std::fputs("scroll hidden ok", stdout);
        std::fflush(stdout);
    }
    emit finished();
}

void FrameCapture::saveFrame()
{
    // The event processing below could otherwise deliver new progress signals in the middle of the
    // capture, printing more marks.
    disconnect(&m_view, &QWebEngineView::loadProgress, this, &FrameCapture::loadProgress);
    // Each round handles pending events and then sleeps 100 ms, giving the web engine's own
    // processes time to deliver the final frame.
    for (int i = 0; i < 2; ++i) {
        m_view.raise();
        QCoreApplication::processEvents(QEventLoop::AllEvents, kSettleMs);
        QThread::msleep(kSettleMs);
    }
    QImage image(m_view.contentsRect().size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so places the view does not paint would otherwise show
    // leftover memory.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    m_view.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The painter has to let go of the image before it is saved.
    painter.end();
    m_view.setWindowState(Qt::WindowMinimized | Qt::WindowActive);
    m_view.hide();
    // QImage::save() does not create folders, so a missing target folder also ends in -2.
    if (!image.save(m_fileName))
        m_exitCode = -2;
}
