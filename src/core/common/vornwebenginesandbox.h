#ifndef VORNWEBENGINESANDBOX_H
#define VORNWEBENGINESANDBOX_H

// The web engine's sandbox refuses to start as root: every program with web
// views turns it off then, before its application object; an ordinary user
// keeps it, and a value already in the environment stands.
class VornWebEngineSandbox
{
public:
    VornWebEngineSandbox() = delete;

    static void offForRoot();
};

#endif
