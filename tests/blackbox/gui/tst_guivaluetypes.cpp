// The GUI value types as scripts of the desktop edition meet them: their
// text forms and the argument forms of their constructors and members, all
// evaluated by one running VornGui.

#include <QtTest>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include "guitree.h"
#include "scriptrows.h"

namespace {

// Checks script-visible value types in two ways against one running program. The rows of the first
// table are evaluated together in the post main at start, and their tests later pick the answers
// out of the output by index. The pointer rows cannot be batched like that, because each needs the
// mouse pointer put at a known place before it and read after it, so they are sent one at a time
// over HTTP to a second post that evaluates them on request. initTestCase sets up both posts and
// waits for the first table to finish before a test runs.
struct Row
{
    // Becomes the test's data tag, so it is what a failure report shows; the script never sees it.
    const char* name;
    // One or more statements, of which the last gives the answer. It may use scratch and deep,
    // which scriptOf defines ahead of the rows. A class it constructs must be in the list that
    // scriptOf installs.
    const char* expression;
    // The answer as exact text. A thrown exception is expected as "error " followed by its text.
    // Colour parts are fractions of one, so rows scale and round them to get a stable text: a red
    // of 0.5 times 65535 is 32767.5, which rounds to 32768.
    const char* expected;
};

// The order matters where rows share files: "pixmap save by suffix" writes colour.png and "pixmap
// save one-bit keeps the receiver" writes mono.png, and rows further down load both. Some answers
// come from arithmetic. A polygon count is taken modulo 256, so 256 gives 0 and 300 gives 44.
// Control type 6 is the bits 2 and 4, and the lower one, 2, is ButtonBox. A 100 by 50 pixmap
// scaled into 10 by 10 with its aspect kept becomes 10 by 5. The default hot spot of a 16 by 16
// cursor is its middle, 8 and 8.
const Row kRows[] = {
    {"colour text", "new QColor(255, 0, 0).toString()", "QColor(1,0,0,1)"},
    {"colour name", "new QColor(255, 0, 0).name", "#ff0000"},
    {"colour by name", "new QColor('red').name", "#ff0000"},
    {"colour alpha", "Math.round(new QColor(10, 20, 30, 40).alpha * 255)", "40"},
    {"colour copy", "var c = new QColor(1, 2, 3); var d = new QColor(c); d !== c && d.name == c.name", "true"},
    {"colour half red", "Math.round(new QColor(0, 0, 0).setRed(0.5).red * 65535)", "32768"},
    {"colour red read by setter", "new QColor(255, 0, 0).setRed()", "1"},
    {"brush empty", "new QBrush().style", "NoBrush"},
    {"brush by name", "new QBrush('red').style", "SolidPattern"},
    {"brush style by number", "var b = new QBrush(); b.style = 1; b.style", "SolidPattern"},
    {"brush style by name", "var b = new QBrush(); b.style = 'Dense1Pattern'; b.style", "Dense1Pattern"},
    {"brush style unknown name", "var b = new QBrush(); b.style = 'Solid'; b.style",
     "error TypeError: setStyle(style): не верный аргумент style. Ожидается (string or QBrush.BrushStyle)"},
    {"brush kept after unknown style", "var b = new QBrush('red'); try { b.setStyle('Solid'); } catch (e) {} b.style",
     "SolidPattern"},
    {"brush style enum", "QBrush.BrushStyle.SolidPattern + ' ' + QBrush.BrushStyle.mapName", "1 Qt::BrushStyle"},
    {"brush colour enum", "QBrush.GlobalColor.red + ' ' + QBrush.GlobalColor.mapName", "7 Qt::GlobalColor"},
    {"brush get/set pairs",
     "var b = new QBrush('red'); ['getColor', 'setColor', 'getTexture', 'setTexture', 'getTextureImage', "
     "'setTextureImage'].map(function (n) { return typeof b[n]; }).join(' ')",
     "function function function function function function"},
    {"brush pair is one function", "var b = new QBrush(); (b.getColor === b.setColor) + ' ' + b.getColor.name",
     "true setColor"},
    {"brush colour is a new object", "var b = new QBrush('red'); b.getColor().setGreen(1); b.getColor().name",
     "#ff0000"},
    {"brush setColor returns the receiver", "var b = new QBrush(); b.setColor(new QColor(0, 0, 255)) === b && "
                                            "b.getColor().name",
     "#0000ff"},
    {"brush setColor of an unknown name", "new QBrush('red').setColor('Red').getColor().toString()",
     "QColor(0,0,0,1)"},
    {"brush texture of a pixmap", "var b = new QBrush(); b.setTexture(new QPixmap(16, 8)) === b && "
                                  "[b.style, b.getTexture().toString()].join(' ')",
     "TexturePattern QPixmap(16, 8)"},
    {"brush texture of a width and height", "new QBrush().setTexture(12, 6).getTexture().toString()",
     "QPixmap(12, 6)"},
    {"brush texture of a size variant", "new QBrush().setTexture(new QSize(3, 2).toVariant()).getTexture().toString()",
     "QPixmap(3, 2)"},
    {"brush texture of a missing file", "var b = new QBrush('red'); b.setTexture(scratch + '/none.png') === b && "
                                        "[b.style, b.getTexture().isNull()].join(' ')",
     "NoBrush true"},
    {"brush texture image of an image", "new QBrush().setTextureImage(new QImage(5, 4)).getTextureImage().toString()",
     "QImage(5, 4)"},
    {"brush texture image of a size variant",
     "new QBrush().setTextureImage(new QSize(3, 2).toVariant()).getTextureImage().toString()", "QImage(3, 2)"},
    {"brush texture image of a size and a format",
     "new QBrush().setTextureImage(new QSize(3, 2).toVariant(), QImage.Format.Mono).getTextureImage().toString()",
     "QImage(3, 2)"},
    {"brush texture image of a format Qt has not", "new QBrush().setTextureImage(new QSize(3, 2).toVariant(), 99).style",
     "NoBrush"},
    {"brush texture image of nothing usable", "new QBrush('red').setTextureImage(7).style", "NoBrush"},
    {"brush of a colour", "var b = new QBrush(new QColor(0, 0, 255)); b.style + ' ' + b.getColor().name",
     "SolidPattern #0000ff"},
    {"brush of a colour and a pixmap",
     "var b = new QBrush(new QColor(0, 0, 255), new QPixmap(4, 4)); [b.style, b.getColor().name, "
     "b.getTexture().width].join(' ')",
     "TexturePattern #0000ff 4"},
    {"brush of a colour and a number", "new QBrush(new QColor(0, 0, 255), 5).style", "SolidPattern"},
    {"brush of a pixmap", "new QBrush(new QPixmap(3, 3)).style", "TexturePattern"},
    {"brush of another brush", "new QBrush(new QBrush('red')).getColor().name", "#ff0000"},
    {"brush of a name in another case", "new QBrush('Red').style", "NoBrush"},
    {"brush of three numbers", "var b = new QBrush(255, 0, 0); b.style + ' ' + b.getColor().name",
     "SolidPattern #ff0000"},
    {"brush of four numbers", "Math.round(new QBrush(255, 0, 0, 128).getColor().alpha * 255)", "128"},
    {"brush of a number above 255", "var b = new QBrush(300, 0, 0); b.style + ' ' + b.getColor().toString()",
     "SolidPattern QColor(0,0,0,1)"},
    {"brush of one number", "new QBrush(1).style", "NoBrush"},
    {"size policy names", "new QSizePolicy('Expanding', 'Preferred').toString()",
     "QSizePolicy('Expanding','Preferred','DefaultType')"},
    {"size policy type name", "new QSizePolicy('Expanding', 'Preferred', 'PushButton').controlType", "PushButton"},
    {"size policy type lowest bit", "new QSizePolicy(5, 7, 6).controlType", "ButtonBox"},
    {"size policy unknown policy", "new QSizePolicy('Expanding', 'Wide')",
     "error TypeError: QSizePolicy(horizontal,vertical[,type]): не верный аргумент horizontal or vertical. "
     "Ожидается (string or bit mask from QSizePolicy.Policy)"},
    {"size policy unknown type", "new QSizePolicy('Expanding', 'Preferred', 'Knob')",
     "error TypeError: QSizePolicy(horizontal,vertical,type): не верный аргумент type. "
     "Ожидается (string or bit mask from QSizePolicy.ControlType)"},
    {"size policy copy", "new QSizePolicy(new QSizePolicy('Minimum', 'Maximum', 'Slider')).toString()",
     "QSizePolicy('Minimum','Maximum','Slider')"},
    {"size policy type setter returns receiver",
     "var p = new QSizePolicy(); p.setControlType('CheckBox') === p ? p.controlType : 'other'", "CheckBox"},
    {"size policy enums",
     "[QSizePolicy.Policy.mapName, QSizePolicy.ControlType.mapName, QSizePolicy.ControlType.PushButton].join(' ')",
     "QSizePolicy::Policy JSEnums::ControlType 512"},
    {"size policy numbers", "var p = new QSizePolicy(5, 7); p.horizontalPolicy + ' ' + p.verticalPolicy",
     "Preferred Expanding"},
    {"size policy type number", "var p = new QSizePolicy(); p.controlType = 2; p.controlType", "ButtonBox"},
    {"size policy name kept apart",
     "var p = new QSizePolicy(5, 7); p.verticalPolicy = 'Minimum'; p.horizontalPolicy + ' ' + p.verticalPolicy",
     "Preferred Minimum"},
    {"size policy text", "new QSizePolicy().toString()", "QSizePolicy('Fixed','Fixed','DefaultType')"},
    {"palette enums",
     "[QPalette.ColorRole.Window, QPalette.ColorRole.mapName, QPalette.ColorGroup.Disabled, "
     "QPalette.ColorGroup.mapName, typeof QPalette.Window].join(' ')",
     "10 QPalette::ColorRole 1 QPalette::ColorGroup undefined"},
    {"palette default", "var p = new QPalette(); p.currentColorGroup + ' ' + p.toString()", "Active QPalette(0)"},
    {"palette of a number", "new QPalette(5)",
     "error TypeError: некоректный вызов, ожидаются аргументы: (QPalette), (QColor), (QColor, QColor)"},
    {"palette of a text", "new QPalette('red')",
     "error TypeError: некоректный вызов, ожидаются аргументы: (QPalette), (QColor), (QColor, QColor)"},
    {"palette of a colour and a number", "new QPalette(new QColor(1, 2, 3), 5)",
     "error TypeError: некоректный вызов, ожидаются аргументы: (QPalette), (QColor), (QColor, QColor)"},
    {"palette of a button colour", "new QPalette(new QColor('red')).button().getColor().name", "#ff0000"},
    {"palette of a button and a window colour",
     "var p = new QPalette(new QColor('red'), new QColor('blue')); "
     "p.button().getColor().name + ' ' + p.window().getColor().name",
     "#ff0000 #0000ff"},
    {"palette copy", "var p = new QPalette(); p.setColor('Window', new QColor('red')); "
                     "new QPalette(p).window().getColor().name",
     "#ff0000"},
    {"palette colour of every group",
     "var p = new QPalette(); p.setColor('Window', new QColor('red')) === p && ['Active', 'Disabled', 'Inactive']"
     ".map(function (g) { return p.getColor(g, 'Window').name; }).join(' ')",
     "#ff0000 #ff0000 #ff0000"},
    {"palette colour of one group",
     "var p = new QPalette(); p.setColor('Disabled', 'Text', new QColor('red')); "
     "[p.getColor('Active', 'Text').name == '#ff0000', p.getColor('Inactive', 'Text').name == '#ff0000', "
     "p.getColor('Disabled', 'Text').name].join(' ')",
     "false false #ff0000"},
    {"palette colour by numbers", "var p = new QPalette(); p.setColor(6, new QColor('red')); p.getColor(6).name",
     "#ff0000"},
    {"palette colour of a brush", "new QPalette().setColor('Text', new QBrush('red'))",
     "error TypeError: некоректный вызов, ожидаются аргументы: "
     "setColor(ColorGroup, ColorRole, QColor), setColor(ColorRole, QColor)"},
    {"palette colour of a brush in a group", "new QPalette().setColor(0, 6, new QBrush('red'))",
     "error TypeError: некоректный вызов, ожидаются аргументы: "
     "setColor(ColorGroup, ColorRole, QColor), setColor(ColorRole, QColor)"},
    {"palette set role above the last", "new QPalette().setColor(0, 21, new QColor('red'))",
     "error TypeError: некоректный вызов, ожидаются аргументы: "
     "setColor(ColorGroup, ColorRole, QColor), setColor(ColorRole, QColor)"},
    {"palette set unknown group", "new QPalette().setColor('Foo', 'Text', new QColor('red'))",
     "error TypeError: некоректный вызов, ожидаются аргументы: "
     "setColor(ColorGroup, ColorRole, QColor), setColor(ColorRole, QColor)"},
    {"palette group Qt does not know", "var p = new QPalette(); p.setColor(99, 'Text', new QColor('red')); "
                                       "[p.getColor('Active', 'Text').name, p.getColor(3, 'Text').name].join(' ')",
     "#ff0000 #ff0000"},
    {"palette brush", "var p = new QPalette(); p.setBrush('Text', new QBrush('red')) === p && "
                      "p.getBrush('Inactive', 'Text').getColor().name",
     "#ff0000"},
    {"palette brush of a colour", "new QPalette().setBrush(0, 6, new QColor('red'))",
     "error TypeError: некоректный вызов, ожидаются аргументы: "
     "setBrush(ColorGroup, ColorRole, QBrush), setBrush(ColorRole, QBrush)"},
    {"palette brush of one role", "new QPalette().getBrush('Window').style", "SolidPattern"},
    {"palette brush of an unknown group", "new QPalette().getBrush('Foo', 'Text')",
     "error TypeError: некоректный вызов, ожидаются аргументы: getBrush(ColorGroup, ColorRole), getBrush(ColorRole)"},
    {"palette colour of three arguments", "new QPalette().getColor(0, 10, 1)",
     "error TypeError: некоректный вызов, ожидаются аргументы: getColor(ColorGroup, ColorRole), getColor(ColorRole)"},
    {"palette colour of no argument", "new QPalette().getColor()",
     "error TypeError: некоректный вызов, ожидаются аргументы: getColor(ColorGroup, ColorRole), getColor(ColorRole)"},
    {"palette colour of an unknown role", "new QPalette().getColor('Foo')",
     "error TypeError: некоректный вызов, ожидаются аргументы: getColor(ColorGroup, ColorRole), getColor(ColorRole)"},
    {"palette role above the last", "new QPalette().getColor(0, 21)",
     "error TypeError: некоректный вызов, ожидаются аргументы: getColor(ColorGroup, ColorRole), getColor(ColorRole)"},
    {"palette last role", "new QPalette().getColor(0, 20).toString().indexOf('QColor(')", "0"},
    {"palette getters give new objects", "var p = new QPalette(); p.getBrush('Window').setColor(new QColor('red')); "
                                         "p.getColor('Window').name == '#ff0000'",
     "false"},
    {"palette current group by name",
     "var p = new QPalette(); p.setColor('Disabled', 'Text', new QColor('red')); p.currentColorGroup = 'Disabled'; "
     "[p.text().getColor().name, p.getColor('Text').name, p.getColor(4, 'Text').name, p.toString(), "
     "p.currentColorGroup].join(' ')",
     "#ff0000 #ff0000 #ff0000 QPalette(1) Disabled"},
    {"palette current group by number", "var p = new QPalette(); p.setCurrentColorGroup(2) === p && "
                                        "p.currentColorGroup",
     "Inactive"},
    {"palette current group Normal",
     "var p = new QPalette(); p.currentColorGroup = 'Disabled'; p.currentColorGroup = 'Normal'; p.currentColorGroup",
     "Active"},
    {"palette current group of a boolean", "var p = new QPalette(); p.setCurrentColorGroup(true) === p && "
                                           "p.currentColorGroup",
     "Active"},
    {"palette current group 3", "new QPalette().currentColorGroup = 3",
     "error TypeError: некоректный вызов, ожидаются аргументы: setCurrentColorGroup(ColorGroup)"},
    {"palette current group All", "new QPalette().setCurrentColorGroup('All')",
     "error TypeError: некоректный вызов, ожидаются аргументы: setCurrentColorGroup(ColorGroup)"},
    {"palette role methods read their roles",
     "var p = new QPalette(); for (var r = 0; r <= 20; ++r) p.setColor(r, new QColor(r, 0, 0)); "
     "['foreground', 'windowText', 'button', 'light', 'dark', 'mid', 'text', 'base', 'alternateBase', "
     "'toolTipBase', 'toolTipText', 'background', 'window', 'midlight', 'brightText', 'buttonText', 'shadow', "
     "'highlight', 'highlightedText', 'link', 'linkVisited'].map(function (n) { "
     "return Math.round(p[n]().getColor().red * 255); }).join(' ')",
     "0 0 1 2 4 5 6 9 16 18 19 10 10 3 7 8 11 12 13 14 15"},
    {"palette role method of the current group",
     "var p = new QPalette(); p.setColor('Inactive', 'Window', new QColor('red')); p.currentColorGroup = 2; "
     "p.window().getColor().name",
     "#ff0000"},
    {"pixmap ratio", "var p = new QPixmap(10, 10); p.devicePixelRatio = 2; p.devicePixelRatio", "2"},
    {"pixmap ratio setter returns receiver", "var p = new QPixmap(10, 10); p.setDevicePixelRatio(3) === p", "true"},
    {"pixmap mask of a number", "new QPixmap(10, 10).setMask(5)", "false"},
    {"pixmap mask of another size", "var p = new QPixmap(10, 10); p.setMask(new QBitmap(4, 4)) === p && p.width",
     "10"},
    {"pixmap mask from a bitmap", "var p = new QPixmap(10, 10); p.setMask(new QBitmap(10, 10)); p.getMask().width",
     "10"},
    {"pixmap mask from an image", "var p = new QPixmap(8, 6); var m = p.setMask(new QImage(8, 6)).getMask(); "
                                  "m.width + 'x' + m.height",
     "8x6"},
    {"pixmap setMask without argument reads", "new QPixmap(8, 6).setMask().toString()", "QBitmap(8, 6)"},
    {"image mask", "new QImage(5, 4).getMask().toString()", "QBitmap(5, 4)"},
    {"icon theme search paths",
     "new QIcon().setThemeSearchPaths('/tmp/icons'); new QIcon().getThemeSearchPaths().join(',')", "/tmp/icons"},
    {"icon theme search paths array",
     "new QIcon().setThemeSearchPaths(['/a', '/b']); new QIcon().getThemeSearchPaths().join(',')", "/a,/b"},
    {"icon theme name", "new QIcon().setThemeName('vorn'); new QIcon().getThemeName()", "vorn"},
    {"icon available sizes", "new QIcon(new QPixmap(16, 16)).availableSizes()[0].width", "16"},
    {"icon from a missing theme", "new QIcon().fromTheme('no-such-icon').isNull()", "true"},
    {"icon ratio leaves one pixmap",
     "var icon = new QIcon(new QPixmap(16, 16)); icon.devicePixelRatio = 2; icon.availableSizes().length + ' ' + "
     "icon.isNull()",
     "1 false"},
    {"pixmap save by suffix", "var p = new QPixmap(4, 3); p.save(scratch + '/colour.png') === p", "true"},
    {"pixmap save of a null", "new QPixmap().save(scratch + '/null.png')", "false"},
    {"pixmap save one-bit keeps the receiver",
     "var p = new QPixmap(4, 3); [p.save(scratch + '/mono.png', 2), p.toImage().toByteArray('BMP').length > "
     "new QImage(scratch + '/mono.png').toByteArray('BMP').length].join(' ')",
     "true true"},
    {"pixmap load of a missing file", "var p = new QPixmap(4, 3); [p.load(scratch + '/none.png'), p.width].join(' ')",
     "false 4"},
    {"pixmap load one-bit", "var p = new QPixmap(); p.load(scratch + '/mono.png', 2) === p && p.width", "4"},
    {"bitmap load one-bit", "var b = new QBitmap(); b.load(scratch + '/colour.png', 'PNG', 2) === b && b.height",
     "3"},
    {"pixmap scaled keeping the aspect", "new QPixmap(100, 50).scaled(10, 10, 1).toString()", "QPixmap(10, 5)"},
    {"pixmap scaled ignoring it", "new QPixmap(100, 50).scaled(10, 10).toString()", "QPixmap(10, 10)"},
    {"pixmap scaled to a size variant", "new QPixmap(100, 50).scaled(new QSize(20, 30).toVariant()).toString()",
     "QPixmap(20, 30)"},
    {"pixmap scaled without a size", "new QPixmap(100, 50).scaled(5)", "false"},
    {"icon load adds a picture",
     "var icon = new QIcon(new QPixmap(16, 16)); icon.load(new QPixmap(32, 32)) === icon && "
     "icon.availableSizes().length",
     "2"},
    {"icon load adds a file",
     "var icon = new QIcon(); icon.load(scratch + '/colour.png') === icon && icon.toString()", "QIcon(4, 3)"},
    {"icon load of nothing usable",
     "var icon = new QIcon(new QPixmap(8, 8)); icon.load(5, true) === icon && icon.width", "8"},
    {"icon pictures in order",
     "new QIcon(new QPixmap(16, 16), new QImage(8, 8), scratch + '/colour.png').availableSizes()"
     ".map(function (s) { return s.width; }).join(',')",
     "16,8,4"},
    {"icon array ends at a number",
     "new QIcon([new QPixmap(16, 16), 5, new QPixmap(8, 8)]).availableSizes().length", "1"},
    {"icon of a missing file", "new QIcon(scratch + '/none.png').isNull()", "true"},
    {"icon of another icon", "new QIcon(new QIcon(new QPixmap(6, 6))).toString()", "QIcon(6, 6)"},
    {"icon save gives an image", "new QIcon(new QPixmap(4, 3)).save(scratch + '/icon.png').toString()",
     "QImage(4, 3)"},
    {"icon save in a format", "new QIcon(new QPixmap(5, 2)).save(scratch + '/icon.bin', 'BMP'); "
                              "new QImage(scratch + '/icon.bin', 'BMP').toString()",
     "QImage(5, 2)"},
    {"icon save of a null", "new QIcon().save(scratch + '/null-icon.png')", "false"},
    {"picture remove", "new QPixmap(2, 2).save(scratch + '/gone.png'); "
                       "[new QIcon().remove(scratch + '/gone.png'), new QImage(scratch + '/gone.png').isNull(), "
                       "new QBitmap().remove(scratch + '/gone.png')].join(' ')",
     "true true false"},
    {"icon scaled is an icon", "new QIcon(new QPixmap(16, 16)).scaled(new QSize(8, 8)).toString()", "QIcon(8, 8)"},
    {"icon name", "typeof new QIcon(new QPixmap(16, 16)).name", "string"},
    {"polygon text", "new QPolygon(3).toString()", "QPolygon(3)"},
    {"polygon count points", "var p = new QPolygon(3); p.at(2).x + ',' + p.at(2).y", "2,2"},
    {"polygon count wraps", "new QPolygon(256).count + ' ' + new QPolygon(300).count", "0 44"},
    {"polygon of a point", "new QPolygon(new QPoint(1, 2), 5).count", "1"},
    {"polygon past the end", "new QPolygon(3).at(5)", "false"},
    {"polygon first of none", "new QPolygon().first()", "false"},
    {"polygon last of none", "new QPolygon().last()", "false"},
    {"cursor of nothing", "new QCursor().shape", "0"},
    {"cursor of one number", "new QCursor(5).shape", "0"},
    {"cursor of a text", "new QCursor('WaitCursor').shape", "0"},
    {"cursor of a size", "new QCursor(new QSize(4, 4)).shape", "0"},
    {"cursor of a null pixmap", "new QCursor(new QPixmap()).shape", "0"},
    {"cursor of a pixmap",
     "var c = new QCursor(new QPixmap(16, 16)); [c.shape, c.pixmap().toString(), c.hotSpot().x, c.hotSpot().y]"
     ".join(' ')",
     "24 QPixmap(16, 16) 8 8"},
    {"cursor of a pixmap and two numbers",
     "var c = new QCursor(new QPixmap(16, 16), 10, 20); [c.shape, c.pixmap().toString(), c.hotSpot().x, "
     "c.hotSpot().y].join(' ')",
     "24 QPixmap(16, 16) 8 8"},
    {"cursor of an image", "new QCursor(new QImage(8, 6)).pixmap().toString()", "QPixmap(8, 6)"},
    {"cursor of an icon", "new QCursor(new QIcon(new QPixmap(12, 12))).pixmap().toString()", "QPixmap(12, 12)"},
    {"cursor of a bitmap", "new QCursor(new QBitmap(8, 8)).shape", "24"},
    {"cursor of a cursor", "var c = new QCursor(); c.shape = 3; new QCursor(c).shape", "3"},
    {"cursor without a called new", "QCursor().shape", "0"},
    {"cursor pixmap of a shape", "new QCursor().pixmap().isNull()", "true"},
    {"screens", "[QCursor.numScreens(), QCursor.screenCount(), QCursor.primaryScreen()].join(' ')", "1 1 0"},
    {"screen of a text", "QCursor.screenNumber('x')", "-1"},
    {"screen of a number", "QCursor.screenNumber(5)", "-1"},
    {"screen of nothing", "QCursor.screenNumber()", "-1"},
    {"screen of a point", "QCursor.screenNumber(new QPoint(10, 10))", "0"},
    {"screen of a point off the desktop", "QCursor.screenNumber(new QPoint(-5000, -5000))", "-1"},
    {"screen of a widget", "QCursor.screenNumber(new QVORNWidget())", "0"},
    {"geometry of a widget", "QCursor.availableGeometry(new QVORNWidget()).toString()", "QRect(0,0, 800x600)"},
    {"geometry of a point", "QCursor.availableGeometry(new QPoint(10, 10)).toString()", "QRect(0,0, 800x600)"},
    {"geometry of the screen past the last", "QCursor.availableGeometry(QCursor.numScreens()).toString()",
     "QRect(0,0, 800x600)"},
    {"geometry of a negative screen", "QCursor.availableGeometry(-1).toString()", "QRect(0,0, 800x600)"},
    // Values nested deeper than the host's stack would take are refused or
    // looked at only for their type.
    {"font of a deep value", "new QFont(deep(100000)).family == new QFont().family", "true"},
    {"pixmap scaled to a deep value", "new QPixmap(4, 4).scaled(deep(100000))", "false"},
    {"image scaled to a deep value", "new QImage(4, 4).scaled(deep(100000))", "false"},
    {"image of deep bytes", "new QImage(4, 4).loadFromData(deep(100000))",
     "error RangeError: значение вложено глубже 256 уровней"},
    {"image of a deep value", "new QImage(deep(100000)).isNull()", "true"},
};

// What a cursor's constructor does to the mouse pointer, as the X server
// tells it: each row starts with the pointer at kPointerStart.
struct PointerRow
{
    // Used as the data tag of the test.
    const char* name;
    // Evaluated by the post pointer when the test asks for it, not at start. That post installs
    // QCursor and QPixmap, so an expression that needs another class also needs an install added
    // in initTestCase.
    const char* expression;
    // The text of the HTTP answer, which shows what the constructor returned apart from what it
    // did to the pointer.
    const char* expected;
    // Where the pointer must be afterwards, in screen coordinates. A row whose expression must
    // leave the pointer alone repeats kPointerStart here.
    QPoint pointer;
};

// Differs from every target in the table below, so a pointer that moved and one that stayed cannot
// be mistaken for each other. It also lies inside the 800 by 600 screen that the geometry rows
// expect, so the pointer can really be put there. A new row must not choose this point as the
// target of a move.
const QPoint kPointerStart(321, 123);

// Two numbers move the pointer whatever stands before them: a pixmap, a cursor or a text. They are
// not a hot spot: with a 16 by 16 pixmap followed by 10 and 20, the hot spot stays at 8 while the
// pointer goes to (10, 20). A single number moves nothing. The rows do not depend on each other's
// order, since the test puts the pointer back to the start before each of them.
const PointerRow kPointerRows[] = {
    {"two numbers", "new QCursor(100, 200).shape", "0", {100, 200}},
    {"a pixmap and two numbers", "var c = new QCursor(new QPixmap(16, 16), 10, 20); [c.shape, c.hotSpot().x].join(' ')",
     "24 8", {10, 20}},
    {"a cursor and two numbers", "new QCursor(new QCursor(), 50, 60).shape", "0", {50, 60}},
    {"a text and two numbers", "new QCursor('x', 30, 40).shape", "0", {30, 40}},
    {"no argument", "new QCursor().shape", "0", kPointerStart},
    {"one number", "new QCursor(5).shape", "0", kPointerStart},
    {"a pixmap and one number", "new QCursor(new QPixmap(16, 16), 10).shape", "24", kPointerStart},
    {"the position's setter", "QCursor.setPos(70, 80) === QCursor", "true", {70, 80}},
};

// The pointer post answers what the expression in its query gave.
const char kPointerAnswer[] = "function ans(http) {\n"
                              "    var result;\n"
                              "    try { result = String(eval(http.argByKey('e'))); } catch (e) { result = 'error ' + e; }\n"
                              "    http.respPlainText(result);\n"
                              "}\n";

// Asks the X server through xdotool instead of asking the program, so the check does not rest on
// the program's own idea of the pointer's place.
QPoint pointerOf(XvfbDisplay& display)
{
    // With --shell xdotool prints one NAME=value pair per line, such as X=321 and Y=123, which the
    // pattern below can pick apart by name.
    const QString shell = display.xdotool({QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    // Captures shell by reference, which is fine because the lambda does not leave this function.
    const auto number = [&shell](const char* name) {
        // The optional minus sign lets a negative coordinate through. When the name is not found,
        // captured(1) is empty and toInt gives 0, so output without coordinates reads as (0, 0).
        // No pointer row expects that point, so such a read cannot pass for a right answer.
        return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name))).match(shell).captured(1).toInt();
    };
    return QPoint(number("X"), number("Y"));
}

