#ifndef SAMPLETREE_H
#define SAMPLETREE_H

#include <QJsonDocument>
#include <QMap>
#include <QString>

#include "servicetree.h"

// The staged sample installation in a scratch tree: its configuration,
// its posts' scripts and its static files as the build stages them, with
// the plug-ins they load, and the modbus post's settings changed as a user
// would change them (the serial port above all).
class SampleTree
{
public:
    // Attributes of the modbus post's child elements, keyed "element/name".
    using Settings = QMap<QString, QString>;

    bool prepare(const Settings& settings);
    bool serve() { return m_tree.serve(); }
    ServiceTree& tree() { return m_tree; }
    QString path(const QString& relative) const { return m_tree.isReady() ? m_root + relative : QString(); }
    // The answer to a GET as JSON; null when it is none.
    QJsonDocument json(const QString& target);

private:
    bool copyStaged(const QString& folder);
    static bool applySettings(QByteArray& config, const Settings& settings);

    ServiceTree m_tree;
    QString m_root;
};

#endif
