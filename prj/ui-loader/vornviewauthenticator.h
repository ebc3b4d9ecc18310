#ifndef VORNVIEWAUTHENTICATOR_H
#define VORNVIEWAUTHENTICATOR_H

#include <QObject>

class QAuthenticator;
class QUrl;
class QWebEngineView;

// Answers the login requests of a web view's page (plain and proxy) with
// the desktop edition's login dialog; a cancelled dialog stops the load.
class VornViewAuthenticator : public QObject
{
    Q_OBJECT
public:
    explicit VornViewAuthenticator(QWebEngineView* view);
    void conn(QWebEngineView* view);

private slots:
    void authRequired(const QUrl& url, QAuthenticator* authenticator);
    void authRequired(const QUrl& url, QAuthenticator* authenticator, const QString& proxyHost);

private:
    QWebEngineView* m_view;
};

#endif