// The pointer once it is where it is expected, waited for; where it is
// when it does not come there.
QPoint pointerAt(XvfbDisplay& display, const QPoint& expected)
{
    // An upper limit, not a fixed delay: the function returns on the first read that matches, so
    // only a pointer that never arrives costs the full five seconds.
    constexpr int kMoveWaitMs = 5000;
    QDeadlineTimer deadline(kMoveWaitMs);
    // Read once before the loop, so a pointer already in place is reported without a pause.
    QPoint now = pointerOf(display);
    // The position is tested before the deadline, so a last read that matches counts even if the
    // time has just run out.
    while (now != expected && !deadline.hasExpired()) {
        // A short pause between reads, as every read calls xdotool again. At 20 ms a pause, there
        // can be no more than about 250 reads within the limit.
        QThread::msleep(20);
        now = pointerOf(display);
    }
    // After a timeout this is the last position read, not an error value. The caller's QCOMPARE
    // then prints where the pointer really was next to where it should have been.
    return now;
}

// scratch: a folder the rows may write pictures into.
QString scriptOf(const QString& scratch)
{
    // Collected in table order, because forms() looks an answer up by the same index the row has
    // in kRows.
    QStringList expressions;
    for (const Row& row : kRows)
        expressions << QString::fromUtf8(row.expression);
    // The prelude has to come before the rows, which use the installed classes, scratch and deep.
    // The arg call applies to this literal alone, as the rows' script is appended afterwards, so a
    // percent sign in an expression is not taken for a placeholder. The folder's path lands
    // between single quotes and must therefore contain neither a quote nor a backslash. deep(2)
    // gives [[1]]; it nests in a loop, so building 100000 levels takes no recursion in the script
    // itself.
    return QStringLiteral("['QColor', 'QBrush', 'QPalette', 'QSizePolicy', 'QPolygon', 'QPixmap', 'QBitmap', 'QImage', "
                          "'QIcon', 'QSize', 'QCursor', 'QPoint', 'QFont', 'QVORNWidget'].forEach(function (n) { post.install(n); "
                          "});\n"
                          "var scratch = '%1';\n"
                          "function deep(n) { var v = 1; for (var i = 0; i < n; ++i) v = [v]; return v; }\n")
               .arg(scratch)
        + ScriptRows::script(expressions);
}

} // namespace

