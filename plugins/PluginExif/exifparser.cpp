/*
 * Finds the Exif segment of a JPEG and converts its values into an ExifInfo. parse() walks the
 * markers to the segment and hands the TIFF block to parseTiff(), which clears the record again if
 * readTiff() fails. readTiff() reads the first directory, then the Exif and GPS directories it
 * points to. TiffBlock::directory() passes on only entries whose value lies inside the block, and
 * the readers below rely on that instead of checking bounds again.
 */
#include "exifparser.h"

#include <QVector>

#include <cstring>

namespace {

// The value types the readers tell apart. typeSize() knows more, so entries of other types can
// reach the readers, which mostly skip them.
enum Type : quint16 {
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    SRational = 10,
};

// Bytes per single value of a TIFF type. 0 for an unknown type gives the entry a length of 0, and
// directory() then drops it.
int typeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// One directory entry whose value lies wholly inside the block.
struct Entry
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    // Offset of the value from the start of the block, whether it is stored in the entry itself or
    // elsewhere.
    qint64 data = 0;
};

// Bounds-checked reads of the TIFF block in its byte order.
class TiffBlock
{
public:
    TiffBlock(const QByteArray& bytes, bool bigEndian)
        : m_bytes(bytes)
        , m_bigEndian(bigEndian)
    {
    }

    qint64 size() const { return m_bytes.size(); }
    // Written as a subtraction so that a large offset is compared without first adding the length
    // to it.
    bool fits(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at <= size() - length; }

    // The single-value reads do no range check; callers must have made sure with fits() that the
    // bytes exist.
    quint8 u8(qint64 at) const { return quint8(m_bytes.at(int(at))); }
    quint16 u16(qint64 at) const
    {
        const quint16 a = u8(at), b = u8(at + 1);
        return m_bigEndian ? quint16(a << 8 | b) : quint16(b << 8 | a);
    }
    quint32 u32(qint64 at) const
    {
        const quint32 a = u16(at), b = u16(at + 2);
        return m_bigEndian ? (a << 16 | b) : (b << 16 | a);
    }

    // The entries of the directory at `at`; false when the directory itself
    // does not fit. Entries whose value lies outside are left out.
    bool directory(qint64 at, QVector<Entry>* entries) const
    {
        if (!fits(at, 2))
            return false;
        const qint64 count = u16(at);
        // Each entry takes 12 bytes after the 2-byte count. A directory at 8 with 2 entries has
        // them at 10 and 22 and must fit up to 34.
        if (!fits(at + 2, count * 12))
            return false;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 field = at + 2 + i * 12;
            Entry entry;
            entry.tag = u16(field);
            entry.type = u16(field + 2);
            entry.count = u32(field + 4);
            // Computed in 64 bits, because a 32-bit count times 8 can exceed 32 bits.
            const qint64 length = qint64(typeSize(entry.type)) * entry.count;
            // Zero means an unknown type or a count of 0; there is no value to read.
            if (length == 0)
                continue;
            // Values of up to 4 bytes sit in the entry's last field, longer ones at the offset
            // held there. One SHORT (2 bytes) is read at field + 8, one RATIONAL (8 bytes) at the
            // offset.
            entry.data = length <= 4 ? field + 8 : qint64(u32(field + 8));
            if (fits(entry.data, length))
                entries->append(entry);
        }
        return true;
    }

    QByteArray text(const Entry& e) const
    {
        // Used for ASCII entries, where the count equals the number of bytes. One closing NUL is
        // removed, so a count of 6 for "Canon" gives 5 bytes.
        QByteArray bytes = m_bytes.mid(int(e.data), int(e.count));
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        return bytes;
    }
    double rational(const Entry& e, quint32 index = 0) const
    {
        // A rational is two LONGs, so value number 2 starts 16 bytes in. The index must be below
        // the entry's count, since only that many values were checked. A denominator of 0 gives 0
        // instead of a division.
        const quint32 numerator = u32(e.data + index * 8), denominator = u32(e.data + index * 8 + 4);
        return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
    }
    double signedRational(const Entry& e, quint32 index = 0) const
    {
        // The same 32 bits are taken as signed: 0xFFFFFFFF over 3 is -1/3, not a huge number.
        const qint32 numerator = qint32(u32(e.data + index * 8)), denominator = qint32(u32(e.data + index * 8 + 4));
        return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
    }
    double anyRational(const Entry& e, quint32 index = 0) const
    {
        return e.type == SRational ? signedRational(e, index) : rational(e, index);
    }
    // SHORT, LONG or BYTE as the number itself.
    bool integer(const Entry& e, quint32* value) const
    {
        // Only the first value is read, whatever the count. For other types the result is false
        // and *value stays as it was.
        switch (e.type) {
        case Short: *value = u16(e.data); return true;
        case Long: *value = u32(e.data); return true;
        case Byte: *value = u8(e.data); return true;
        default: return false;
        }
    }

