/*
 * Looks for a newer build by UDP, once per object. The constructor sets up a receiver for each
 * address of the usable interfaces and schedules sendMessage(), which sends the query, starts the
 * host lookups and limits the search time. Answers arrive in readyRead(), pass the sender check
 * and offerSound(), and the first good one goes to accept(). The object deletes itself after an
 * offer or when time is up, so it must live on the heap; its destructor reports the outcome
 * through searchEnded().
 */
#include "vornupdatefinder.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtNetwork/QNetworkInterface>

#include "vornaddresstext.h"
#include "vornserverlog.h"
#include "vornudprecv.h"

namespace {

// The threshold that switches on the finders' own trace lines.
constexpr int kTraceThreshold = 111;
constexpr int kStartSoonMs = 50;
constexpr int kStartLaterMs = 2000;
constexpr int kTagDetailLevel = 3;

// Loopback and point-to-point links are left out, as are interfaces without a hardware address,
// which many tunnels lack.
bool usable(const QNetworkInterface& iface)
{
    const QNetworkInterface::InterfaceFlags flags = iface.flags();
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
        && flags.testFlag(QNetworkInterface::CanMulticast) && !flags.testFlag(QNetworkInterface::IsLoopBack)
        && !flags.testFlag(QNetworkInterface::IsPointToPoint) && !iface.hardwareAddress().isEmpty();
}

QString typeRefusal(const QVariant& value)
{
    return QCoreApplication::translate("VornUpdateFinder", "тип данных '%1' (%2) не поддерживается")
        .arg(QLatin1String(value.typeName()))
        .arg(value.userType());
}

} // namespace

// The trace switch is read once and needs the exact threshold; a higher one does not turn it on,
// nor does a change during the search.
VornUpdateFinder::VornUpdateFinder(QObject* parent, const VornUpdateHosts& hosts, const VornUpdateQuery& query)
    : QObject(parent)
    , m_hosts(hosts)
    , m_ownBuild(query)
    , m_trace(logThreshold() == kTraceThreshold)
{
    setObjectName(QStringLiteral("Updater"));
    // Hosts known by address may answer from the start; those known by name join in sl_lookedUp().
    for (const QHostAddress& address : m_hosts.addresses())
        m_updateHostAddresses.insert(VornAddressText::ipv4(address));
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!usable(iface))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            addReceiver(entry.ip());
    }
    m_query.insert(QStringLiteral("rev"), query.ownRev);
    m_query.insert(QStringLiteral("toolchane"), query.toolchain);
    // With this object as context, the timer dies with it, so sendMessage() is not called on a
    // deleted finder.
    QTimer::singleShot(query.startSoon ? kStartSoonMs : kStartLaterMs, this, &VornUpdateFinder::sendMessage);
    VLOG_NS(tr("идет поиск обновлений") + QStringLiteral(": udp"), LogWarning);
}

// If the finder goes before sendMessage() has run, m_result still has its initial value.
// searchEnded() is emitted during destruction, so a directly connected slot must not keep the
// sender or use it later.
VornUpdateFinder::~VornUpdateFinder()
{
    stopSearch();
    if (m_result == VornUpdateResult::NothingFound)
        VLOG_NS(tr("обновления не найдены"), LogWarning);
    else if (m_result == VornUpdateResult::Found)
        VLOG_NS(tr("найден источник обновления") + QStringLiteral(": %1 (r%2)").arg(m_found.url).arg(m_found.rev), LogWarning);
    emit searchEnded(m_result);
}

void VornUpdateFinder::addReceiver(const QHostAddress& address)
{
    auto* receiver = new VORNUdpRecv(this, nullptr);
    // stopSearch() works through this list, so a receiver missing from it would not be closed
    // there.
    m_receivers.append(receiver);
    receiver->setObjectName(QStringLiteral("udp_finder_%1").arg(address.toString()));
    receiver->setTraceLog(m_trace);
    receiver->setCompressor(false);
    receiver->bind(address, 0);
    receiver->setDestPort(m_hosts.port);
    receiver->setDestAddr(QHostAddress(QHostAddress::Broadcast).toString());
    // Queued, so readyRead() runs from the event loop and accept() can close the receivers without
    // being inside a signal of one of them.
    connect(receiver, &VORNUdpRecv::readyRead, this, &VornUpdateFinder::readyRead, Qt::QueuedConnection);
}

void VornUpdateFinder::sendMessage()
{
    // From here on, an end without an offer counts as a search that found nothing.
    m_result = VornUpdateResult::NothingFound;
    for (VORNUdpRecv* receiver : qAsConst(m_receivers))
        receiver->sendMessage(QVariant(m_query));
    for (const QString& name : m_hosts.hostNames())
        m_lookupIds.append(QHostInfo::lookupHost(name, this, &VornUpdateFinder::sl_lookedUp));
    // The search time runs from this sending, not from construction, and covers the host lookups
    // too.
    QTimer::singleShot(m_hosts.searchMs, this, &QObject::deleteLater);
}

