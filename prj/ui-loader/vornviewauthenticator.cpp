/*
 * Brings the plain and the proxy login requests of a web page to one dialog call, and stops the
 * view when that call returns false. The constructor connects nothing, so conn() must be called
 * first.
 */
#include "vornviewauthenticator.h"

#include <QAuthenticator>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "vornloginprompt.h"
#include "vornversion.h"

VornViewAuthenticator::VornViewAuthenticator(QWebEngineView* view)
    : QObject(view)
    , m_view(view)
{
}

void VornViewAuthenticator::conn(QWebEngineView* view)
{
    // Binds to the page the view has now; a page set later needs another call.
    connect(view->page(), &QWebEnginePage::authenticationRequired, this,
            qOverload<const QUrl&, QAuthenticator*>(&VornViewAuthenticator::authRequired));
    connect(view->page(), &QWebEnginePage::proxyAuthenticationRequired, this,
            qOverload<const QUrl&, QAuthenticator*, const QString&>(&VornViewAuthenticator::authRequired));
}

void VornViewAuthenticator::authRequired(const QUrl&, QAuthenticator* authenticator)
{
    if (!VornLoginPrompt::answer(m_view, authenticator, QStringLiteral(VORN_VERSION)))
        m_view->stop();
}

void VornViewAuthenticator::authRequired(const QUrl& url, QAuthenticator* authenticator, const QString&)
{
    authRequired(url, authenticator);
}
