/*
 * Joins a web page to the script engine and to the login prompt. A finished load runs the page
 * object's script in the page that sent the signal; an authentication signal opens a modal prompt,
 * and cancelling it stops the load. Both handlers return early when there is no sender().
 */
#include "qvornwebview.h"

#include <QAuthenticator>

#include "vornlog.h"
#include "vornloginprompt.h"
#include "vorntrace.h"
#include "vornversion.h"
#include "vornwebchannelpage.h"

namespace {

void overwrite(QString& secret)
{
    // Has to come first: after clear() there is nothing left to fill.
    secret.fill(QChar(0xAA));
    secret.clear();
}

} // namespace

QVORNWebView::QVORNWebView(QWidget* parent, QScriptEngine* engine)
    : QWebEngineView(parent)
    , m_page(new VornWebChannelPage(engine, this))
    , m_engine(engine)
{
    setPage(m_page);
    // Direct, because the authenticator must be filled before the signal returns. The lambda is
    // needed as this signal has no proxy host and a member pointer does not carry the default
    // argument.
    connect(m_page, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl& url, QAuthenticator* auth) { authRequired(url, auth); }, Qt::DirectConnection);
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this, &QVORNWebView::authRequired,
            Qt::DirectConnection);
    connect(m_page, &QWebEnginePage::loadFinished, this, &QVORNWebView::populateJSWindowObject, Qt::QueuedConnection);
    if (m_engine && !m_page->channelReadOk())
        logMsg(this, __FILE__, __LINE__, "QVORNWebView", QStringLiteral("Resource not read :/qtwebchannel/qwebchannel.js"),
               LogFailure, true);
}

QVORNWebView::~QVORNWebView()
{
    overwrite(m_password);
}

void QVORNWebView::setPassword(const QString& text)
{
    overwrite(m_password);
    m_password = text;
}

// The load's result is ignored: the script is run after a failed load too.
void QVORNWebView::populateJSWindowObject(bool)
{
    auto* page = qobject_cast<QWebEnginePage*>(sender());
    if (!page) {
        VORN_TRACE << "\t ===================== page is empty";
        return;
    }
    page->runJavaScript(m_page->pageScript());
}

void QVORNWebView::authRequired(const QUrl&, QAuthenticator* authenticator, const QString&)
{
    if (!sender())
        return;
    if (!VornLoginPrompt::answer(this, authenticator, QStringLiteral(VORN_VERSION)))
        stop();
}
