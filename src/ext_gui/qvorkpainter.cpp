/*
 * Keeps a QPainter open on an RGB image between script calls and closes it to replace or encode
 * the image.
 */
#include "qvorkpainter.h"

#include <QBuffer>

namespace {

constexpr uint kMaxWidth = 1024;
constexpr uint kMaxHeight = 768;
constexpr int kStartSide = 16;

} // namespace

QVORKPainter::QVORKPainter(QObject*, QObject* parent)
    : QObject(parent)
{
    setResolution(kStartSide, kStartSide);
}

QVORKPainter::~QVORKPainter()
{
    if (m_painter.isActive())
        m_painter.end();
}

bool QVORKPainter::setResolution(int w, int h)
{
    // The cast turns a negative side into a huge number, so one comparison refuses both ends: -1
    // becomes 4294967295.
    if (uint(w) > kMaxWidth || uint(h) > kMaxHeight)
        return false;
    if (m_painter.isActive())
        m_painter.end();
    m_image = QImage(w, h, QImage::Format_RGB888);
    // A side of 0 passes the limits but gives a null image: no painter is started and data()
    // returns no bytes.
    if (m_image.isNull())
        return true;
    m_painter.begin(&m_image);
    m_painter.fillRect(0, 0, w, h, QColor::fromRgba(0xFFFFFF00));
    m_painter.drawLine(0, 0, w, h);
    return true;
}

QByteArray QVORKPainter::data()
{
    // Painting ends before the image is encoded and begins anew after it, with the painter's
    // default pen and brush.
    if (m_painter.isActive())
        m_painter.end();
    m_data.clear();
    if (!m_image.isNull()) {
        QBuffer buffer(&m_data);
        buffer.open(QIODevice::WriteOnly);
        m_image.save(&buffer, "JPG", -1);
        m_painter.begin(&m_image);
    }
    return m_data;
}
