/*
 * Declares three enums with Q_ENUM, so that their names and numbers can be looked up at run time
 * through the class's meta-object.
 */
#ifndef JSENUMS_H
#define JSENUMS_H

#include <QObject>

// The enums the picture and size-policy constructors carry for scripts.
class JSEnums : public QObject
{
    Q_OBJECT
public:
    // NImageFormats is not one past the last name: 16 to 29 have no key here.
    enum Format {
        Invalid = 0, Mono = 1, MonoLSB = 2, Indexed8 = 3, RGB32 = 4, ARGB32 = 5, ARGB32_Premultiplied = 6, RGB16 = 7,
        ARGB8565_Premultiplied = 8, RGB666 = 9, ARGB6666_Premultiplied = 10, RGB555 = 11, ARGB8555_Premultiplied = 12,
        RGB888 = 13, RGB444 = 14, ARGB4444_Premultiplied = 15, NImageFormats = 30
    };
    Q_ENUM(Format)
    enum ImageConversionFlag {
        // Four names share 0, and ColorOnly (3) contains the bit of MonoOnly (2), so testing that
        // single bit cannot tell the two apart.
        AutoColor = 0, ColorOnly = 3, MonoOnly = 2, ThresholdAlphaDither = 0, OrderedAlphaDither = 4,
        DiffuseAlphaDither = 8, NoAlpha = 12, DiffuseDither = 0, OrderedDither = 16, ThresholdDither = 32,
        AutoDither = 0, PreferDither = 64, AvoidDither = 128, NoOpaqueDetection = 256, NoFormatConversion = 512
    };
    Q_ENUM(ImageConversionFlag)
    enum ControlType {
        DefaultType = 1, ButtonBox = 2, CheckBox = 4, ComboBox = 8, Frame = 16, GroupBox = 32, Label = 64,
        Line = 128, LineEdit = 256, PushButton = 512, RadioButton = 1024, Slider = 2048, SpinBox = 4096,
        TabWidget = 8192, ToolButton = 16384
    };
    Q_ENUM(ControlType)
};

#endif
