#ifndef VORNWEBCHANNELPAGE_H
#define VORNWEBCHANNELPAGE_H

#include <QString>
#include <QWebEnginePage>

class QScriptEngine;
class QWebChannel;

// A page of a script's web view. The engine's `server`, `jsext` and `post`
// reach the page over a web channel only while its main frame shows one of
// the host's own listeners (127.0.0.1 or localhost on the HTTP or HTTPS
// port) or an origin the server's `webChannelOrigins` attribute lists; every
// navigation is checked. Other pages get no channel: the bootstrap then
// leaves them empty objects.
class VornWebChannelPage : public QWebEnginePage
{
    Q_OBJECT
public:
    VornWebChannelPage(QScriptEngine* engine, QObject* parent);

    // The text run in the page after each load: Qt's channel client and
    // the bootstrap of the three globals; empty when the client is missing.
    QString pageScript() const { return m_pageScript; }
    bool channelReadOk() const { return m_clientRead; }
    static bool originAllowed(const QUrl& url, QScriptEngine* engine);
    static QString bootstrap();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QScriptEngine* m_engine;
    QWebChannel* m_channel = nullptr;
    QString m_pageScript;
    bool m_clientRead = false;
};

#endif
