#ifndef VORNTHREADRUNNER_H
#define VORNTHREADRUNNER_H

#include <QThread>

#include <memory>

class VornThreadCore;

// The worker thread of a Thread object. It holds the shared core, not the
// object, so it may run on after the object has gone.
class VornThreadRunner : public QThread
{
public:
    explicit VornThreadRunner(std::shared_ptr<VornThreadCore> core, QObject* parent);

protected:
    void run() override;

private:
    std::shared_ptr<VornThreadCore> m_core;
};

#endif
