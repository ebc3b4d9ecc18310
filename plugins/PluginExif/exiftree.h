#ifndef EXIFTREE_H
#define EXIFTREE_H

#include <QScriptValue>

#include "exifinfo.h"

class QScriptEngine;

// The script objects of one parsed record: camera, lens, image, date and,
// when both GPS directions are known, gps; enumerated values as texts.
class ExifTree
{
public:
    ExifTree() = delete;

    static QScriptValue build(QScriptEngine* engine, const ExifInfo& info);
    // An EXIF date-time text as a script Date (invalid when malformed).
    static QScriptValue getDateFromExif(QScriptEngine* engine, const char* text);

    static QString exposureProgramText(int value);
    static QString meteringModeText(int value);
    static QString orientationText(int value);
    static QString flashReturnText(int bits);
    static QString flashModeText(int bits);

private:
    static QScriptValue camera(QScriptEngine* engine, const ExifInfo& info);
    static QScriptValue lens(QScriptEngine* engine, const ExifInfo& info);
    static QScriptValue image(QScriptEngine* engine, const ExifInfo& info);
    static QScriptValue dates(QScriptEngine* engine, const ExifInfo& info);
    static QScriptValue gps(QScriptEngine* engine, const ExifInfo& info);
    static QScriptValue coordinate(QScriptEngine* engine, const ExifInfo::Coordinate& c, const char* description);
    static QString posFull(const ExifInfo::Coordinate& c);
};

#endif