// Qt Test pairs each test with the slot of the same name plus _data, so forms and
// cursorMovesThePointer must be renamed together with their data slots.
class TstGuiValueTypes : public QObject
{
    Q_OBJECT
private slots:
    // Run once by Qt Test before the other slots. If a check in it fails, the tests are not run,
    // so they may rely on m_tree being set and the program being up.
    void initTestCase();
    void forms_data();
    void forms();
    void cursorMovesThePointer_data();
    void cursorMovesThePointer();

private:
    // One program serves both tests. forms() reads its collected output, while
    // cursorMovesThePointer() goes on talking to it over HTTP and through its display, so it must
    // stay running until the last test is done.
    std::unique_ptr<GuiTree> m_tree;
};

void TstGuiValueTypes::initTestCase()
{
    // Created here and not in a constructor, so that a tree that is not ready fails through
    // QVERIFY with a proper report.
    m_tree = std::make_unique<GuiTree>();
    QVERIFY(m_tree->isReady());
    // The empty file puts the folder pictures in the tree before the start, as the rows save
    // images into it. The name must match the one handed to scriptOf below.
    QVERIFY(m_tree->writeFile(QStringLiteral("pictures/.keep"), QByteArray()));
    m_tree->addPost(QStringLiteral("main"), scriptOf(m_tree->install().path(QStringLiteral("pictures"))));
    // The third argument holds the function that answers this post's requests. The classes are
    // installed in the post's own script, ahead of any request, and they are the two that the
    // pointer rows construct.
    m_tree->addPost(QStringLiteral("pointer"), QStringLiteral("post.install('QCursor'); post.install('QPixmap');\n"),
                    QLatin1String(kPointerAnswer));
    // Both posts and the folder have to be in place by now, since the script of main evaluates its
    // rows as soon as it runs.
    QVERIFY(m_tree->start());
    // Waits for the whole first table, which both tests need. forms() looks for its answers in the
    // output, and the table also contains a cursor built from a pixmap and the numbers 10 and 20,
    // which moves the pointer. Without the wait, that move could fall into the middle of a pointer
    // test.
    QVERIFY(m_tree->waitFor(ScriptRows::doneLine()));
}

