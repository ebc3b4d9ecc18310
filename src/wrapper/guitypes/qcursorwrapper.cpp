/*
 * Builds script cursors and offers the pointer position and screen queries beside them. The
 * constructor starts from a default QCursor, lets fromScriptArgs replace it or move the pointer,
 * and wraps the result. The shape accessor works on a copy of the wrapped cursor and hands the
 * changed copy to toScriptValue. The position belongs to no cursor value: it goes through
 * QCursor's static functions, so every script sees and moves the same pointer.
 */
#include "qcursorwrapper.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QMetaEnum>
#include <QScreen>

#include "qbitmapwrapper.h"
#include "qpixmapwrapper.h"
#include "qpointwrapper.h"
#include "qrectwrapper.h"
#include "vornheldpicture.h"

namespace {

using W = QCursorWrapper;

// The name must be a key of Qt::CursorShape in its exact case: "WaitCursor" gives 3, while
// "waitcursor" gives the arrow.
Qt::CursorShape shapeNamed(const QString& name)
{
    const QMetaEnum shapes = QMetaEnum::fromType<Qt::CursorShape>();
    bool ok = false;
    const int value = shapes.keyToValue(name.toLocal8Bit().constData(), &ok);
    // keyToValue answers -1 for an unknown key, which is no shape, so the flag decides and not the
    // value.
    return ok ? Qt::CursorShape(value) : Qt::ArrowCursor;
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    // The first two numbers are where the pointer is now, so the text of an unchanged cursor
    // differs once the mouse has moved.
    const QPoint p = QCursor::pos();
    return QStringLiteral("QCursor(%1, %2, %3)").arg(p.x()).arg(p.y()).arg(int(W::thisValue(context).shape()));
}

QScriptValue pixmap(QScriptContext* context, QScriptEngine* engine)
{
    return QPixmapWrapper::toScriptValueNew(engine, W::thisValue(context).pixmap());
}

QScriptValue hotSpot(QScriptContext* context, QScriptEngine* engine)
{
    return QPointWrapper::toScriptValueNew(engine, W::thisValue(context).hotSpot());
}

QScriptValue bitmap(QScriptContext* context, QScriptEngine* engine)
{
    // Qt::ReturnByValue selects the overload that returns a QBitmap instead of a pointer to one.
    return QBitmapWrapper::toScriptValueNew(engine, W::thisValue(context).bitmap(Qt::ReturnByValue));
}

QScriptValue mask(QScriptContext* context, QScriptEngine* engine)
{
    return QBitmapWrapper::toScriptValueNew(engine, W::thisValue(context).mask(Qt::ReturnByValue));
}

// A widget as the engine hands over a native object, or as a variant of a
// widget pointer; null for anything else.
QWidget* widgetOf(const QScriptValue& value)
{
    return qobject_cast<QWidget*>(value.toQObject());
}

// A point on no screen gives what no argument gives.
QScriptValue availableGeometry(QScriptContext* context, QScriptEngine* engine)
{
    const QScriptValue which = context->argument(0);
    const QList<QScreen*> screens = QGuiApplication::screens();
    QPoint point;
    const QScreen* screen = nullptr;
    // The kinds are tried in turn: point, widget, index. Only the widget form returns at once; the
    // others leave a screen or null behind. With two screens the indexes 0 and 1 are taken, while
    // 2 or -1 leave it null.
    if (QPointWrapper::read(which, point))
        screen = QGuiApplication::screenAt(point);
    else if (const QWidget* widget = widgetOf(which))
        return QRectWrapper::toScriptValueNew(engine, QApplication::desktop()->availableGeometry(widget));
    else if (which.isNumber() && which.toInt32() >= 0 && which.toInt32() < screens.size())
        screen = screens.at(which.toInt32());
    // Everything that named no screen arrives here, a missing argument included.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without a primary screen the answer is an empty rectangle, so the pointer is tested once
    // more.
    return QRectWrapper::toScriptValueNew(engine, screen ? screen->availableGeometry() : QRect());
}

// -1 tells a script "no screen" apart from screen 0.
QScriptValue screenNumber(QScriptContext* context, QScriptEngine*)
{
    const QScriptValue which = context->argument(0);
    QPoint point;
    // screenAt gives null for a point outside every screen, and indexOf finds no null in the list,
    // so that case comes out as -1 without a test.
    if (QPointWrapper::read(which, point))
        return QGuiApplication::screens().indexOf(QGuiApplication::screenAt(point));
    if (const QWidget* widget = widgetOf(which))
        return QApplication::desktop()->screenNumber(widget);
    return -1;
}

QScriptValue screenCount(QScriptContext*, QScriptEngine*)
{
    return QGuiApplication::screens().size();
}

QScriptValue primaryScreen(QScriptContext*, QScriptEngine*)
{
    return QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen());
}

// pos is also put on the constructor by addConstructorProperties, so that native must cope with a
// `this` that is no cursor.
const VornValueMembers::Member kMembers[] = {
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
    {"pixmap", VornValueMembers::Method, pixmap},
    {"hotSpot", VornValueMembers::Method, hotSpot},
    {"bitmap", VornValueMembers::Method, bitmap},
    {"mask", VornValueMembers::Method, mask},
    {"pos", VornValueMembers::Accessor, W::pos},
    {"shape", VornValueMembers::Accessor, W::shape},
};

} // namespace

