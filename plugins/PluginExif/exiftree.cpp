/*
 * Turns a parsed EXIF record into nested script objects. build() makes the root and hangs the
 * group objects on it, and each group function fills a new object from the same read-only record.
 * The helpers in the unnamed namespace turn codes, bytes and numbers into text, and put() attaches
 * the results. Nothing is kept between calls: engine and record come in as arguments, and the
 * tables are constant.
 */
#include "exiftree.h"

#include <QDateTime>
#include <QScriptEngine>

#include <cmath>

#include "funcwrapper.h"
#include "plugin_exif.h"

namespace {

// A value's text from its table, "unknown (n)" outside it.
struct Named
{
    int value;
    const char* text;
};

// Searches by value, not by index, so a table may have gaps and need not start at 0. A code
// without an entry still gives text: 5 in kOrientations becomes "unknown (5)".
QString lookUp(const Named* table, size_t count, int value)
{
    for (size_t i = 0; i < count; ++i) {
        if (table[i].value == value)
            return QLatin1String(table[i].text);
    }
    return QStringLiteral("unknown (%1)").arg(value);
}

// Takes the entry count from the array type, so adding a row to a table needs no other change. It
// works on real arrays only; a pointer needs the overload above.
template <size_t N>
QString lookUp(const Named (&table)[N], int value)
{
    return lookUp(table, N, value);
}

const Named kExposurePrograms[] = {
    {0, "Not defined"}, {1, "Manual"}, {2, "Normal program"}, {3, "Aperture priority"}, {4, "Shutter priority"},
    {5, "Creative program"}, {6, "Action program"}, {7, "Portrait mode"}, {8, "Landscape mode"},
};
const Named kMeteringModes[] = {
    {1, "average"}, {2, "center weighted average"}, {3, "spot"}, {4, "multi-spot"}, {5, "multi-segment"},
};
// Codes 2, 4, 5 and 7 have no row and therefore come out as "unknown (n)".
const Named kOrientations[] = {
    {0, "none"}, {1, "upper left of image"}, {3, "lower right of image"}, {6, "upper right of image"},
    {8, "lower left of image"}, {9, "Not defined"},
};
// camera() masks its argument to two bits, and the rows cover 0 to 3, so its lookups here and in
// kFlashModes find an entry each time.
const Named kFlashReturns[] = {
    {0, "No strobe return detection function"}, {1, "Reserved"}, {2, "Strobe return light not detected"},
    {3, "Strobe return light detected"},
};
const Named kFlashModes[] = {
    {0, "Unknown"}, {1, "Compulsory flash firing"}, {2, "Compulsory flash suppression"}, {3, "Automatic mode"},
};

// The bytes up to the first zero byte, one character per byte.
QString latin1(const QByteArray& bytes)
{
    // indexOf() gives -1 when there is no zero byte; the whole array is then the text.
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

// Six significant digits, not six decimals: 37.626667 becomes "37.6267". Very small values switch
// to exponent form, 0.00001 giving "1e-05".
QString general(double value)
{
    return QString::number(value, 'g', 6);
}

// One fixed decimal, so 2.8 gives "f/2.8" and 4 gives "f/4.0".
QString fStop(double value)
{
    return QStringLiteral("f/%1").arg(QString::number(value, 'f', 1));
}

// Gives each property the same flags, FuncWrapper::s_const. Code that sets a property directly, as
// gps() does, has to pass them itself to match.
void put(QScriptValue& object, const char* name, const QScriptValue& value)
{
    object.setProperty(QLatin1String(name), value, FuncWrapper::s_const);
}

} // namespace

QString ExifTree::exposureProgramText(int value) { return lookUp(kExposurePrograms, value); }
QString ExifTree::meteringModeText(int value) { return lookUp(kMeteringModes, value); }
QString ExifTree::orientationText(int value) { return lookUp(kOrientations, value); }
QString ExifTree::flashReturnText(int bits) { return lookUp(kFlashReturns, bits); }
QString ExifTree::flashModeText(int bits) { return lookUp(kFlashModes, bits); }

// Expects text such as "2020:05:17 10:30:00", with colons in the date too. Text that does not fit,
// the empty one included, gives a Date holding NaN instead of an exception, so one bad date does
// not spoil the rest of the tree.
QScriptValue ExifTree::getDateFromExif(QScriptEngine* engine, const char* text)
{
    QDateTime local = QDateTime::fromString(QString::fromUtf8(text), QStringLiteral("yyyy:MM:d hh:mm:ss"));
    if (!local.isValid())
        return engine->newDate(qQNaN());
    // The text carries no time zone, so it is read as local time of the machine running the
    // script. With a zone of UTC+3, 10:30 becomes the instant 07:30 UTC; the same file read in
    // another zone gives another instant.
    local.setTimeSpec(Qt::LocalTime);
    return engine->newDate(local.toUTC());
}

QScriptValue ExifTree::build(QScriptEngine* engine, const ExifInfo& info)
{
    QScriptValue root = engine->newObject();
    put(root, "camera", camera(engine, info));
    put(root, "lens", lens(engine, info));
    put(root, "image", image(engine, info));
    put(root, "date", dates(engine, info));
    // '?' marks a direction that was not read. One unknown direction is enough to leave the whole
    // gps property out, so scripts must test for it before reading its members.
    if (info.latitude.direction != '?' && info.longitude.direction != '?')
        put(root, "gps", gps(engine, info));
    return root;
}

QScriptValue ExifTree::camera(QScriptEngine* engine, const ExifInfo& info)
{
    QScriptValue camera = engine->newObject();
    put(camera, "make", latin1(info.make));
    put(camera, "model", latin1(info.model));
    put(camera, "software", latin1(info.software));
    put(camera, "bitsPerSample", int(info.bitsPerSample));
    put(camera, "subsecondTime", latin1(info.subSecTimeOriginal));
    put(camera, "exposureTime", QStringLiteral("1/%1 s").arg(QString::number(1.0 / info.exposureTime, 'f', 0)));
    put(camera, "exposureProgram", exposureProgramText(info.exposureProgram));
    put(camera, "iso", int(info.isoSpeedRatings));
    put(camera, "subjectDistanceM", info.subjectDistance);
    put(camera, "exposureBiasEV", info.exposureBiasValue);
    put(camera, "meteringMode", meteringModeText(info.meteringMode));
    QScriptValue flash = engine->newObject();
    // The flash value packs several fields: bit 0 tells whether it fired, bits 1 and 2 the strobe
    // return, bits 3 and 4 the mode. For 25 (binary 11001) used is true, the return code is 0 and
    // the mode is 3, "Automatic mode". Higher bits are ignored.
    put(flash, "used", (info.flash & 1) != 0);
    put(flash, "retLight", flashReturnText((info.flash >> 1) & 3));
    put(flash, "mode", flashModeText((info.flash >> 3) & 3));
    put(camera, "flash", flash);
    return camera;
}

QScriptValue ExifTree::lens(QScriptEngine* engine, const ExifInfo& info)
{
    QScriptValue lens = engine->newObject();
    // Apertures become display text while the focal lengths below stay numbers that a script can
    // calculate with.
    put(lens, "f_stop", fStop(info.fNumber));
    put(lens, "f_stop_min", fStop(info.fStopMin));
    put(lens, "f_stop_max", fStop(info.fStopMax));
    put(lens, "focalLength_mm", info.focalLength);
    put(lens, "focalLength_mm_35mm", int(info.focalLengthIn35mm));
    put(lens, "focalLength_min", info.focalLengthMin);
    put(lens, "focalLength_max", info.focalLengthMax);
    put(lens, "make", latin1(info.lensMake));
    put(lens, "model", latin1(info.lensModel));
    put(lens, "planeXRes", info.focalPlaneXResolution);
    put(lens, "planeYRes", info.focalPlaneYResolution);
    return lens;
}

QScriptValue ExifTree::image(QScriptEngine* engine, const ExifInfo& info)
{
    QScriptValue image = engine->newObject();
    // A double holds each 32-bit unsigned value exactly, so large dimensions do not turn negative
    // as they could in an int.
    put(image, "width", double(info.pixelXDimension));
    put(image, "height", double(info.pixelYDimension));
    put(image, "orientation", orientationText(info.orientation));
    // These three go through the text codecs, unlike make and model in camera(), which are read as
    // one Latin-1 character per byte. Multi-byte characters survive only on this path.
    put(image, "artist", Plugin_exif::get_sys_string(info.artist));
    put(image, "description", Plugin_exif::get_sys_string(info.imageDescription));
    put(image, "copyright", Plugin_exif::get_sys_string(info.copyright));
    // Comes from the record's dateTime field; the original and digitized times are in the separate
    // date object that dates() builds.
    put(image, "date", getDateFromExif(engine, info.dateTime.constData()));
    put(image, "xResolution", info.xResolution);
    put(image, "yResolution", info.yResolution);
    put(image, "resolutionUnit", int(info.resolutionUnit));
    return image;
}

QScriptValue ExifTree::dates(QScriptEngine* engine, const ExifInfo& info)
{
    QScriptValue date = engine->newObject();
    put(date, "original", getDateFromExif(engine, info.dateTimeOriginal.constData()));
    put(date, "digitize", getDateFromExif(engine, info.dateTimeDigitized.constData()));
    return date;
}

// Gives text such as 55°45'21"N. The four values go in through a single arg() call, whose overload
// takes QStrings only, hence the wrapping of the direction character.
QString ExifTree::posFull(const ExifInfo::Coordinate& c)
{
    return QStringLiteral("%1°%2'%3\"%4")
        .arg(general(c.degrees), general(c.minutes), general(c.seconds), QString(QLatin1Char(c.direction)));
}

// Offers the same position three ways: decimal text, text in degrees, minutes and seconds, and the
// three parts as numbers. pos is built from c.decimal, not from the parts, so the record must hold
// both forms in agreement.
QScriptValue ExifTree::coordinate(QScriptEngine* engine, const ExifInfo::Coordinate& c, const char* description)
{
    QScriptValue object = engine->newObject();
    put(object, "pos", general(c.decimal) + QLatin1Char(c.direction));
    put(object, "posFull", posFull(c));
    put(object, "deg", c.degrees);
    put(object, "min", c.minutes);
    put(object, "sec", c.seconds);
    put(object, "description", QLatin1String(description));
    return object;
}

QScriptValue ExifTree::gps(QScriptEngine* engine, const ExifInfo& info)
{
    const ExifInfo::Coordinate& lat = info.latitude;
    const ExifInfo::Coordinate& lon = info.longitude;
    QScriptValue gps = engine->newObject();
    // The property is named after the direction letter itself, so a northern, eastern position is
    // read as gps.N and gps.E, a southern one as gps.S. The name is known only at run time, which
    // is why put() with its C string is not used.
    gps.setProperty(QString(QLatin1Char(lat.direction)), coordinate(engine, lat, "Latitude"), FuncWrapper::s_const);
    gps.setProperty(QString(QLatin1Char(lon.direction)), coordinate(engine, lon, "Longitude"), FuncWrapper::s_const);
    put(gps, "altitude_m", info.altitude);
    put(gps, "precision_DOP", info.dop);
    // Joins both decimals into one line: 55.755833 north and 37.626667 east give "55.7558N,
    // 37.6267E".
    put(gps, "pos", QStringLiteral("%1%2, %3%4")
                        .arg(general(lat.decimal), QString(QLatin1Char(lat.direction)), general(lon.decimal),
                             QString(QLatin1Char(lon.direction))));
    put(gps, "posFull", QStringLiteral("%1, %2").arg(posFull(lat), posFull(lon)));
    return gps;
}
