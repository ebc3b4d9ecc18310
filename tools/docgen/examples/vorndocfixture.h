#ifndef VORNDOCFIXTURE_H
#define VORNDOCFIXTURE_H

#include <QList>
#include <QString>

#include "vorndocexamplescript.h"

class VornDocStagedHost;

// What the examples of some pages need around them in the host that runs
// them: the edition, files under the tree's folders, posts and peers
// beside them. A fixture lives as long as its host runs, so the peers it
// starts live as long.
class VornDocFixture
{
public:
    enum class Edition { Service, Desktop };

    virtual ~VornDocFixture() = default;

    virtual Edition edition() const = 0;
    // Why the fixture cannot run on this machine (no root for a namespace,
    // a peer's program missing); empty when it can.
    virtual QString unavailable() const { return QString(); }
    // Sets the tree up before the host starts on `port`; false with the
    // reason in `error`.
    virtual bool prepare(VornDocStagedHost& host, quint16 port, QString& error) = 0;
    // The texts of the examples as the pages show them and as this run has
    // them (a peer's port, a device's path); known once prepared.
    virtual QList<VornDocExampleScript::Substitution> substitutions() const { return {}; }
};

#endif
