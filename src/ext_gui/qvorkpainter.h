#ifndef QVORKPAINTER_H
#define QVORKPAINTER_H

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPainter>

// A small RGB canvas for scripts with a painter kept active on it; handed
// out as JPEG bytes. At most 1024 x 768, 16 x 16 to begin with: yellow with
// a black diagonal from the top-left corner.
class QVORKPainter : public QObject
{
    Q_OBJECT
public:
    // The post is not kept; the parent is the script engine.
    QVORKPainter(QObject* post, QObject* parent);
    ~QVORKPainter() override;

    Q_INVOKABLE bool setResolution(int w, int h);
    // A copy of the JPEG bytes: the script's value does not change with
    // the canvas.
    Q_INVOKABLE QByteArray data();

private:
    QImage m_image;
    QPainter m_painter;
    QByteArray m_data;
};

#endif
