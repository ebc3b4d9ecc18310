/*
 * Runs a worker on the shared core; building it inside run() keeps its whole life in the new
 * thread.
 */
#include "vornthreadrunner.h"

#include "vornthreadworker.h"

VornThreadRunner::VornThreadRunner(std::shared_ptr<VornThreadCore> core, QObject* parent)
    : QThread(parent)
    , m_core(std::move(core))
{
}

void VornThreadRunner::run()
{
    VornThreadWorker(*m_core).serve();
}
