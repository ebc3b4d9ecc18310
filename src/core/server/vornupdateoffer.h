#ifndef VORNUPDATEOFFER_H
#define VORNUPDATEOFFER_H

#include <QString>
#include <QVariantMap>

// How a finder's search ended: before its query went out, without an
// offer, or with one.
enum class VornUpdateResult { NotAsked, NothingFound, Found };

// What a finder found: where the newer build is offered, and the offer as
// an update host sent it over UDP (without its list of builds, with the
// host it came from). An answer over HTTPS carries no offer of its own.
struct VornUpdateOffer
{
    QString url;
    int rev = 0;
    QVariantMap details;
};

#endif
