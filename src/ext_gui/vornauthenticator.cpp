/*
 * Gives a web view a page of its own and wires that page to this object. conn() has to run first,
 * since it creates the page whose signals drive the rest: password prompts go to the login dialog,
 * and a finished load runs the page's channel script.
 */
#include "vornauthenticator.h"

#include <QAuthenticator>
#include <QWebEngineView>

#include "vornloginprompt.h"
#include "vorntrace.h"
#include "vornwebchannelpage.h"

VORNAuthenticator::VORNAuthenticator(QObject* parent, QScriptEngine* engine, const QString& build)
    : QObject(parent)
    , m_engine(engine)
    , m_build(build)
{
    qRegisterMetaType<QAuthenticator*>("QAuthenticator*");
}

void VORNAuthenticator::conn(QWebEngineView* view)
{
    if (!view)
        return;
    m_page = new VornWebChannelPage(m_engine, view);
    view->setPage(m_page);
    // The signal has two arguments and the slot three; a default argument doesn't count in a
    // pointer connection, so the lambda fills it in.
    connect(m_page, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl& url, QAuthenticator* auth) { authRequired(url, auth); });
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this, &VORNAuthenticator::authRequired);
    if (!m_page->channelReadOk()) {
        VORN_TRACE << "\tResource not read :/qtwebchannel/qwebchannel.js";
        return;
    }
    if (m_engine)
        connect(m_page, &QWebEnginePage::loadFinished, this, &VORNAuthenticator::populateJSWindowObject);
}

void VORNAuthenticator::populateJSWindowObject(bool)
{
    // sender() is null on a direct call, so the script runs only in answer to the current page's
    // signal.
    auto* page = qobject_cast<QWebEnginePage*>(sender());
    if (!page || page != m_page) {
        VORN_TRACE << "\t===================== page is empty";
        return;
    }
    page->runJavaScript(m_page->pageScript());
}

void VORNAuthenticator::authRequired(const QUrl&, QAuthenticator* authenticator, const QString&)
{
    // The dialog uses this object's parent, not the view given to conn(). An unanswered prompt
    // stops the load.
    auto* view = qobject_cast<QWebEngineView*>(parent());
    if (!VornLoginPrompt::answer(view, authenticator, m_build) && view)
        view->stop();
}
