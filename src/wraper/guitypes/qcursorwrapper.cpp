/*
 * Gives scripts a QCursor value, plus functions on the constructor for the pointer and the
 * screens. The shape belongs to the single cursor value, but the position is the system pointer's,
 * so reading or moving it through one object concerns them all. For that reason pos serves both
 * the objects and the constructor, and checks whether this holds a cursor before it touches a
 * shape.
 */
#include "qcursorwrapper.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QScreen>

#include "qbitmapwrapper.h"
#include "qpixmapwrapper.h"
#include "qpointwrapper.h"
#include "qrectwrapper.h"

namespace {

using W = QCursorWrapper;

Qt::CursorShape shapeNamed(const QString& name)
{
    const QMetaEnum shapes = QMetaEnum::fromType<Qt::CursorShape>();
    bool ok = false;
    // The flag, not the value, tells whether the name is known. Names must match the enum key
    // exactly: "WaitCursor" is found, while "wait" falls back to the arrow.
    const int value = shapes.keyToValue(name.toLocal8Bit().constData(), &ok);
    return ok ? Qt::CursorShape(value) : Qt::ArrowCursor;
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    // The position is where the pointer is now, so the text of an unchanged cursor can differ
    // between calls. An arrow at 10, 20 prints as QCursor(10, 20, 0).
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
    // Qt returns null for a cursor not made from bitmaps; the script then gets an empty QBitmap
    // object, so it can call its methods without a null test.
    const QBitmap* b = W::thisValue(context).bitmap();
    return QBitmapWrapper::toScriptValueNew(engine, b ? *b : QBitmap());
}

QScriptValue mask(QScriptContext* context, QScriptEngine* engine)
{
    const QBitmap* b = W::thisValue(context).mask();
    return QBitmapWrapper::toScriptValueNew(engine, b ? *b : QBitmap());
}

QScriptValue availableGeometry(QScriptContext* context, QScriptEngine* engine)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A missing, non-numeric or out-of-range index falls back to the primary screen, and with no
    // screen at all the result is an empty rectangle.
    const int index = context->argument(0).isNumber() ? context->argument(0).toInt32() : -1;
    const QScreen* screen = index >= 0 && index < screens.size() ? screens.at(index) : QGuiApplication::primaryScreen();
    return QRectWrapper::toScriptValueNew(engine, screen ? screen->availableGeometry() : QRect());
}

QScriptValue screenNumber(QScriptContext* context, QScriptEngine*)
{
    // The pointer's position is the starting value for the arguments to replace. A point outside
    // all screens has no QScreen, so indexOf() gives -1.
    QPoint point = QCursor::pos();
    QPointWrapper::fromScriptArgs(context, point, 0);
    return QGuiApplication::screens().indexOf(QGuiApplication::screenAt(point));
}

QScriptValue screenCount(QScriptContext*, QScriptEngine*)
{
    return QGuiApplication::screens().size();
}

QScriptValue primaryScreen(QScriptContext*, QScriptEngine*)
{
    // The index fits the list that availableGeometry() takes its number from; it is -1 when there
    // is no screen.
    return QGuiApplication::screens().indexOf(QGuiApplication::primaryScreen());
}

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

// A QCursor, or a shape number or name.
QScriptValue QCursorWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QCursor cursor;
    const QScriptValue first = context->argument(0);
    // A cursor is tried first, then a number, then a name. Any other argument, or none, leaves the
    // default arrow.
    if (!read(first, cursor)) {
        if (first.isNumber())
            cursor.setShape(Qt::CursorShape(first.toUInt16()));
        else if (first.isString())
            cursor.setShape(shapeNamed(first.toString()));
    }
    return toScriptValueNew(engine, cursor);
}

QScriptValue QCursorWrapper::pos(QScriptContext* context, QScriptEngine* engine)
{
    if (context->argumentCount() == 0)
        return QPointWrapper::toScriptValueNew(engine, QCursor::pos());
    QPoint point(0, 0);
    QPointWrapper::fromScriptArgs(context, point, 0);
    QCursor::setPos(point);
    // The shape follows the position, so its place depends on how that was given: index 1 after a
    // point object, index 2 after x and y. pos(100, 200, 3) moves the pointer to 100, 200 and sets
    // shape 3, the wait cursor.
    int shapeIndex = -1;
    if (context->argumentCount() >= 2 && QPointWrapper::holds(context->argument(0)))
        shapeIndex = 1;
    else if (context->argumentCount() >= 3 && context->argument(2).isNumber())
        shapeIndex = 2;
    // Called on the constructor, this holds no cursor, so the pointer is moved and the shape
    // argument ignored.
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
    // Reading gives the number, though setting also takes a name. An unknown name sets the arrow,
    // while an argument of another type leaves the shape as it was.
    if (context->argumentCount() == 0)
        return int(cursor.shape());
    const QScriptValue value = context->argument(0);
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
    // The name is set on the application's shared QScreen, not on a copy, so other code sees it
    // too.
    screen->setObjectName(QStringLiteral("qWidgetScreen"));
    // The screen belongs to Qt, and QtOwnership keeps the script engine from deleting it with the
    // wrapper.
    return engine->newQObject(screen, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
}

void QCursorWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

void QCursorWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setEnums(engine, ctor, *qt_getQtMetaObject(), "CursorShape");
    FuncWrapper::createFuncAndProp(engine, ctor, QStringLiteral("pos"), pos);
    FuncWrapper::createFunc(engine, ctor, "availableGeometry", availableGeometry, 1);
    FuncWrapper::createFunc(engine, ctor, "screenNumber", screenNumber, 1);
    // Two script names lead to the same native, so a change to screenCount() shows under both.
    FuncWrapper::createFunc(engine, ctor, "numScreens", screenCount, 0);
    FuncWrapper::createFunc(engine, ctor, "screenCount", screenCount, 0);
    FuncWrapper::createFunc(engine, ctor, "primaryScreen", primaryScreen, 0);
    FuncWrapper::createFunc(engine, ctor, "screen", screen, 0);
}
