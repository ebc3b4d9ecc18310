#ifndef VORNPOSTOBJECTREGISTRY_H
#define VORNPOSTOBJECTREGISTRY_H

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QScriptValue>

struct VornPostContext;

// The objects of a post: its children, the widgets its scripts made (which
// a post cannot parent) and the children of its engine. Names are looked up
// newest first; deletion goes newest first too.
class VornPostObjectRegistry
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    explicit VornPostObjectRegistry(const VornPostContext& context);

    QList<QObject*> objects() const;
    QObject* find(const QString& name) const;
    // A name "<prefix>_XXXXXX" no object of the post has; empty when none was found.
    QString genName(const QString& prefix) const;
    // Names an object made by a script (after its class when objName is
    // empty) and keeps a widget in the list; false when the object is not
    // taken (another thread, no object, a bare QObject).
    bool insertObject(const QString& objName, QObject* object);
    void forget(QObject* object);

    // Deletes one of the post's objects the way its class needs; false for
    // no object, the engine, or an object that is not the post's.
    bool removeObject(QObject* object);
    // Deletes the objects named by a string or an array of strings; names
    // with characters outside [A-Za-z0-9.:_] are skipped. The number deleted.
    int deleteNamed(const QScriptValue& names);
    // Deletes the objects whose class is one of the names, or one of them
    // behind a four-letter prefix ("VornTestThing" for "TestThing").
    void deleteClassObjects(const QStringList& classNames);

    // The post stops: every object but the engine and the extensions goes,
    // configuration objects last since script objects may still use them.
    void deleteObjects();
    // The post goes: every object but engines.
    void deleteAll();

private:
    QList<QPointer<QObject>> newestFirst() const;
    void destroyObject(QObject* object);
    void cutAndDelete(QObject* object);
    bool deleteByName(const QString& name);

    const VornPostContext& m_context;
    QList<QPointer<QObject>> m_widgets;
};

#endif