private:
    const QByteArray& m_bytes;
    bool m_bigEndian;
};

bool is(const Entry& e, quint16 type) { return e.type == type; }
bool isRational(const Entry& e) { return e.type == Rational || e.type == SRational; }

void takeText(const TiffBlock& t, const Entry& e, QByteArray* to)
{
    if (is(e, Ascii))
        *to = t.text(e);
}

void takeShort(const TiffBlock& t, const Entry& e, quint16* to)
{
    if (is(e, Short))
        *to = t.u16(e.data);
}

void takeRational(const TiffBlock& t, const Entry& e, double* to)
{
    if (is(e, Rational))
        *to = t.rational(e);
}

void takeResolution(const TiffBlock& t, const Entry& e, double* to)
{
    // Accepts a whole number as well as a rational, so a SHORT 72 and a RATIONAL 72/1 both give
    // 72.
    quint32 whole = 0;
    if (is(e, Rational))
        *to = t.rational(e);
    else if (t.integer(e, &whole))
        *to = whole;
}

// Sorts the first directory's entries into the record by tag. Unknown tags are ignored, and a
// value of an unsuitable type leaves its field at the default.
void readImageEntry(const TiffBlock& t, const Entry& e, ExifInfo* info)
{
    switch (e.tag) {
    case 0x010E: takeText(t, e, &info->imageDescription); break;
    case 0x010F: takeText(t, e, &info->make); break;
    case 0x0110: takeText(t, e, &info->model); break;
    case 0x0112: takeShort(t, e, &info->orientation); break;
    case 0x0102: takeShort(t, e, &info->bitsPerSample); break;
    case 0x011A: takeResolution(t, e, &info->xResolution); break;
    case 0x011B: takeResolution(t, e, &info->yResolution); break;
    case 0x0128: {
        quint32 unit = 0;
        // A rational unit is cut to its whole part, so 2/1 becomes 2.
        if (is(e, Rational))
            info->resolutionUnit = quint16(quint32(t.rational(e)));
        else if (t.integer(e, &unit))
            info->resolutionUnit = quint16(unit);
        break;
    }
    case 0x0131: takeText(t, e, &info->software); break;
    case 0x0132: takeText(t, e, &info->dateTime); break;
    case 0x013B: takeText(t, e, &info->artist); break;
    case 0x8298: takeText(t, e, &info->copyright); break;
    default: break;
    }
}

void readLensSpecification(const TiffBlock& t, const Entry& e, ExifInfo* info)
{
    if (!is(e, Rational))
        return;
    // The values are stored in this order. An entry with fewer than four fills only the first
    // fields, and values beyond the fourth are ignored.
    double* const parts[] = {&info->focalLengthMin, &info->focalLengthMax, &info->fStopMin, &info->fStopMax};
    for (quint32 i = 0; i < e.count && i < 4; ++i)
        *parts[i] = t.rational(e, i);
}

