/*
 * Builds JPEG bytes with an EXIF block for the parser tests. The typed methods encode their values
 * at once, in the byte order chosen at construction, and add() stores them per directory. Offsets
 * are worked out only when tiff() lays the directories out one after another; jpeg() then wraps
 * that block in an APP1 segment and frameAround() adds the rest of the file. Building does not
 * change the stored fields, so one builder can produce its output repeatedly.
 */
#include "exifjpegbuilder.h"

#include <algorithm>

namespace {

QByteArray frameAround(const QByteArray& segments)
{
    // The byte arrays here are given explicit sizes because several contain zero bytes, at which a
    // plain C string would end.
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    jpeg += segments;
    // A scan header and two bytes of "image data" are enough for a parser
    // that stops at the scan.
    jpeg += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34", 12);
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

} // namespace

// count is the number of values, not of bytes, and data must already be in the file's byte order:
// two shorts mean count 2 and four bytes.
ExifJpegBuilder& ExifJpegBuilder::add(Directory d, quint16 tag, quint16 type, quint32 count, const QByteArray& data)
{
    m_fields[d].append(Field{tag, type, count, data});
    return *this;
}

QByteArray ExifJpegBuilder::u16(quint16 v) const
{
    const char hi = char(v >> 8), lo = char(v & 0xFF);
    // Starting from an empty QByteArray makes + append the characters; hi + lo alone would add
    // them as integers.
    return m_bigEndian ? QByteArray() + hi + lo : QByteArray() + lo + hi;
}

QByteArray ExifJpegBuilder::u32(quint32 v) const
{
    return m_bigEndian ? u16(quint16(v >> 16)) + u16(quint16(v)) : u16(quint16(v)) + u16(quint16(v >> 16));
}

ExifJpegBuilder& ExifJpegBuilder::text(Directory d, quint16 tag, const QByteArray& value)
{
    // The closing zero is part of the value and of its count: "Cam" is stored with count 4, which
    // still fits inside the entry.
    const QByteArray data = value + '\0';
    return add(d, tag, 2, quint32(data.size()), data);
}

ExifJpegBuilder& ExifJpegBuilder::shorts(Directory d, quint16 tag, const QList<quint16>& values)
{
    QByteArray data;
    for (quint16 v : values)
        data += u16(v);
    return add(d, tag, 3, quint32(values.size()), data);
}

ExifJpegBuilder& ExifJpegBuilder::longs(Directory d, quint16 tag, const QList<quint32>& values)
{
    QByteArray data;
    for (quint32 v : values)
        data += u32(v);
    return add(d, tag, 4, quint32(values.size()), data);
}

ExifJpegBuilder& ExifJpegBuilder::bytes(Directory d, quint16 tag, const QByteArray& values)
{
    return add(d, tag, 1, quint32(values.size()), values);
}

ExifJpegBuilder& ExifJpegBuilder::rationals(Directory d, quint16 tag, const QList<QPair<quint32, quint32>>& values)
{
    QByteArray data;
    for (const auto& v : values)
        data += u32(v.first) + u32(v.second);
    return add(d, tag, 5, quint32(values.size()), data);
}

ExifJpegBuilder& ExifJpegBuilder::signedRationals(Directory d, quint16 tag,
                                                  const QList<QPair<qint32, qint32>>& values)
{
    QByteArray data;
    for (const auto& v : values)
        data += u32(quint32(v.first)) + u32(quint32(v.second));
    return add(d, tag, 10, quint32(values.size()), data);
}

// Lays out a two-byte entry count, twelve bytes per entry, a four-byte link to the next directory
// and then the long values. fields is passed by value because it is sorted here: TIFF wants
// entries in ascending tag order, whatever order the test added them in.
QByteArray ExifJpegBuilder::directory(QList<Field> fields, quint32 at) const
{
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    QByteArray entries = u16(quint16(fields.size()));
    QByteArray extra;
    // Offsets count from the start of the TIFF block. Two fields in a directory at 8 put the first
    // long value at 8 + 2 + 24 + 4 = 38.
    const quint32 extraAt = at + 2 + quint32(fields.size()) * 12 + 4;
    for (const Field& f : fields) {
        entries += u16(f.tag) + u16(f.type) + u32(f.count);
        // Up to four bytes sit in the entry itself, left-aligned and padded with zeros; anything
        // longer is replaced by its offset.
        if (f.data.size() <= 4) {
            entries += f.data + QByteArray(4 - f.data.size(), '\0');
        } else {
            entries += u32(extraAt + quint32(extra.size()));
            extra += f.data;
            // Keeps the next value on an even offset: 13 bytes of text take up 14.
            if (extra.size() % 2)
                extra += '\0';
        }
    }
    // The zero link says that no further directory follows.
    return entries + u32(0) + extra;
}

QByteArray ExifJpegBuilder::tiff() const
{
    // Directories follow the header in the order image, Exif, GPS; each
    // pointer entry holds the offset of the next one's place.
    QList<Field> image = m_fields.value(Image);
    const QList<Field> exif = m_fields.value(Exif);
    const QList<Field> gps = m_fields.value(Gps);
    if (!exif.isEmpty())
        image.append(Field{0x8769, 4, 1, u32(0)});
    if (!gps.isEmpty())
        image.append(Field{0x8825, 4, 1, u32(0)});
    // Two bytes of order mark, two of magic number and four of offset make eight, which is why the
    // first directory starts at 8.
    QByteArray head = QByteArray(m_bigEndian ? "MM" : "II") + u16(42) + u32(8);
    // Sizes first with placeholder pointers, then with the real offsets.
    const quint32 imageAt = 8;
    // Measuring with placeholders works because a pointer is four bytes and stays inside its
    // entry, so filling in the real offset does not change the size. An image directory of one
    // short and one pointer takes 2 + 24 + 4 = 30 bytes, putting the next directory at 38.
    const quint32 exifAt = imageAt + quint32(directory(image, imageAt).size());
    const quint32 gpsAt = exifAt + (exif.isEmpty() ? 0 : quint32(directory(exif, exifAt).size()));
    for (Field& f : image) {
        if (f.tag == 0x8769)
            f.data = u32(exifAt);
        if (f.tag == 0x8825)
            f.data = u32(gpsAt);
    }
    QByteArray block = head + directory(image, imageAt);
    if (!exif.isEmpty())
        block += directory(exif, exifAt);
    if (!gps.isEmpty())
        block += directory(gps, gpsAt);
    return block;
}

QByteArray ExifJpegBuilder::jpeg() const
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff();
    // The length counts its own two bytes but not the marker: a 32-byte payload gives 34. It is
    // written high byte first even for an "II" block, since JPEG has its own fixed order. With 16
    // bits available, the payload must stay within 65533 bytes.
    const int length = payload.size() + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    return frameAround(app1 + payload);
}

QByteArray ExifJpegBuilder::jpegWithoutExif()
{
    return frameAround(QByteArray());
}
