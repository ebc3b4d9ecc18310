#ifndef VORNREQUESTDISPATCH_H
#define VORNREQUESTDISPATCH_H

#include <QCoreApplication>
#include <QString>

#include "vornserversettings.h"

class QObject;
class VornConfigDom;
class VornHttpConnection;
class VornPost;
class VornPostRegistry;
class VornSpecialFiles;

// Answers a request of a running server: the favicon, Basic authentication,
// then the first of these that takes it: the post named by the first part
// of the path, a static file below stat@, the post that serverPost names,
// the first post. What none takes is answered 404.
class VornRequestDispatch
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    VornRequestDispatch(QObject* owner, const VornConfigDom& config, VornPostRegistry& posts,
                        VornSpecialFiles& specialFiles);

    void setAuth(VornServerSettings::AuthType type, const QString& token);
    VornServerSettings::AuthType authType() const { return m_authType; }
    // Base64 of "user:password"; empty when no Basic authentication is asked.
    const QString& authToken() const { return m_authToken; }
    // The icon's special file name; empty means stat@favicon.png. No setting
    // writes it yet.
    const QString& favicon() const { return m_favicon; }

    bool answer(VornHttpConnection* connection);

    // The account check asked with no callback to answer it: the standard
    // authentication comes back on, and the check's answer is -1.
    int refuseOsAccounts();

private:
    bool answerFavicon(VornHttpConnection* connection);
    bool answerBasicAuth(VornHttpConnection* connection);

    QObject* m_owner;
    const VornConfigDom& m_config;
    VornPostRegistry& m_posts;
    VornSpecialFiles& m_specialFiles;
    VornServerSettings::AuthType m_authType = VornServerSettings::AuthType::Vorn;
    QString m_authToken;
    QString m_favicon;
};

#endif
