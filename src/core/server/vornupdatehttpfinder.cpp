/*
 * Asks each update host for its build number and keeps the first one above this build's own. A
 * timer set in the constructor runs sendMessage, which issues the requests through get;
 * slotFinished then judges the answers one by one. m_replies holds the requests still pending, and
 * m_result the state of the search: answers count only while it is NothingFound. The object
 * deletes itself when no request is pending or the search time is over, so a plain pointer to it
 * can go stale.
 */
#include "vornupdatehttpfinder.h"

#include <QTimer>
#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include "vornserverlog.h"
#include "vorntlspolicy.h"

namespace {

constexpr int kTraceThreshold = 111;
constexpr int kStartSoonMs = 50;
constexpr int kStartLaterMs = 2000;

} // namespace

VornUpdateHttpFinder::VornUpdateHttpFinder(QObject* parent, const VornUpdateHosts& hosts, const VornUpdateQuery& query)
    : QObject(parent)
    , m_hosts(hosts)
    , m_ownBuild(query)
    , m_manager(new QNetworkAccessManager(this))
    , m_trace(logThreshold() == kTraceThreshold)
{
    setObjectName(QStringLiteral("UpdaterHttp"));
    // The credential and certificate handlers must run while the request
    // waits for them; the replies themselves are taken in turn.
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
            &VornUpdateHttpFinder::slotAuthenticationRequired, Qt::DirectConnection);
    // Queued because abort() makes a reply finish on the spot: called from abortReplies or
    // slotDownloadProgress, it would otherwise re-enter slotFinished in the middle of their work.
    connect(m_manager, &QNetworkAccessManager::finished, this, &VornUpdateHttpFinder::slotFinished,
            Qt::QueuedConnection);
    connect(m_manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &VornUpdateHttpFinder::slotProxyAuthenticationRequired, Qt::DirectConnection);
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &VornUpdateHttpFinder::slotSslErrors,
            Qt::DirectConnection);
    // The delay also leaves the creator time to connect to the signals before anything is sent.
    QTimer::singleShot(query.startSoon ? kStartSoonMs : kStartLaterMs, this, &VornUpdateHttpFinder::sendMessage);
    VLOG_NS(tr("идет поиск обновлений") + QStringLiteral(": http"), LogWarning);
}

VornUpdateHttpFinder::~VornUpdateHttpFinder()
{
    abortReplies();
    if (m_result == VornUpdateResult::NothingFound)
        VLOG_NS(tr("обновления не найдены"), LogWarning);
    else if (m_result == VornUpdateResult::Found)
        VLOG_NS(tr("найден источник обновления") + QStringLiteral(": %1 (r%2)").arg(m_found.url).arg(m_found.rev), LogWarning);
}

void VornUpdateHttpFinder::sendMessage()
{
    m_result = VornUpdateResult::NothingFound;
    for (const QString& host : qAsConst(m_hosts.hosts))
        get(host);
    // Ends the search even when hosts stay silent, or when the host list is empty and slotFinished
    // never runs.
    QTimer::singleShot(m_hosts.searchMs, this, &QObject::deleteLater);
}

int VornUpdateHttpFinder::get(const QString& host)
{
    if (m_trace)
        VLOG_NS(QStringLiteral("%1: '%2'").arg(m_replies.size()).arg(host), LogError);
    QNetworkRequest request(QUrl(QStringLiteral("https://%1:%2/updater/?rev").arg(host).arg(m_hosts.port)));
    const int pending = m_replies.size();
    // The order of the host list sets the priority: of four hosts the first gets High, the second
    // Normal, the last two Low.
    request.setPriority(pending == 0 ? QNetworkRequest::HighPriority
                                     : pending == 1 ? QNetworkRequest::NormalPriority : QNetworkRequest::LowPriority);
    // An answer counts only from the update host asked, not from where it
    // might send the request on.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The bytes counted against the bound are the bytes kept: nothing is
    // unpacked.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = m_manager->get(request);
    // The request's thread stops reading at a full buffer, so no more than
    // that waits before the answer is judged.
    reply->setReadBufferSize(kMaxAnswerBytes + 1);
    connect(reply, &QNetworkReply::downloadProgress, this, &VornUpdateHttpFinder::slotDownloadProgress);
    m_replies.append(reply);
    return m_replies.size();
}

