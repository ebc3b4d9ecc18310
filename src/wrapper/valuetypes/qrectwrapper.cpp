/*
 * Lets scripts build, read and change an integer rectangle, and combines the many argument forms
 * that can describe one. fromScriptArgs runs its steps in a fixed order: a whole rectangle, then
 * four numbers, then sizes and points, then a map of edges, each working on what the step before
 * left in `out`. The edges are inclusive, so a width of w ends at left + w - 1, and the arithmetic
 * here depends on it.
 */
#include "qrectwrapper.h"

#include "qpointwrapper.h"
#include "qsizewrapper.h"

namespace {

QScriptValue size(QScriptContext* context, QScriptEngine* engine)
{
    QRect rect = QRectWrapper::thisValue(context);
    if (context->argumentCount() == 0)
        return QSizeWrapper::toScriptValueNew(engine, rect.size());
    QSize size;
    QSizeWrapper::fromScriptArgs(context, size, 0);
    // setSize keeps the top left corner and moves the right and bottom edges.
    rect.setSize(size);
    return QRectWrapper::toScriptValue(engine, rect);
}

// A negative width or height is flipped over the same cells. Qt 5's own
// normalized() grows such a rectangle by one cell on each side.
QScriptValue normalized(QScriptContext* context, QScriptEngine* engine)
{
    const QRect r = QRectWrapper::thisValue(context);
    int left = r.left();
    int right = r.right();
    int top = r.top();
    int bottom = r.bottom();
    // Left 5 and width -3 mean right = 5 - 3 - 1 = 1; flipped, left is 1 + 1 = 2 and right 5 - 1 =
    // 4, the three cells 2 to 4. A width of 0 is not negative and stays as it is. Both new edges
    // come from `r`, so neither assignment disturbs the other.
    if (r.width() < 0) {
        left = r.right() + 1;
        right = r.left() - 1;
    }
    if (r.height() < 0) {
        top = r.bottom() + 1;
        bottom = r.top() - 1;
    }
    return QRectWrapper::toScriptValueNew(engine, QRect(QPoint(left, top), QPoint(right, bottom)));
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    const QRect r = QRectWrapper::thisValue(context);
    return QStringLiteral("QRect(%1,%2, %3x%4)").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

using W = QRectWrapper;
// Shared by "left" and "x". Setting it moves the one edge and keeps the right one, so the width
// changes: x = 4 on a rectangle from 0 to 9 leaves a width of 6.
constexpr auto kLeft = W::intField<&QRect::left, &QRect::setLeft, W::toInt32>;
constexpr auto kTop = W::intField<&QRect::top, &QRect::setTop, W::toInt32>;
const VornValueMembers::Member kMembers[] = {
    {"left", VornValueMembers::Accessor, kLeft},
    {"top", VornValueMembers::Accessor, kTop},
    {"right", VornValueMembers::Accessor, W::intField<&QRect::right, &QRect::setRight, W::toInt32>},
    {"bottom", VornValueMembers::Accessor, W::intField<&QRect::bottom, &QRect::setBottom, W::toInt32>},
    {"x", VornValueMembers::Accessor, kLeft},
    {"y", VornValueMembers::Accessor, kTop},
    {"width", VornValueMembers::Accessor, W::intField<&QRect::width, &QRect::setWidth, W::toInt32>},
    {"height", VornValueMembers::Accessor, W::intField<&QRect::height, &QRect::setHeight, W::toInt32>},
    {"size", VornValueMembers::Accessor, size},
    {"normalized", VornValueMembers::Method, normalized},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

} // namespace

QScriptValue QRectWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QRect rect;
    fromScriptArgs(context, rect, 0);
    return toScriptValueNew(engine, rect);
}

void QRectWrapper::fromScriptArgs(QScriptContext* context, QRect& out, int index)
{
    if (index >= context->argumentCount()) {
        out = QRect();
        return;
    }
    if (read(context->argument(index), out))
        return;
    // The numbers do not end the parsing: the scan and the map still run and can override them.
    if (context->argumentCount() - index >= 4)
        applyNumbers(context, out, index);
    // The map comes last, so its edges win, but it is skipped when the scan already settled the
    // rectangle.
    if (scan(context, out, index))
        applyMap(context->argument(context->argumentCount() - 1), out);
}

void QRectWrapper::applyNumbers(QScriptContext* context, QRect& out, int index)
{
    // An argument that is no number leaves its edge as it was.
    const auto number = [context, index](int i, int& field, int offset) {
        const QScriptValue argument = context->argument(index + i);
        if (argument.isNumber())
            field = argument.toInt32() + offset;
    };
    int left = out.left();
    int top = out.top();
    int right = out.right();
    int bottom = out.bottom();
    // Left and top must be read first, since they are the offsets of the other two: (10, 20, 30,
    // 40) gives right = 30 + 9 = 39 and bottom = 40 + 19 = 59.
    number(0, left, 0);
    number(1, top, 0);
    number(2, right, left - 1);
    number(3, bottom, top - 1);
    out.setCoords(left, top, right, bottom);
}

bool QRectWrapper::scan(QScriptContext* context, QRect& out, int index)
{
    for (int i = index; i < context->argumentCount(); ++i) {
        const QScriptValue argument = context->argument(i);
        QSize size;
        QPoint point;
        if (read(argument, out))
            return false;
        // The order of arguments counts, as a size keeps the top left corner and a point keeps the
        // bottom right one. On a null rectangle, point (10, 10) and then size 5x5 spans 10 to 14;
        // the size first leaves right at 4, and the point then makes the width -5.
        if (QSizeWrapper::read(argument, size)) {
            out.setSize(size);
        } else if (QPointWrapper::read(argument, point)) {
            out.setTopLeft(point);
            // The second point is the last cell inside: (1, 1) and (3, 3) give a width of 3. The
            // pair ends the scan, so later arguments and the map are ignored.
            if (i + 1 < context->argumentCount() && QPointWrapper::read(context->argument(i + 1), point)) {
                out.setBottomRight(point);
                return false;
            }
        }
    }
    return true;
}

void QRectWrapper::applyMap(const QScriptValue& argument, QRect& out)
{
    const QVariantMap map = argument.data().toVariant().toMap();
    // An argument without a map gives an empty one and the loop does nothing. The keys come in
    // sorted order, so "x" is applied after "left" and wins when both are there. Other keys, such
    // as "width", are ignored.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString& key = it.key();
        const int value = it.value().toInt();
        if (key == QLatin1String("left") || key == QLatin1String("x"))
            out.setLeft(value);
        else if (key == QLatin1String("top") || key == QLatin1String("y"))
            out.setTop(value);
        else if (key == QLatin1String("right"))
            out.setRight(value);
        else if (key == QLatin1String("bottom"))
            out.setBottom(value);
    }
}

void QRectWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}
