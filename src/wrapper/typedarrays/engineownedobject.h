#ifndef ENGINEOWNEDOBJECT_H
#define ENGINEOWNEDOBJECT_H

#include <QObject>

class QEvent;

// A native object of this subsystem, whose life the engine's collector
// owns: a script's deleteLater() on its wrapper leaves it alive, since views
// point at their buffers, the classes at their views and iterators at their
// arrays without a guard that each element access would have to test. No
// meta-object of its own, so every class keeps its own chain.
class EngineOwnedObject : public QObject
{
public:
    using QObject::QObject;

protected:
    bool event(QEvent* event) override;
};

#endif
