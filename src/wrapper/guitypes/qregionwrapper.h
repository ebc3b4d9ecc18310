#ifndef QREGIONWRAPPER_H
#define QREGIONWRAPPER_H

#include <QRegion>

#include "vornvaluewrapper.h"

// The script type `QRegion`, empty by default. Its instances carry the
// read-only bounding numbers `x`, `y`, `width` and `height`, refreshed when
// they change.
class QRegionWrapper : public VornValueWrapper<QRegionWrapper, QRegion>
{
public:
    static constexpr const char* kName = "QRegion";
    static constexpr int kLength = 5;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    // The bounding rectangle's x, y, width and height.
    static void refresh(QScriptValue& object, const QRegion& value);
};

#endif
