#ifndef VORNSOCKETPEER_H
#define VORNSOCKETPEER_H

#include <QHostAddress>

namespace VornSocketPeer {

// The peer of an accepted socket before any Qt socket holds it; null when
// the system cannot tell.
QHostAddress addressOf(qintptr socketDescriptor);

}  // namespace VornSocketPeer

#endif
