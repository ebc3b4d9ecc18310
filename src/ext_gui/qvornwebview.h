#ifndef QVORNWEBVIEW_H
#define QVORNWEBVIEW_H

#include <QUrl>
#include <QWebEngineView>

class QAuthenticator;
class QScriptEngine;
class VornWebChannelPage;

// A web view for scripts: the engine's `server`, `jsext` and `post` reach
// the host's own pages over a web channel, and the page's authentication
// prompts go to the login dialog. The `password` a script sets is
// overwritten before it is replaced or released.
class QVORNWebView : public QWebEngineView
{
    Q_OBJECT
    Q_PROPERTY(QString username READ username WRITE setUsername)
    Q_PROPERTY(QString password READ password WRITE setPassword)

public:
    QVORNWebView(QWidget* parent, QScriptEngine* engine);
    ~QVORNWebView() override;

    QString username() const { return m_username; }
    void setUsername(const QString& name) { m_username = name; }
    QString password() const { return m_password; }
    void setPassword(const QString& text);

public slots:
    void populateJSWindowObject(bool b = false);

private slots:
    void authRequired(const QUrl& url, QAuthenticator* authenticator, const QString& proxyHost = QString());

private:
    VornWebChannelPage* m_page;
    QString m_username;
    QString m_password;
    QScriptEngine* m_engine;
};

#endif
