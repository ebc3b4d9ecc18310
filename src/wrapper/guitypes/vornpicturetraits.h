/*
 * Gives template code one static interface over QImage, QPixmap, QBitmap and QIcon, chosen at
 * compile time by the picture type. The primary template is declared without a body, so using it
 * with another type does not compile. To turn one type into another, a caller takes the source's
 * image() or pixmap() and passes it to the target's fromImage() or fromPixmap(). No state is kept,
 * and setRatio() is the one call that changes its argument.
 */
#ifndef VORNPICTURETRAITS_H
#define VORNPICTURETRAITS_H

#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QPixmap>

// How each picture type of scripts turns into the others: every conversion
// goes through the type's own picture (an icon's is its pixmap at a
// requested 2048 x 2048). Masks go through a pixmap, and the device pixel
// ratio is the type's own (an icon's that of its pixmap).
template <typename T>
struct VornPictureTraits;

template <>
struct VornPictureTraits<QImage>
{
    static QImage image(const QImage& v) { return v; }
    // The flags have no effect here, as no colour conversion takes place; the parameter only keeps
    // the call the same for the four types.
    static QImage fromImage(const QImage& image, Qt::ImageConversionFlags = Qt::AutoColor) { return image; }
    static QSize size(const QImage& v) { return v.size(); }
    static qint64 cacheKey(const QImage& v) { return v.cacheKey(); }
    static QPixmap pixmap(const QImage& v) { return QPixmap::fromImage(v, Qt::AutoColor); }
    static QImage fromPixmap(const QPixmap& pixmap) { return pixmap.toImage(); }
    static qreal ratio(const QImage& v) { return v.devicePixelRatio(); }
    static void setRatio(QImage& v, qreal ratio) { v.setDevicePixelRatio(ratio); }
};

template <>
struct VornPictureTraits<QPixmap>
{
    static QImage image(const QPixmap& v) { return v.toImage(); }
    static QPixmap fromImage(const QImage& image, Qt::ImageConversionFlags flags = Qt::AutoColor)
    {
        return QPixmap::fromImage(image, flags);
    }
    static QSize size(const QPixmap& v) { return v.size(); }
    static qint64 cacheKey(const QPixmap& v) { return v.cacheKey(); }
    static QPixmap pixmap(const QPixmap& v) { return v; }
    static QPixmap fromPixmap(const QPixmap& pixmap) { return pixmap; }
    static qreal ratio(const QPixmap& v) { return v.devicePixelRatio(); }
    static void setRatio(QPixmap& v, qreal ratio) { v.setDevicePixelRatio(ratio); }
};

template <>
struct VornPictureTraits<QBitmap>
{
    static QImage image(const QBitmap& v) { return v.toImage(); }
    static QBitmap fromImage(const QImage& image, Qt::ImageConversionFlags flags = Qt::AutoColor)
    {
        // A bitmap has one bit per pixel, so the flags decide how colours are dithered down to it.
        return QBitmap::fromImage(image, flags);
    }
    static QSize size(const QBitmap& v) { return v.size(); }
    static qint64 cacheKey(const QBitmap& v) { return v.cacheKey(); }
    static QPixmap pixmap(const QBitmap& v) { return v; }
    static QBitmap fromPixmap(const QPixmap& pixmap) { return QBitmap(pixmap); }
    static qreal ratio(const QBitmap& v) { return v.devicePixelRatio(); }
    static void setRatio(QBitmap& v, qreal ratio) { v.setDevicePixelRatio(ratio); }
};

template <>
struct VornPictureTraits<QIcon>
{
    // An icon has no single size. actualSize() may answer less than the request but not more, so
    // an icon holding just a 64 x 64 pixmap is not blown up to 2048.
    static QSize size(const QIcon& v) { return v.actualSize(QSize(2048, 2048)); }
    static QImage image(const QIcon& v) { return v.pixmap(size(v)).toImage(); }
    static QIcon fromImage(const QImage& image, Qt::ImageConversionFlags flags = Qt::AutoColor)
    {
        return QIcon(QPixmap::fromImage(image, flags));
    }
    static qint64 cacheKey(const QIcon& v) { return v.cacheKey(); }
    static QPixmap pixmap(const QIcon& v) { return v.pixmap(size(v)); }
    // An icon made of that one pixmap.
    static QIcon fromPixmap(const QPixmap& pixmap) { return QIcon(pixmap); }
    static qreal ratio(const QIcon& v) { return pixmap(v).devicePixelRatio(); }
    static void setRatio(QIcon& v, qreal ratio)
    {
        // QIcon has no ratio setter, so the icon is rebuilt from its one rendered pixmap; other
        // sizes, modes and states it held are not carried over.
        QPixmap p = pixmap(v);
        p.setDevicePixelRatio(ratio);
        v = QIcon(p);
    }
};

#endif