QScriptValue QCursorWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QCursor cursor;
    fromScriptArgs(context, cursor, 0);
    return toScriptValueNew(engine, cursor);
}

// (10, 20) moves the pointer and leaves `out` alone; (pixmap, 10, 20) sets `out` and then moves
// the pointer.
void QCursorWrapper::fromScriptArgs(QScriptContext* context, QCursor& out, int index)
{
    const int count = context->argumentCount();
    if (count <= index)
        return;
    const QScriptValue first = context->argument(index);
    // Only objects are asked for held data; a number or text gives an invalid variant and so
    // reaches the coordinate test.
    const QVariant held = first.isObject() ? first.data().toVariant() : QVariant();
    if (held.isValid()) {
        fromVariant(held, out);
    } else if (count > index + 1 && first.isNumber() && context->argument(index + 1).isNumber()) {
        QCursor::setPos(first.toInt32(), context->argument(index + 1).toInt32());
        // Without this return, (5, 10, 20) would move the pointer to 5, 10 and then again to 10,
        // 20 by the test below.
        return;
    }
    // This also runs when the first argument was of no use: (null, 10, 20) still moves the
    // pointer.
    if (count > index + 2 && context->argument(index + 1).isNumber() && context->argument(index + 2).isNumber())
        QCursor::setPos(context->argument(index + 1).toInt32(), context->argument(index + 2).toInt32());
}

void QCursorWrapper::fromVariant(const QVariant& held, QCursor& out)
{
    // A cursor is copied whole, which keeps its shape and hot spot; only other values are tried as
    // pictures.
    if (held.userType() == QMetaType::QCursor) {
        out = held.value<QCursor>();
        return;
    }
    const QPixmap picture = VornHeldPicture::pixmap(held);
    if (!picture.isNull())
        out = QCursor(picture, -1, -1);
}

QScriptValue QCursorWrapper::pos(QScriptContext* context, QScriptEngine* engine)
{
    if (context->argumentCount() == 0)
        return QPointWrapper::toScriptValueNew(engine, QCursor::pos());
    // The point starts at 0, 0, so the pointer goes there if the arguments leave it unchanged.
    QPoint point(0, 0);
    QPointWrapper::fromScriptArgs(context, point, 0);
    QCursor::setPos(point);
    // The shape follows the position, so its index depends on how the position was given: 1 in
    // pos(point, 2), 2 in pos(10, 20, 2), and -1 for no shape.
    int shapeIndex = -1;
    if (context->argumentCount() >= 2 && QPointWrapper::holds(context->argument(0)))
        shapeIndex = 1;
    else if (context->argumentCount() >= 3 && context->argument(2).isNumber())
        shapeIndex = 2;
    // Called on the constructor, `this` holds no cursor; the pointer has moved by then, but there
    // is no shape to change.
    if (shapeIndex >= 0 && holds(context->thisObject())) {
        QCursor cursor = thisValue(context);
        cursor.setShape(Qt::CursorShape(context->argument(shapeIndex).toUInt16()));
        toScriptValue(engine, cursor);
    }
    return context->thisObject();
}

QScriptValue QCursorWrapper::shape(QScriptContext* context, QScriptEngine* engine)
{
    QCursor cursor = thisValue(context);
    if (context->argumentCount() == 0)
        return int(cursor.shape());
    const QScriptValue value = context->argument(0);
    // Numbers and key names set the shape; an argument of another kind leaves it as it was.
    if (value.isNumber())
        cursor.setShape(Qt::CursorShape(value.toUInt16()));
    else if (value.isString())
        cursor.setShape(shapeNamed(value.toString()));
    return toScriptValue(engine, cursor);
}

QScriptValue QCursorWrapper::screen(QScriptContext*, QScriptEngine* engine)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QScriptValue(QScriptValue::NullValue);
    // The name is set on the application's own screen object, so C++ code sees it as well.
    screen->setObjectName(QStringLiteral("qWidgetScreen"));
    // Excluding child objects keeps the screen's children from showing up as script properties.
    return engine->newQObject(screen, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
}

void QCursorWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

void QCursorWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    // CursorShape is declared in the Qt namespace, not in QCursor, so it is looked up in that
    // namespace's meta-object.
    FuncWrapper::setEnums(engine, ctor, *qt_getQtMetaObject(), "CursorShape");
    FuncWrapper::createFuncAndProp(engine, ctor, QStringLiteral("pos"), pos);
    FuncWrapper::createFunc(engine, ctor, "availableGeometry", availableGeometry, 1);
    FuncWrapper::createFunc(engine, ctor, "screenNumber", screenNumber, 1);
    FuncWrapper::createFunc(engine, ctor, "numScreens", screenCount, 0);
    FuncWrapper::createFunc(engine, ctor, "screenCount", screenCount, 0);
    FuncWrapper::createFunc(engine, ctor, "primaryScreen", primaryScreen, 0);
    FuncWrapper::createFunc(engine, ctor, "screen", screen, 0);
}
