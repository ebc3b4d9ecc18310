#ifndef VORNBASESIDE_H
#define VORNBASESIDE_H

class QString;

// What the host's copy of the plug-in base does otherwise than a plug-in's:
// its lines go to the host's log, a plug-in's to Qt's message log. Each side
// links its own definition (vornbaseside_host.cpp, vornbaseside_plugin.cpp),
// so the base itself is built once for both.
class VornBaseSide
{
public:
    static void reportMissingEnum(int line, const char* function, const QString& text);
};

#endif