bool VornUpdateHttpFinder::offeredRev(const QByteArray& body, int* rev)
{
    // The text ends at the first NUL. A body ending in "rev: 1234}" has the last word "1234}" and
    // gives 1234; "1234 }" fails, because its last word is only the brace.
    const QString text = QString::fromLatin1(body.constData(), int(qstrnlen(body.constData(), uint(body.size()))));
    const QString last = text.split(QLatin1Char(' ')).last().trimmed();
    if (!last.endsWith(QLatin1Char('}')))
        return false;
    bool ok = false;
    *rev = last.chopped(1).toInt(&ok);
    return ok;
}

void VornUpdateHttpFinder::slotFinished(QNetworkReply* reply)
{
    if (!reply) {
        VLOG_NS(QStringLiteral("Bad reply"), LogFailure);
        return;
    }
    const int position = m_replies.indexOf(reply);
    m_replies.removeAll(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QUrl requestUrl = reply->request().url();
    if (m_trace)
        VLOG_NS(QStringLiteral("%1: %2: '%3': %4")
                    .arg(position)
                    .arg(int(error))
                    .arg(error == QNetworkReply::NoError ? QStringLiteral("OK") : reply->errorString(),
                         reply->url().toString()),
                LogFailure);
    const QByteArray body = reply->readAll();
    // Status, error and body have been read by now. With the signals cut, the abort below cannot
    // call back into this object.
    reply->disconnect();
    disconnect(reply);
    reply->abort();
    reply->deleteLater();
    emit finished();
    int rev = 0;
    // A redirect fails on the status, an aborted reply on the error, and a late answer on m_result
    // once an offer is found.
    if (error == QNetworkReply::NoError && m_result == VornUpdateResult::NothingFound && status == 200 && offeredRev(body, &rev)) {
        if (m_trace)
            VLOG_NS(QStringLiteral("%1: %2: '%3': %4").arg(position).arg(0).arg(reply->url().toString()).arg(rev), LogError);
        // An equal build is no offer: with ownRev 500, an answer of 500 leaves the search to the
        // other replies, and 501 ends it.
        if (m_ownBuild.ownRev < rev) {
            m_result = VornUpdateResult::Found;
            m_found.rev = rev;
            m_found.url = requestUrl.toString().section(QLatin1Char('?'), 0, 0);
            emit offerFound(m_found);
            abortReplies();
        }
    }
    if (m_replies.isEmpty())
        deleteLater();
}

void VornUpdateHttpFinder::slotDownloadProgress(qint64 received, qint64 total)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // total is -1 while the length is unknown, so received is checked too; the read buffer's extra
    // byte lets it reach 65537, just past the bound. A declared length of 70000 is refused at the
    // first progress signal.
    if (!reply || (received <= kMaxAnswerBytes && total <= kMaxAnswerBytes))
        return;
    VLOG(tr("ответ узла обновлений длиннее %1 байт отброшен: %2").arg(kMaxAnswerBytes).arg(reply->url().toString()), LogFailure);
    // The reply stays in m_replies until its finished signal brings it to slotFinished, which
    // removes it and sees the error.
    reply->abort();
}

void VornUpdateHttpFinder::slotSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    for (const QString& refusal : VornTlsPolicy::settle(reply, errors, m_ownBuild.selfSignedAllowed))
        VLOG(refusal, LogFailure);
}

// An update host gets no credentials of this machine.
void VornUpdateHttpFinder::slotAuthenticationRequired(QNetworkReply*, QAuthenticator*)
{
}

// With the authenticator left empty the request fails, and slotFinished receives it as an error.
void VornUpdateHttpFinder::slotProxyAuthenticationRequired(const QNetworkProxy&, QAuthenticator*)
{
}

void VornUpdateHttpFinder::abortReplies()
{
    // Each reply leaves the list before its abort, so the list is already empty when the queued
    // slotFinished calls for them run.
    while (!m_replies.isEmpty())
        m_replies.takeFirst()->abort();
}