void readExifEntry(const TiffBlock& t, const Entry& e, ExifInfo* info)
{
    quint32 pixels = 0;
    switch (e.tag) {
    case 0x829A: takeRational(t, e, &info->exposureTime); break;
    case 0x829D: takeRational(t, e, &info->fNumber); break;
    case 0x8822: takeShort(t, e, &info->exposureProgram); break;
    case 0x8827: takeShort(t, e, &info->isoSpeedRatings); break;
    case 0x9003: takeText(t, e, &info->dateTimeOriginal); break;
    case 0x9004: takeText(t, e, &info->dateTimeDigitized); break;
    // Cameras write the bias signed, as the EXIF standard has it.
    case 0x9204:
        if (isRational(e))
            info->exposureBiasValue = t.anyRational(e);
        break;
    case 0x9206: takeRational(t, e, &info->subjectDistance); break;
    case 0x9207: takeShort(t, e, &info->meteringMode); break;
    case 0x9209: takeShort(t, e, &info->flash); break;
    case 0x920A: takeRational(t, e, &info->focalLength); break;
    case 0x9291: takeText(t, e, &info->subSecTimeOriginal); break;
    case 0xA002:
        // The type is tested first because integer() would take a BYTE too.
        if ((is(e, Long) || is(e, Short)) && t.integer(e, &pixels))
            info->pixelXDimension = pixels;
        break;
    case 0xA003:
        if ((is(e, Long) || is(e, Short)) && t.integer(e, &pixels))
            info->pixelYDimension = pixels;
        break;
    case 0xA20E: takeRational(t, e, &info->focalPlaneXResolution); break;
    case 0xA20F: takeRational(t, e, &info->focalPlaneYResolution); break;
    case 0xA405: takeShort(t, e, &info->focalLengthIn35mm); break;
    case 0xA432: readLensSpecification(t, e, info); break;
    case 0xA433: takeText(t, e, &info->lensMake); break;
    case 0xA434: takeText(t, e, &info->lensModel); break;
    default: break;
    }
}

void readCoordinate(const TiffBlock& t, const Entry& e, ExifInfo::Coordinate* to)
{
    // Degrees, minutes and seconds must all be present; with any other count the coordinate stays
    // at 0.
    if (!isRational(e) || e.count != 3)
        return;
    to->degrees = t.anyRational(e, 0);
    to->minutes = t.anyRational(e, 1);
    to->seconds = t.anyRational(e, 2);
}

void readDirection(const TiffBlock& t, const Entry& e, ExifInfo::Coordinate* to)
{
    // Only the first character matters, as in "N" plus its NUL. At least one byte is there,
    // because directory() drops empty values. An empty string keeps the '?' default.
    const char letter = char(t.u8(e.data));
    if (letter != '\0')
        to->direction = letter;
}

// The GPS values; the altitude's sign comes with its reference byte.
void readGps(const TiffBlock& t, const QVector<Entry>& entries, ExifInfo* info)
{
    bool belowSeaLevel = false;
    for (const Entry& e : entries) {
        switch (e.tag) {
        case 1: readDirection(t, e, &info->latitude); break;
        case 2: readCoordinate(t, e, &info->latitude); break;
        case 3: readDirection(t, e, &info->longitude); break;
        case 4: readCoordinate(t, e, &info->longitude); break;
        case 5: belowSeaLevel = t.u8(e.data) == 1; break;
        case 6:
            if (isRational(e))
                info->altitude = t.anyRational(e);
            break;
        case 11:
            if (isRational(e))
                info->dop = t.anyRational(e);
            break;
        default: break;
        }
    }
    // Applied after the loop, so the reference byte may come before or after the altitude.
    if (belowSeaLevel)
        info->altitude = -info->altitude;
    for (ExifInfo::Coordinate* c : {&info->latitude, &info->longitude}) {
        // 55 degrees, 45 minutes and 0 seconds give 55 + 45/60 = 55.75, or -55.75 for 'S' or 'W'.
        // This also waits for the loop's end, since direction and numbers are separate entries.
        c->decimal = c->degrees + c->minutes / 60 + c->seconds / 3600;
        if (c->direction == 'S' || c->direction == 'W')
            c->decimal = -c->decimal;
    }
}

// The offset held by a pointer tag (the Exif or GPS directory), 0 without.
qint64 pointer(const TiffBlock& t, const QVector<Entry>& entries, quint16 tag)
{
    for (const Entry& e : entries) {
        // The first LONG entry with the tag counts. The result 0 is free to mean "none", because
        // the block's header lies at offset 0.
        if (e.tag == tag && is(e, Long))
            return t.u32(e.data);
    }
    return 0;
}

