#ifndef VORNHELDPICTURE_H
#define VORNHELDPICTURE_H

#include <QVariant>

#include "vornpicturetraits.h"

// The one pixmap a picture value held by a script object stands for, where
// a cursor or an icon takes any of the four picture types.
class VornHeldPicture
{
public:
    VornHeldPicture() = delete;

    // An icon gives its representative pixmap; a value of another type, or
    // no value, gives a null pixmap.
    static QPixmap pixmap(const QVariant& held)
    {
        switch (held.userType()) {
        case QMetaType::QPixmap:
            return held.value<QPixmap>();
        case QMetaType::QBitmap:
            return held.value<QBitmap>();
        case QMetaType::QIcon:
            return VornPictureTraits<QIcon>::pixmap(held.value<QIcon>());
        case QMetaType::QImage:
            return QPixmap::fromImage(held.value<QImage>(), Qt::AutoColor);
        default:
            return QPixmap();
        }
    }
};

#endif
