/*
 * Wraps a web engine view in a widget that scripts drive by title, address, zoom and icon. The
 * constructor has a page installed on the view, takes the bootstrap script from it and ties the
 * page's loadFinished to populateJSWindowObject, which runs that script in the page.
 * destroyWebView deletes the view ahead of the window, so the accessors test m_view first and fall
 * back to an empty string, false or 1.0.
 */
#include "vorn_webview.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QWebEngineView>

#include "vornauthenticator.h"
#include "vorntrace.h"
#include "vornwebchannelpage.h"

namespace {

// With the application's object name "Vorn", build 2.9.1.1106 and title "Help" this gives "Vorn
// v.2.9.1.1106: Help"; an empty title drops the colon too. The three values go in by one arg call,
// so a "%1" inside a title stays as typed.
QString caption(const QString& title)
{
    const QCoreApplication* app = QCoreApplication::instance();
    return QStringLiteral("%1 v.%2%3")
        .arg(app ? app->objectName() : QString(), QLatin1String(VORN_WEBKIT_BUILD),
             title.isEmpty() ? QString() : QStringLiteral(": %1").arg(title));
}

} // namespace

VORN_WebView::VORN_WebView(QWidget* parent, QScriptEngine* engine)
    : QWidget(parent)
    , m_engine(engine)
    , m_view(new QWebEngineView(this))
{
    // The desktop edition's authenticator gives the view its page: the
    // login dialog for prompts, the channel under the origin rule.
    auto* authenticator = new VORNAuthenticator(m_view, m_engine, QStringLiteral(VORN_WEBKIT_BUILD));
    // Must come before the connections below: they bind to the page object, not the view, and
    // would stay on a page replaced later.
    authenticator->conn(m_view);
    auto* page = qobject_cast<VornWebChannelPage*>(m_view->page());
    // The window runs the bootstrap itself, after its own diagnostic line.
    disconnect(page, &QWebEnginePage::loadFinished, authenticator, &VORNAuthenticator::populateJSWindowObject);
    // Without an engine or a channel page the bootstrap stays empty, and a finished load then runs
    // no script.
    if (m_engine && page)
        m_bootstrap = page->pageScript();
    setWindowTitle(caption(QString()));
    setWindowIcon(QIcon(QStringLiteral(":/img/favicon.png")));
    forwardViewSignals();
    connect(m_view->page(), &QWebEnginePage::loadFinished, this, qOverload<bool>(&VORN_WebView::populateJSWindowObject));
}

VORN_WebView::~VORN_WebView()
{
    close();
    // Deleted here rather than by the base class, so the view goes while this object's members
    // still exist.
    delete m_view;
}

void VORN_WebView::forwardViewSignals()
{
    connect(m_view, &QWebEngineView::loadStarted, this, &VORN_WebView::loadStarted);
    connect(m_view, &QWebEngineView::loadProgress, this, &VORN_WebView::loadProgress);
    connect(m_view, &QWebEngineView::loadFinished, this, &VORN_WebView::loadFinished);
    connect(m_view, &QWebEngineView::titleChanged, this, &VORN_WebView::titleChanged);
    connect(m_view, &QWebEngineView::selectionChanged, this, &VORN_WebView::selectionChanged);
    connect(m_view, &QWebEngineView::urlChanged, this, &VORN_WebView::urlChanged);
    connect(m_view->page(), &QWebEnginePage::iconUrlChanged, this, &VORN_WebView::iconChanged);
}

QString VORN_WebView::title() const
{
    return m_view ? m_view->title() : QString();
}

// Writes the window caption only; title() reads the page's own title, so the two need not match.
void VORN_WebView::setTitle(const QString& text)
{
    setWindowTitle(caption(text));
}

QString VORN_WebView::url() const
{
    return m_view ? m_view->url().toString() : QString();
}

void VORN_WebView::setUrl(const QString& text)
{
    if (m_view)
        m_view->load(QUrl(text, QUrl::TolerantMode));
}

QString VORN_WebView::selectedText() const
{
    return m_view ? m_view->selectedText() : QString();
}

bool VORN_WebView::hasSelection() const
{
    return m_view && m_view->hasSelection();
}

double VORN_WebView::zoomFactor() const
{
    return m_view ? m_view->zoomFactor() : 1.0;
}

void VORN_WebView::setZoomFactor(double factor)
{
    if (m_view)
        m_view->setZoomFactor(factor);
}

void VORN_WebView::populateJSWindowObject(bool)
{
    // Only a signal from the current page passes. A direct call from a script has no such sender
    // and just leaves the trace line.
    auto* page = qobject_cast<QWebEnginePage*>(sender());
    if (!page || !m_view || page != m_view->page()) {
        VORN_TRACE << " ===================== page is empty";
        return;
    }
    VORN_TRACE << " ===================== runJavaScript";
    if (!m_bootstrap.isEmpty())
        page->runJavaScript(m_bootstrap);
}

void VORN_WebView::populateJSWindowObject()
{
    populateJSWindowObject(false);
}

// Lasts until the window's next resize, when resizeEvent fits the view to the window again.
void VORN_WebView::resizeWeb(const QSize& size)
{
    if (m_view)
        m_view->resize(size);
}

void VORN_WebView::destroyWebView()
{
    if (!m_view)
        return;
    hide();
    close();
    m_view->hide();
    m_view->close();
    // m_view has to read as null from here on: a second call returns early on it, and the
    // destructor deletes it again.
    delete m_view;
    // Deferred, since the calling script is still inside a method of this object.
    deleteLater();
}

void VORN_WebView::setIcon(const QIcon& icon)
{
    setWindowIcon(icon);
}

void VORN_WebView::setIcon(const QString& fname)
{
    setWindowIcon(QIcon(fname));
}

void VORN_WebView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->resize(event->size());
}
