#ifndef VORNUIREQUESTS_H
#define VORNUIREQUESTS_H

#include <QObject>
#include <QVariant>

struct VornUiState;
class VornUiGeometry;

// The requests only the top level of a command map knows: "set", "get",
// "con", "gets" and the "$cn" greeting; their endpoints name one object of
// the form and one of its properties, signals or methods.
class VornUiRequests
{
public:
    VornUiRequests(VornUiState& state, const VornUiGeometry& geometry) : m_state(state), m_geometry(geometry) {}

    bool request(const QString& name, const QVariantMap& value) const;
    void gets(const QVariantList& value) const;

    // Every object named name below the form root, or the root itself
    // when it bears the name and nothing below does.
    QObjectList findObjects(QObject* parent, const QString& name) const;
    QList<QWidget*> findWidgets(QObject* parent, const QString& name) const;

private:
    struct Endpoint
    {
        QObject* object = nullptr;
        QString property;
    };
    bool resolve(const QVariantMap& request, const QString& key, Endpoint* endpoint) const;
    bool get(const QVariantMap& value) const;
    bool set(const QVariantMap& value) const;
    bool con(const QVariantMap& value) const;
    bool greeting(const QVariantMap& value) const;
    bool declared(const Endpoint& endpoint) const;

    VornUiState& m_state;
    const VornUiGeometry& m_geometry;
};

#endif
