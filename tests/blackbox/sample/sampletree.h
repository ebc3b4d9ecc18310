#ifndef SAMPLETREE_H
#define SAMPLETREE_H

#include <QJsonDocument>
#include <QMap>
#include <QString>

#include "servicetree.h"

// The staged sample installation in a scratch tree: its configuration,
// its posts' scripts and its static files as the build stages them, with
// every staged plug-in, and the posts' settings changed as a user would
// change them (the modbus post's serial port above all).
class SampleTree
{
public:
    // Attributes of a post's child elements, keyed "element/name".
    using Settings = QMap<QString, QString>;

    // The modbus post's settings.
    bool prepare(const Settings& settings) { return prepare({{QStringLiteral("modbus"), settings}}); }
    // Settings by post name.
    bool prepare(const QMap<QString, Settings>& settingsByPost);
    // Attributes of the server element, set before prepare.
    void setServerAttribute(const QString& name, const QString& value) { m_serverAttributes.insert(name, value); }
    bool serve(const QStringList& extraArgs = QStringList()) { return m_tree.serve(extraArgs); }
    ServiceTree& tree() { return m_tree; }
    QString path(const QString& relative) const { return m_tree.isReady() ? m_root + relative : QString(); }
    // The answer to a GET as JSON; null when it is none.
    QJsonDocument json(const QString& target);

private:
    bool copyStaged(const QString& folder);
    bool applySettings(QByteArray& config, const QMap<QString, Settings>& settingsByPost) const;

    ServiceTree m_tree;
    QString m_root;
    Settings m_serverAttributes;
};

#endif
