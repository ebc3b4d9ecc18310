#ifndef VORNUPDATEHTTPFINDER_H
#define VORNUPDATEHTTPFINDER_H

#include <QList>
#include <QObject>
#include <QString>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QSslError>

#include "vornupdatehosts.h"
#include "vornupdateoffer.h"
#include "vornupdatequery.h"

class QAuthenticator;
class QNetworkReply;

// Asks every update host over HTTPS for the build it offers and takes the
// first one newer than this build.
class VornUpdateHttpFinder : public QObject
{
    Q_OBJECT
public:
    // An offer is a few words: a longer answer is dropped as it comes in,
    // so that an update host cannot fill the host's memory.
    static constexpr qint64 kMaxAnswerBytes = 65536;

    VornUpdateHttpFinder(QObject* parent, const VornUpdateHosts& hosts, const VornUpdateQuery& query);
    ~VornUpdateHttpFinder() override;

    // Issues one request; the number of requests pending.
    int get(const QString& host);
    // The build number a reply body names: its last word, a number
    // followed by "}".
    static bool offeredRev(const QByteArray& body, int* rev);

signals:
    void offerFound(const VornUpdateOffer& offer);
    void finished();

protected slots:
    void sendMessage();
    void slotAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void slotFinished(QNetworkReply* reply);
    void slotDownloadProgress(qint64 received, qint64 total);
    void slotProxyAuthenticationRequired(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    void slotSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    void abortReplies();

    VornUpdateHosts m_hosts;
    VornUpdateQuery m_ownBuild;
    QNetworkAccessManager* m_manager;
    QList<QNetworkReply*> m_replies;
    VornUpdateResult m_result = VornUpdateResult::NotAsked;
    VornUpdateOffer m_found;
    bool m_trace = false;
};

#endif
