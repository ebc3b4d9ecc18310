#ifndef EXIFJPEGBUILDER_H
#define EXIFJPEGBUILDER_H

#include <QByteArray>
#include <QList>
#include <QMap>

// A small JPEG file with an EXIF block made of the entries a test adds:
// the first image directory, the Exif and GPS directories, in either byte
// order, with the values too long for an entry stored after the
// directories as a camera stores them.
class ExifJpegBuilder
{
public:
    enum Directory { Image, Exif, Gps };

    explicit ExifJpegBuilder(bool bigEndian = false) : m_bigEndian(bigEndian) {}

    ExifJpegBuilder& text(Directory d, quint16 tag, const QByteArray& value);
    ExifJpegBuilder& shorts(Directory d, quint16 tag, const QList<quint16>& values);
    ExifJpegBuilder& longs(Directory d, quint16 tag, const QList<quint32>& values);
    ExifJpegBuilder& bytes(Directory d, quint16 tag, const QByteArray& values);
    // Numerator and denominator pairs; signed ones as SRATIONAL.
    ExifJpegBuilder& rationals(Directory d, quint16 tag, const QList<QPair<quint32, quint32>>& values);
    ExifJpegBuilder& signedRationals(Directory d, quint16 tag, const QList<QPair<qint32, qint32>>& values);

    // The TIFF block alone, from its byte order mark on.
    QByteArray tiff() const;
    // SOI, a JFIF APP0, the APP1 "Exif" segment, a tiny scan and EOI.
    QByteArray jpeg() const;
    // The same frame without the APP1 segment.
    static QByteArray jpegWithoutExif();

private:
    struct Field
    {
        quint16 tag;
        quint16 type;
        quint32 count;
        QByteArray data;
    };

    ExifJpegBuilder& add(Directory d, quint16 tag, quint16 type, quint32 count, const QByteArray& data);
    QByteArray u16(quint16 v) const;
    QByteArray u32(quint32 v) const;
    // The directory at offset `at`, with its long values right after it.
    QByteArray directory(QList<Field> fields, quint32 at) const;

    bool m_bigEndian;
    QMap<int, QList<Field>> m_fields;
};

#endif