// Gives each test the index for finding its answer and the text to compare it with; the expression
// is left out because it has already been evaluated by then.
void TstGuiValueTypes::forms_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    // The count is taken from the array, so a new row is picked up without a further change. The
    // cast keeps the comparison between two signed numbers.
    for (int i = 0; i < int(sizeof(kRows) / sizeof(kRows[0])); ++i)
        QTest::newRow(kRows[i].name) << i << QString::fromUtf8(kRows[i].expected);
}

void TstGuiValueTypes::forms()
{
    // QFETCH finds a column by the variable's name, so the names and types here must match the
    // addColumn calls.
    QFETCH(int, index);
    QFETCH(QString, expected);
    // Nothing is evaluated here: the answer was printed during initTestCase. A mismatch in one row
    // therefore does not disturb the others.
    QCOMPARE(ScriptRows::result(m_tree->output(), index), expected);
}

// Hands over the expression itself and not an index, because this test sends it to the program
// while it runs.
void TstGuiValueTypes::cursorMovesThePointer_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");
    // QPoint is a type Qt's meta-type system knows, so it can be a column without being declared
    // first.
    QTest::addColumn<QPoint>("pointer");
    for (const PointerRow& row : kPointerRows)
        QTest::newRow(row.name) << QString::fromUtf8(row.expression) << QString::fromUtf8(row.expected) << row.pointer;
}

