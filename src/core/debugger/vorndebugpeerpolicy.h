#ifndef VORNDEBUGPEERPOLICY_H
#define VORNDEBUGPEERPOLICY_H

#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "vornpeerowner.h"

// Who may drive a post's debugger. A front end has the post's engine
// evaluate whatever it sends, so it may do what the host's user may: a peer
// on this machine must run as that user (as on the command channel), and a
// peer off it reaches only a listener off loopback and is taken only from
// an address the configuration's allow list names.
class VornDebugPeerPolicy
{
    Q_DECLARE_TR_FUNCTIONS(VornScriptDebugServer)
public:
    enum class Verdict { Accepted, OtherUser, OwnerUnknown, NotAllowed };

    struct Decision
    {
        Verdict verdict = Verdict::NotAllowed;
        // The owner of the peer's socket, for OtherUser.
        uint uid = 0;
        bool accepted() const { return verdict == Verdict::Accepted; }
    };

    // `allowList`: addresses and subnets ("192.0.2.7", "198.51.100.0/24")
    // apart by blanks, commas or semicolons; what does not parse is left
    // in `rejected` and allows nothing.
    explicit VornDebugPeerPolicy(const QString& allowList = QString(), uint hostUser = VornPeerOwner::hostUser(),
                                 QStringList* rejected = nullptr);

    // `local`: the peer's address is one of this machine's, so its socket
    // must be in the machine's table.
    Decision decide(const QHostAddress& peer, bool local, const VornPeerOwner& owner) const;
    // Loopback, or an address of one of this machine's interfaces.
    static bool isLocal(const QHostAddress& address);
    // The log text of a refusal of the peer at `peer`.
    static QString refusalText(const Decision& decision, const QHostAddress& peer);
    // What a listener off loopback warns of at start; empty on loopback.
    QString startWarning(const QHostAddress& listenAddress) const;

private:
    bool allows(const QHostAddress& peer) const;

    QList<QPair<QHostAddress, int>> m_allowed;
    QStringList m_allowedTexts;
    uint m_hostUser;
};

#endif
