#ifndef EXIFPARSER_H
#define EXIFPARSER_H

#include <QByteArray>

#include "exifinfo.h"

// Reads the EXIF block of a JPEG file's bytes into a record. No file, no
// script engine: the fuzz target and the table tests call it directly.
class ExifParser
{
public:
    enum Result {
        Parsed = 0,
        NotJpeg = 1982,
        NoExifSegment = 1983,
        UnknownByteOrder = 1984,
        CorruptExif = 1985,
    };

    static Result parse(const QByteArray& jpeg, ExifInfo* info);
    // The TIFF block of an APP1 segment, from its byte order mark on.
    static Result parseTiff(const QByteArray& tiff, ExifInfo* info);

private:
    static Result readTiff(const QByteArray& tiff, ExifInfo* info);
};

#endif
