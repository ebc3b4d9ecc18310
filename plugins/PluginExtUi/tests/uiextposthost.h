#ifndef UIEXTPOSTHOST_H
#define UIEXTPOSTHOST_H

#include "posthost.h"

// A post of a real server with the external UI plug-in loaded the way a
// post loads it and a driver `ui` made: every resv value lands in the
// script list `heard`, maps as JSON texts.
class UiExtPostHost
{
public:
    bool start();
    void stop() { host.stop(); }

    PostHost host;
};

#endif