bool hasEndOfImage(const QByteArray& jpeg)
{
    // Searches backwards, so bytes after the end marker do no harm and the marker is normally
    // found quickly. Stopping at 2 keeps the start marker out of the search.
    for (int i = jpeg.size() - 2; i >= 2; --i) {
        if (quint8(jpeg.at(i)) == 0xFF && quint8(jpeg.at(i + 1)) == 0xD9)
            return true;
    }
    return false;
}

} // namespace

ExifParser::Result ExifParser::parse(const QByteArray& jpeg, ExifInfo* info)
{
    *info = ExifInfo();
    // The shortest input to pass is FF D8 FF D9, which then ends in NoExifSegment.
    if (jpeg.size() < 4 || quint8(jpeg.at(0)) != 0xFF || quint8(jpeg.at(1)) != 0xD8 || !hasEndOfImage(jpeg))
        return NotJpeg;
    // Markers up to the image data: APP1 segments precede the scan.
    qint64 at = 2;
    // Four bytes are needed for a marker and its length field.
    while (at + 4 <= jpeg.size() && quint8(jpeg.at(int(at))) == 0xFF) {
        const quint8 marker = quint8(jpeg.at(int(at + 1)));
        // A marker may be preceded by extra FF fill bytes; step over one and look again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Compressed image data or the end of the image follows, so there are no more segments to
        // walk.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // These markers stand alone without a length field, so only their two bytes are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        // Always high byte first, independent of the byte order inside the TIFF block. The length
        // includes its own two bytes, so less than 2 is malformed and ends the walk.
        const qint64 length = quint8(jpeg.at(int(at + 2))) << 8 | quint8(jpeg.at(int(at + 3)));
        if (length < 2)
            break;
        const qint64 body = at + 4;
        // A segment that claims more than the file holds is cut at the file's end; directory()
        // then finds out what is missing.
        const qint64 bodyLength = qMin(length - 2, jpeg.size() - body);
        // APP1 is also used for other data such as XMP, so the identifier is compared too. TIFF
        // offsets count from the byte after these six, which is why the block is cut out there.
        if (marker == 0xE1 && bodyLength >= 6 && std::memcmp(jpeg.constData() + body, "Exif\0\0", 6) == 0)
            return parseTiff(jpeg.mid(int(body + 6), int(bodyLength - 6)), info);
        // The length does not include the marker: a segment at 2 with length 16 is followed by the
        // next at 20.
        at += 2 + length;
    }
    return NoExifSegment;
}

ExifParser::Result ExifParser::parseTiff(const QByteArray& tiff, ExifInfo* info)
{
    const Result result = readTiff(tiff, info);
    // No partial record: a script gets all values or an error.
    if (result != Parsed)
        *info = ExifInfo();
    return result;
}

ExifParser::Result ExifParser::readTiff(const QByteArray& tiff, ExifInfo* info)
{
    *info = ExifInfo();
    // Both tests can only be equal when both are false, meaning neither byte order mark is there.
    if (tiff.startsWith("II") == tiff.startsWith("MM"))
        return UnknownByteOrder;
    const TiffBlock t(tiff, tiff.startsWith("MM"));
    // The 8-byte header holds the byte order, the number 42 and the offset of the first directory.
    // 42 is read in the announced order, so 2A 00 is right after "II" and 00 2A after "MM".
    if (!t.fits(0, 8) || t.u16(2) != 42)
        return CorruptExif;
    QVector<Entry> image;
    if (!t.directory(t.u32(4), &image))
        return CorruptExif;
    for (const Entry& e : image)
        readImageEntry(t, e, info);
    // A missing Exif directory is no error, but one that is pointed to and does not fit fails the
    // whole parse. The GPS directory below is handled the same way.
    if (const qint64 exifAt = pointer(t, image, 0x8769)) {
        QVector<Entry> exif;
        if (!t.directory(exifAt, &exif))
            return CorruptExif;
        for (const Entry& e : exif)
            readExifEntry(t, e, info);
    }
    if (const qint64 gpsAt = pointer(t, image, 0x8825)) {
        QVector<Entry> gps;
        if (!t.directory(gpsAt, &gps))
            return CorruptExif;
        readGps(t, gps, info);
    }
    return Parsed;
}
