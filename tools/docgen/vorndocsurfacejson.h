#ifndef VORNDOCSURFACEJSON_H
#define VORNDOCSURFACEJSON_H

#include <QByteArray>
#include <QList>

#include "vorndocsurface.h"

// The surfaces the survey found, as JSON for tests that walk every class a
// script reaches the way the reference reaches it: one object per surface
// with how a script gets it (its plug-in, the name post.install takes, the
// sample expression of a constructor) and its levels' members and forms.
class VornDocSurfaceJson
{
public:
    static QByteArray write(const QList<VornDocSurface>& surfaces);
};

#endif
