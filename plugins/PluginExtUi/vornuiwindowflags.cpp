/*
 * Turns window-flag names into the integer bits of Qt's window flags by a case-sensitive search of
 * one static table. parse() cuts a text into words, looks each one up with flag() and ORs the
 * results together.
 */
#include "vornuiwindowflags.h"

#include <QRegularExpression>

namespace {

struct Flag
{
    const char* name;
    int value;
};

const Flag kFlags[] = {
    {"Widget", 0x0}, {"Window", 0x1}, {"Dialog", 0x3}, {"Sheet", 0x5}, {"Drawer", 0x7}, {"Popup", 0x9},
    {"Tool", 0xb}, {"ToolTip", 0xd}, {"SplashScreen", 0xf}, {"Desktop", 0x11}, {"SubWindow", 0x12},
    {"WindowType_Mask", 0xff}, {"MSWindowsFixedSizeDialogHint", 0x100}, {"MSWindowsOwnDC", 0x200},
    {"X11BypassWindowManagerHint", 0x400}, {"FramelessWindowHint", 0x800}, {"WindowTitleHint", 0x1000},
    {"WindowSystemMenuHint", 0x2000}, {"WindowMinimizeButtonHint", 0x4000}, {"WindowMaximizeButtonHint", 0x8000},
    {"WindowMinMaxButtonsHint", 0xc000}, {"WindowContextHelpButtonHint", 0x10000},
    {"WindowShadeButtonHint", 0x20000}, {"WindowStaysOnTopHint", 0x40000}, {"CustomizeWindowHint", 0x2000000},
    {"WindowStaysOnBottomHint", 0x4000000}, {"WindowCloseButtonHint", 0x8000000},
    {"MacWindowToolBarButtonHint", 0x10000000}, {"BypassGraphicsProxyWidget", 0x20000000}};

} // namespace

int VornUiWindowFlags::flag(const QString& name)
{
    for (const Flag& flag : kFlags) {
        if (name == QLatin1String(flag.name))
            return flag.value;
    }
    // An unknown name gives 0, just as "Widget" does, so parse() passes over it silently.
    return 0;
}

int VornUiWindowFlags::parse(const QString& text)
{
    // Any run of non-word characters separates names: "Tool | WindowStaysOnTopHint" gives 0xb |
    // 0x40000 = 0x4000b.
    static const QRegularExpression separators(QStringLiteral("\\W+"));
    int flags = 0;
    for (const QString& part : text.split(separators))
        flags |= flag(part.trimmed());
    return flags;
}