void VornUpdateFinder::sl_lookedUp(const QHostInfo& host)
{
    // A finished lookup leaves the list, so stopSearch() aborts only those still pending.
    m_lookupIds.removeAll(host.lookupId());
    if (host.error() != QHostInfo::NoError) {
        if (m_trace)
            VLOG_NS(QStringLiteral("%1: %2: '%3'").arg(host.lookupId()).arg(host.errorString(), host.hostName()), LogFailure);
        return;
    }
    for (const QHostAddress& address : host.addresses()) {
        // Addresses without an IPv4 form convert to 0 and are not added. The set is filled before
        // the query goes out below, so that the answers pass fromUpdateHost().
        if (address.toIPv4Address() != 0)
            m_updateHostAddresses.insert(VornAddressText::ipv4(address));
    }
    for (VORNUdpRecv* receiver : qAsConst(m_receivers)) {
        for (const QHostAddress& address : host.addresses()) {
            // This replaces the broadcast address for good; the broadcast has already gone out in
            // sendMessage().
            receiver->setDestAddr(address.toString());
            receiver->sendMessage(QVariant(m_query));
            if (m_trace)
                VLOG_NS(QStringLiteral("%1: %2: %3").arg(host.lookupId()).arg(address.toString(), host.hostName()), LogError);
        }
    }
}

// A broadcast reaches every host of the network: only the update hosts
// may answer it.
bool VornUpdateFinder::fromUpdateHost(const QString& host) const
{
    // Compares text, so host must be written the same way as VornAddressText::ipv4() writes the
    // stored addresses.
    return m_updateHostAddresses.contains(host);
}

void VornUpdateFinder::refuse(const QString& text)
{
    VLOG(text, LogError);
}

void VornUpdateFinder::readyRead(const QVariant& data, const QString& host, quint16)
{
    // Answers read with the taken one still arrive, queued, before the
    // finder is gone: only the first offer is reported.
    if (m_result == VornUpdateResult::Found)
        return;
    if (!fromUpdateHost(host)) {
        refuse(tr("предложение обновления не от узла обновлений: %1").arg(host));
        return;
    }
    if (data.userType() != QMetaType::QVariantMap) {
        refuse(typeRefusal(data));
        return;
    }
    const QVariantMap offer = data.toMap();
    if (offerSound(offer))
        accept(offer, host);
}

// False, with the reason logged, for an offer that is not for this build
// or not newer; the search goes on.
bool VornUpdateFinder::offerSound(const QVariantMap& offer)
{
    // All keys are checked first, so the tests below report a wrong type and not a missing value.
    for (const char* key : {"distr", "http", "https", "post", "rev"}) {
        if (!offer.contains(QLatin1String(key))) {
            refuse(tr("не найден %1").arg(QLatin1String(key)));
            return false;
        }
    }
    const QVariant distr = offer.value(QStringLiteral("distr"));
    if (distr.userType() != QMetaType::QVariantList && distr.userType() != QMetaType::QStringList) {
        refuse(typeRefusal(distr));
        return false;
    }
    const QVariant tag(m_ownBuild.toolchain);
    // toList() turns a string list into a list of variants too, so both accepted types are
    // searched alike.
    if (!distr.toList().contains(tag)) {
        if (logThreshold() > kTagDetailLevel)
            refuse(tr("не найден %1").arg(tag.toString()));
        return false;
    }
    bool ok = false;
    // Whatever converts to a number is accepted, a text such as "120" included.
    const int rev = offer.value(QStringLiteral("rev")).toInt(&ok);
    if (!ok) {
        refuse(typeRefusal(offer.value(QStringLiteral("rev"))));
        return false;
    }
    // An equal revision is refused as well: own 120 against offered 120 ends here, without a log
    // line.
    if (m_ownBuild.ownRev >= rev)
        return false;
    for (const char* key : {"http", "https"}) {
        const QVariant port = offer.value(QLatin1String(key));
        // Only the conversion is tested, not the range; accept() reads 0 for https as no secure
        // port.
        port.toInt(&ok);
        if (!ok) {
            refuse(QLatin1String(key) + QStringLiteral(": ") + typeRefusal(port));
            return false;
        }
    }
    const QVariant post = offer.value(QStringLiteral("post"));
    if (post.userType() != QMetaType::QString) {
        refuse(QStringLiteral("post: ") + typeRefusal(post));
        return false;
    }
    return true;
}

// Takes the offer by value because it changes the copy before passing it on as details.
void VornUpdateFinder::accept(QVariantMap offer, const QString& host)
{
    const int https = offer.value(QStringLiteral("https")).toInt();
    // A nonzero https port wins. With https 0 and http 8080, the address gets plain http and port
    // 8080.
    const int port = https != 0 ? https : offer.value(QStringLiteral("http")).toInt();
    m_found.rev = offer.value(QStringLiteral("rev")).toInt();
    m_found.url = QStringLiteral("http%1://%2:%3/%4/")
                      .arg(https != 0 ? QStringLiteral("s") : QString(), host)
                      .arg(port)
                      .arg(offer.value(QStringLiteral("post")).toString());
    stopSearch();
    offer.remove(QStringLiteral("distr"));
    offer.insert(QStringLiteral("host"), host);
    m_found.details = offer;
    // Set before the signal: if a slot runs an event loop, readyRead() already drops the answers
    // still queued.
    m_result = VornUpdateResult::Found;
    emit offerFound(m_found);
    // The timer of sendMessage() may still be running. That does no harm, since it ends with the
    // object.
    deleteLater();
}

// Runs from accept() and again from the destructor. Both lists are emptied on the way, so the
// second call finds nothing left to close or abort.
void VornUpdateFinder::stopSearch()
{
    while (!m_receivers.isEmpty()) {
        VORNUdpRecv* receiver = m_receivers.takeFirst();
        // Closed at once, because deleteLater() leaves the receiver alive until the event loop
        // gets to it.
        receiver->closeConnection();
        receiver->deleteLater();
    }
    while (!m_lookupIds.isEmpty())
        QHostInfo::abortHostLookup(m_lookupIds.takeFirst());
}
