/*
 * Decides whether a connection to the debug port is accepted. The constructor parses the allow
 * list into subnets; decide() then looks first at the user owning the peer's socket and falls back
 * to the list when no owner was found and the peer is not on this machine. Addresses pass through
 * plain() before they are compared, so different spellings of one address match. The remaining
 * methods find out whether a peer is local and put refusals and the startup warning into words.
 */
#include "vorndebugpeerpolicy.h"

#include <QNetworkInterface>

namespace {

constexpr int kIpv4Bits = 32;
constexpr int kIpv6Bits = 128;

// An IPv4 peer of a listener on both families comes as its mapped form;
// the scope of a link-local address does not make it another address.
QHostAddress plain(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4);
    QHostAddress bare(address);
    bare.setScopeId(QString());
    return bare;
}

// Commas, semicolons and blanks all separate, in whatever number: "a, b;c" gives a, b and c, and
// an empty list gives no entries.
QStringList entriesOf(QString list)
{
    list.replace(QLatin1Char(','), QLatin1Char(' ')).replace(QLatin1Char(';'), QLatin1Char(' '));
    return list.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A prefix length of -1 marks an entry that is no address; parseSubnet() reports its failures the
// same way. Host names are not looked up and so end up there.
QPair<QHostAddress, int> subnetOf(const QString& entry)
{
    if (entry.contains(QLatin1Char('/')))
        return QHostAddress::parseSubnet(entry);
    const QHostAddress address(entry);
    if (address.isNull())
        return {QHostAddress(), -1};
    // A single address becomes a subnet of full prefix length, which matches that address alone.
    return {plain(address), address.protocol() == QAbstractSocket::IPv4Protocol ? kIpv4Bits : kIpv6Bits};
}

} // namespace

VornDebugPeerPolicy::VornDebugPeerPolicy(const QString& allowList, uint hostUser, QStringList* rejected)
    : m_hostUser(hostUser)
{
    for (const QString& entry : entriesOf(allowList)) {
        const QPair<QHostAddress, int> subnet = subnetOf(entry);
        if (subnet.second < 0) {
            // The caller may pass null when it does not want the bad entries.
            if (rejected)
                *rejected << entry;
            continue;
        }
        m_allowed << subnet;
        // Kept as typed for the text of startWarning().
        m_allowedTexts << entry;
    }
}

// With host user 1000, a socket owned by 1000 is accepted and one owned by 1001 is OtherUser,
// whose uid goes into the refusal text. The allow list is not asked in either case: it does not
// open the port to other users of this machine.
VornDebugPeerPolicy::Decision VornDebugPeerPolicy::decide(const QHostAddress& peer, bool local,
                                                          const VornPeerOwner& owner) const
{
    Decision decision;
    switch (owner.state()) {
    case VornPeerOwner::State::Owned:
        decision.uid = owner.uid();
        decision.verdict = owner.uid() == m_hostUser ? Verdict::Accepted : Verdict::OtherUser;
        return decision;
    case VornPeerOwner::State::Unowned:
        decision.verdict = Verdict::OwnerUnknown;
        return decision;
    case VornPeerOwner::State::NotFound:
        break;
    }
    // A peer on this machine whose socket is gone from the table (one that
    // reset its connection at once) would otherwise pass for a remote one.
    if (local)
        decision.verdict = Verdict::OwnerUnknown;
    else
        decision.verdict = allows(peer) ? Verdict::Accepted : Verdict::NotAllowed;
    return decision;
}

// An empty list matches no peer, so remote connections are then refused.
bool VornDebugPeerPolicy::allows(const QHostAddress& peer) const
{
    const QHostAddress address = plain(peer);
    for (const auto& subnet : m_allowed) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}

bool VornDebugPeerPolicy::isLocal(const QHostAddress& address)
{
    const QHostAddress peer = plain(address);
    if (peer.isLoopback())
        return true;
    // A process can reach the listener through one of the machine's own network addresses as well,
    // so loopback alone does not settle it. The list is fetched per call and follows interface
    // changes.
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (const QHostAddress& mine : own) {
        if (plain(mine) == peer)
            return true;
    }
    return false;
}

QString VornDebugPeerPolicy::refusalText(const Decision& decision, const QHostAddress& peer)
{
    QString reason;
    switch (decision.verdict) {
    case Verdict::Accepted:
        return QString();
    case Verdict::OtherUser:
        reason = tr("процесс пользователя %1").arg(decision.uid);
        break;
    case Verdict::OwnerUnknown:
        reason = tr("владелец соединения не найден");
        break;
    case Verdict::NotAllowed:
        reason = tr("адреса нет в списке debugAllow");
        break;
    }
    // Shows the plain form, so an IPv4 peer appears in the notation used for the allow list.
    return tr("отказ в соединении с отладчиком: %1 (%2)").arg(plain(peer).toString(), reason);
}

// Empty on loopback, where other machines cannot connect. A listener on all interfaces does not
// count as loopback and gets a warning.
QString VornDebugPeerPolicy::startWarning(const QHostAddress& listenAddress) const
{
    if (plain(listenAddress).isLoopback())
        return QString();
    if (m_allowed.isEmpty())
        return tr("отладчик слушает адрес %1: список debugAllow пуст, соединения с других машин будут отклонены")
            .arg(listenAddress.toString());
    return tr("отладчик слушает адрес %1: соединения с других машин принимаются только с адресов %2")
        .arg(listenAddress.toString(), m_allowedTexts.join(QStringLiteral(", ")));
}
