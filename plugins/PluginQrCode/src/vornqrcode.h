#ifndef VORNQRCODE_H
#define VORNQRCODE_H

#include <QScriptContext>
#include <QVariant>
#include <vector>

#include "plugin_base.h"

class QScriptEngine;

// The script class of the QR code plug-in: a text as SVG text, and in the
// desktop edition as a bitmap or an image file. Errors are thrown as type
// errors in the object's engine.
class VornQrCode : public Plugin_base
{
    Q_OBJECT
public:
    VornQrCode(QObject* parent, QScriptEngine* engine);

    // Bitmaps are handed back as variants: the service edition has no GUI,
    // and a bitmap cannot even be constructed there.
    Q_INVOKABLE QString svg_QrCode(QString txt, int border = 3);
    Q_INVOKABLE QVariant bmp_QrCode(QString txt, int border = 3, int pointSize = 5);
    Q_INVOKABLE bool bmp_QrCode_file(QString txt, QString fileName, int border = 3, int pointSize = 5);
    Q_INVOKABLE static bool throwScript(QScriptEngine* eng, QString errMess,
                                        QScriptContext::Error err = QScriptContext::TypeError);

private:
    // The code's modules in qrcodegen's layout, empty when the text does not
    // fit (the error is thrown then).
    std::vector<uint8_t> encode(const QString& txt);
    // The refusal of the bitmap methods, or an empty text when they may go on.
    QString bitmapRefusal(int border, int pointSize);
    QVariant paintBitmap(const std::vector<uint8_t>& code, int border, int pointSize);
};

#endif
