#ifndef VORNDOCHOSTSETTINGS_H
#define VORNDOCHOSTSETTINGS_H

// What both editions' hosts run the examples with.
struct VornDocHostSettings
{
    // Information lines are written: the examples' own and the probes'.
    static constexpr const char kServerAttributes[] = "logTrsh=\"2\"";
    // Some fifty posts start, on a loaded machine.
    static constexpr int kStartMs = 60000;
};

#endif
