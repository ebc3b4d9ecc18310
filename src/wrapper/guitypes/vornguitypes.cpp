/*
 * Lists the GUI types as pairs of a script name and the function that registers its wrapper.
 * Nothing is registered here: the caller picks entries and runs their installers with an engine.
 */
#include "vornguitypes.h"

#include "qbitmapwrapper.h"
#include "qbrushwrapper.h"
#include "qcolorwrapper.h"
#include "qcursorwrapper.h"
#include "qfontwrapper.h"
#include "qiconwrapper.h"
#include "qimagewrapper.h"
#include "qpalettewrapper.h"
#include "qpixmapwrapper.h"
#include "qpolygonwrapper.h"
#include "qregionwrapper.h"
#include "qsizepolicywrapper.h"

QVector<VornGuiTypes::Named> VornGuiTypes::all()
{
    return {
        {"QBrush", QBrushWrapper::registerWrapper},         {"QColor", QColorWrapper::registerWrapper},
        {"QCursor", QCursorWrapper::registerWrapper},       {"QFont", QFontWrapper::registerWrapper},
        {"QPalette", QPaletteWrapper::registerWrapper},     {"QPolygon", QPolygonWrapper::registerWrapper},
        {"QRegion", QRegionWrapper::registerWrapper},       {"QSizePolicy", QSizePolicyWrapper::registerWrapper},
        {"QBitmap", QBitmapWrapper::registerWrapper},       {"QIcon", QIconWrapper::registerWrapper},
        {"QImage", QImageWrapper::registerWrapper},         {"QPixmap", QPixmapWrapper::registerWrapper},
    };
}

// Leaves out QBrush, QColor, QPalette, QRegion and QSizePolicy. The list is written out apart from
// all(), so a new type that should be installable by name needs an entry in both.
QVector<VornGuiTypes::Named> VornGuiTypes::byInstallGui()
{
    return {
        {"QBitmap", QBitmapWrapper::registerWrapper}, {"QCursor", QCursorWrapper::registerWrapper},
        {"QFont", QFontWrapper::registerWrapper},     {"QIcon", QIconWrapper::registerWrapper},
        {"QImage", QImageWrapper::registerWrapper},   {"QPixmap", QPixmapWrapper::registerWrapper},
        {"QPolygon", QPolygonWrapper::registerWrapper},
    };
}
