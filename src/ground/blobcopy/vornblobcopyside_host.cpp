#include "vornblobcopyside.h"

#include <QMetaObject>
#include <QObject>

#include "vornlog.h"

void VornBlobCopySide::refuse(const char* file, int line, const char* function, const QString& text)
{
    logMsg(nullptr, file, line, function, text, LogError, true);
}

// The host's ByteArray class lives above this library, so it is known by its
// class name.
bool VornBlobCopySide::handToHostBytes(QObject* object, QByteArray* bytes, qint64* taken)
{
    int count = -1;
    if (!object || qstrcmp(object->metaObject()->className(), "VornByteArrayClass") != 0
        || !QMetaObject::invokeMethod(object, "data", Qt::DirectConnection, Q_RETURN_ARG(int, count),
                                      Q_ARG(QByteArray*, bytes)))
        return false;
    *taken = count;
    return true;
}
