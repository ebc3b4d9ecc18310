#ifndef VORNUIKEYS_H
#define VORNUIKEYS_H

#include <QString>

// Key names and the codes of Qt's key enumeration, both ways: the codes the
// form loader reports and the names scripts know them by.
class VornUiKeys
{
public:
    static constexpr int kUnknown = 0x1ffffff;

    static int code(const QString& name);
    static QString name(int code);
};

#endif