// Puts the pointer at the start, has the program evaluate the expression, then checks the answer
// and the pointer's new place separately. A constructor that gives the right shape but moves the
// pointer wrongly still fails.
void TstGuiValueTypes::cursorMovesThePointer()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    QFETCH(QPoint, pointer);
    // The display the program draws on. Moving and reading the pointer must both happen there, as
    // that is the pointer the expression acts on.
    XvfbDisplay& display = m_tree->display();
    // The previous row may have left the pointer anywhere, so it is put back before each
    // expression.
    display.xdotool({QStringLiteral("mousemove"), QString::number(kPointerStart.x()), QString::number(kPointerStart.y())});
    // Waits until the start position can be read back before the request is sent. Otherwise this
    // move could still be under way when the expression runs, and the final check would not show
    // which of the two placed the pointer.
    QCOMPARE(pointerAt(display, kPointerStart), kPointerStart);
    // The expressions contain spaces, commas, semicolons and equals signs, which would break up
    // the request line or the query. Percent encoding turns "new QCursor(5).shape" into
    // "new%20QCursor%285%29.shape". The result is plain ASCII, so fromLatin1 loses nothing.
    const QString target = QStringLiteral("/pointer/?e=") + QString::fromLatin1(QUrl::toPercentEncoding(expression));
    // The post answers after its eval, so once the body is here the expression has run and the
    // pointer may be looked at. An exception comes back as text starting with "error " and shows
    // up in this comparison.
    QCOMPARE(QString::fromUtf8(GuiTree::bodyOf(m_tree->get(target))), expected);
    // For a row that moves the pointer this allows time for the move to show. A row that expects
    // no move compares against kPointerStart again.
    QCOMPARE(pointerAt(display, pointer), pointer);
}

// The test process opens no windows of its own and needs just a core application. QColor, QPixmap
// and the like occur here only inside script texts that the other program evaluates.
QTEST_GUILESS_MAIN(TstGuiValueTypes)
#include "tst_guivaluetypes.moc"
