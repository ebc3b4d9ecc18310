#ifndef KKMSERVICETREE_H
#define KKMSERVICETREE_H

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "servicetree.h"

// The service with the fiscal register plug-in and a post "kassa" whose
// init script loads the plug-in and defines `steps`, functions that the
// test calls one request each (GET /kassa/<step>, answered with the
// step's object as JSON). Scripts keep registers in `kept` (`make(name)`)
// and let them all go with the step "drop"; `global` is the global object. The stand-in driver is placed
// where an installation would have it; its journal is journal.txt.
class KkmServiceTree
{
public:
    explicit KkmServiceTree(const QString& steps);

    bool isReady() const { return m_ready; }
    ServiceTree& tree() { return m_tree; }

    // Copies a stand-in variant ("full", "nocreate", "older") into a
    // folder of the installation ("bin", "lib64", ...).
    bool placeDriver(const QString& folder, const QString& variant = QStringLiteral("full"));
    bool removeDriver(const QString& folder);
    // The driver's path as the service composes it for that folder.
    QString driverPath(const QString& folder);

    bool serve() { return m_tree.serve(); }
    QJsonObject step(const QString& name);
    QStringList journal();
    // Journal lines written since the last call.
    QStringList newJournal();

private:
    ServiceTree m_tree;
    bool m_ready = false;
    int m_journalSeen = 0;
};

#endif
