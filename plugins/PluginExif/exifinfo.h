#ifndef EXIFINFO_H
#define EXIFINFO_H

#include <QByteArray>
#include <QtGlobal>

// The EXIF values a JPEG file carries that scripts get, as the file has
// them: texts as raw bytes, numbers converted. A tag that is absent or of
// another value type keeps the value given here.
struct ExifInfo
{
    QByteArray imageDescription;
    QByteArray make;
    QByteArray model;
    quint16 orientation = 0;
    quint16 bitsPerSample = 0;
    double xResolution = 0;
    double yResolution = 0;
    quint16 resolutionUnit = 0;
    QByteArray software;
    QByteArray dateTime;
    QByteArray artist;
    QByteArray copyright;

    double exposureTime = 0;
    double fNumber = 0;
    quint16 exposureProgram = 0;
    quint16 isoSpeedRatings = 0;
    QByteArray dateTimeOriginal;
    QByteArray dateTimeDigitized;
    double exposureBiasValue = 0;
    double subjectDistance = 0;
    quint16 meteringMode = 0;
    quint16 flash = 0;
    double focalLength = 0;
    QByteArray subSecTimeOriginal;
    quint32 pixelXDimension = 0;
    quint32 pixelYDimension = 0;
    double focalPlaneXResolution = 0;
    double focalPlaneYResolution = 0;
    quint16 focalLengthIn35mm = 0;
    double focalLengthMin = 0;
    double focalLengthMax = 0;
    double fStopMin = 0;
    double fStopMax = 0;
    QByteArray lensMake;
    QByteArray lensModel;

    struct Coordinate
    {
        double degrees = 0;
        double minutes = 0;
        double seconds = 0;
        char direction = '?';
        // Signed decimal degrees: negative for 'S' and 'W'.
        double decimal = 0;
    };
    Coordinate latitude;
    Coordinate longitude;
    double altitude = 0;
    double dop = 0;
};

#endif
