#ifndef VORNAUTHENTICATOR_H
#define VORNAUTHENTICATOR_H

#include <QObject>
#include <QString>
#include <QUrl>

class QAuthenticator;
class QScriptEngine;
class QWebEngineView;
class VornWebChannelPage;

// What a plain web view of scripts gets: its page answers authentication
// prompts through the login dialog and, for the host's own pages, carries
// the engine's `server`, `jsext` and `post` over a web channel. build is the
// version the login dialog's title names.
class VORNAuthenticator : public QObject
{
    Q_OBJECT
public:
    VORNAuthenticator(QObject* parent, QScriptEngine* engine, const QString& build);

public slots:
    void populateJSWindowObject(bool b = false);
    void conn(QWebEngineView* view);
    void authRequired(const QUrl& url, QAuthenticator* authenticator, const QString& proxyHost = QString());

private:
    QScriptEngine* m_engine;
    const QString m_build;
    VornWebChannelPage* m_page = nullptr;
};

#endif
