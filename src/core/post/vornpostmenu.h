#ifndef VORNPOSTMENU_H
#define VORNPOSTMENU_H

#include <QScriptValue>
#include <QString>

// The tray menu of a post, as the post's menu functions drive it; the post
// implements it by raising its menu signals.
class VornPostMenu
{
public:
    virtual ~VornPostMenu() = default;

    virtual void menuClear(int index) = 0;
    virtual void menuSeparator(int index) = 0;
    virtual void menuAdd(const QString& icoFile, const QString& text, const QScriptValue& func) = 0;
};

#endif
