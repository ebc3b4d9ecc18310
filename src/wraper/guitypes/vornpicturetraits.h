/*
 * Gives generic picture code one set of static functions for QImage, QPixmap, QBitmap and QIcon. A
 * conversion from one type to another chains the source's image() with the target's fromImage(),
 * so QImage is the common form. The primary template has no definition, so using an unsupported
 * type fails to compile.
 */
#ifndef VORNPICTURETRAITS_H
#define VORNPICTURETRAITS_H

#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QPixmap>

// How each picture type of scripts turns into the others: every conversion
// goes through the type's own picture (an icon's is its pixmap at a
// requested 2048 x 2048).
template <typename T>
struct VornPictureTraits;

template <>
struct VornPictureTraits<QImage>
{
    static QImage image(const QImage& v) { return v; }
    static QImage fromImage(const QImage& image) { return image; }
    static QSize size(const QImage& v) { return v.size(); }
    static qint64 cacheKey(const QImage& v) { return v.cacheKey(); }
};

template <>
struct VornPictureTraits<QPixmap>
{
    static QImage image(const QPixmap& v) { return v.toImage(); }
    static QPixmap fromImage(const QImage& image) { return QPixmap::fromImage(image); }
    static QSize size(const QPixmap& v) { return v.size(); }
    static qint64 cacheKey(const QPixmap& v) { return v.cacheKey(); }
};

// QBitmap has a depth of one bit, so a coloured picture that passes through fromImage loses its
// colours.
template <>
struct VornPictureTraits<QBitmap>
{
    static QImage image(const QBitmap& v) { return v.toImage(); }
    static QBitmap fromImage(const QImage& image) { return QBitmap::fromImage(image); }
    static QSize size(const QBitmap& v) { return v.size(); }
    static qint64 cacheKey(const QBitmap& v) { return v.cacheKey(); }
};

template <>
struct VornPictureTraits<QIcon>
{
    // actualSize may return less than the size asked for but not more, so a large request finds
    // the biggest picture available. An icon holding one 32 x 32 pixmap gives 32 x 32.
    static QSize size(const QIcon& v) { return v.actualSize(QSize(2048, 2048)); }
    static QImage image(const QIcon& v) { return v.pixmap(size(v)).toImage(); }
    // The new icon holds this one pixmap only; other sizes or states of a source icon do not
    // survive the trip.
    static QIcon fromImage(const QImage& image) { return QIcon(QPixmap::fromImage(image)); }
    static qint64 cacheKey(const QIcon& v) { return v.cacheKey(); }
};

#endif
