/*
 * Gives scripts a region they can build from a rectangle or an ellipse and then ask for its
 * bounds. The natives, the text form and the four number properties all work from the bounding
 * rectangle, so they tell nothing of holes or of the shape inside it.
 */
#include "qregionwrapper.h"

#include "qrectwrapper.h"

namespace {

using W = QRegionWrapper;

QScriptValue boundingRect(QScriptContext* context, QScriptEngine* engine)
{
    return QRectWrapper::toScriptValueNew(engine, W::thisValue(context).boundingRect());
}

// An empty region has a null bounding rectangle and reads "QRegion(0,0,0,0)".
QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    const QRect r = W::thisValue(context).boundingRect();
    return QStringLiteral("QRegion(%1,%2,%3,%4)").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

const VornValueMembers::Member kMembers[] = {
    {"boundingRect", VornValueMembers::Method, boundingRect},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

} // namespace

// A QRegion, a QRect, or x, y, width and height with an optional shape
// (0 rectangle, 1 ellipse).
QScriptValue QRegionWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QRegion region;
    QRect rect;
    // The condition itself fills the region when the first argument is a QRegion, and the body
    // handles the rest. With fewer than four arguments and no rectangle the region stays empty.
    if (context->argumentCount() > 0 && !read(context->argument(0), region)) {
        if (QRectWrapper::read(context->argument(0), rect)) {
            region = QRegion(rect);
        } else if (context->argumentCount() >= 4) {
            // A missing fifth argument converts to 0, and any number but 1 gives a rectangle too.
            // (0, 0, 10, 20, 1) is the ellipse within a 10 by 20 rectangle.
            const QRegion::RegionType type = context->argument(4).toInt32() == 1 ? QRegion::Ellipse : QRegion::Rectangle;
            region = QRegion(context->argument(0).toInt32(), context->argument(1).toInt32(),
                             context->argument(2).toInt32(), context->argument(3).toInt32(), type);
        }
    }
    return toScriptValueNew(engine, region);
}

void QRegionWrapper::refresh(QScriptValue& object, const QRegion& value)
{
    const QRect r = value.boundingRect();
    object.setProperty(QStringLiteral("x"), r.left(), FuncWrapper::s_const);
    object.setProperty(QStringLiteral("y"), r.top(), FuncWrapper::s_const);
    object.setProperty(QStringLiteral("width"), r.width(), FuncWrapper::s_const);
    object.setProperty(QStringLiteral("height"), r.height(), FuncWrapper::s_const);
}

void QRegionWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
    // The value is read back from the object so that the four numbers match what it holds.
    QRegion region;
    fromScriptValue(object, region);
    refresh(object, region);
}
