#ifndef VORNURLOPENER_H
#define VORNURLOPENER_H

#include <QVariant>

// The desktop's URL opener as scripts call it: at once, or after a delay,
// when the URL asked for last meanwhile opens.
class VornUrlOpener
{
public:
    // False without the desktop services.
    static bool openNow(const QVariant& url);

    void keep(const QVariant& url) { m_kept = url; }
    // Opens the kept URL, if any, and forgets it.
    void openKept();

private:
    QVariant m_kept;
};

#endif
