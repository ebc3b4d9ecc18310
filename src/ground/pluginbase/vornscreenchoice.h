#ifndef VORNSCREENCHOICE_H
#define VORNSCREENCHOICE_H

#include <QPoint>

class QObject;
class QScriptValue;

// The screen a script names with one value, as the screen queries of the
// popup window and of the external UI take it: a screen number, an object
// (the screen that holds the widget), a `QPoint` (the screen under it), or
// nothing else (the primary screen). The queries take the script value and
// read it here, because the engine cannot choose between overloads for a
// number, a widget and a point.
class VornScreenChoice
{
public:
    enum class Kind { Primary, Number, Object, Point };

    explicit VornScreenChoice(const QScriptValue& value);

    Kind kind() const { return m_kind; }
    int number() const { return m_number; }
    QObject* object() const { return m_object; }
    QPoint point() const { return m_point; }

private:
    Kind m_kind = Kind::Primary;
    int m_number = -1;
    QObject* m_object = nullptr;
    QPoint m_point;
};

#endif
