/*
 * Encodes a text as a QR code and gives it to scripts as SVG, as a bitmap or as an image file. The
 * three public methods share encode(), and the file method builds on the bitmap method. Failed
 * checks raise a script error through throwScript() and still return an empty result to C++, so
 * each caller must test what it gets back.
 */
#include "vornqrcode.h"

#include <QBitmap>
#include <QPainter>
#include <QScriptEngine>
#include <qrcodegen.h>

#include "qrcodegen_svg.h"

namespace {

// Bounds both the border and the point size. With the largest code of 177 modules the bitmap side
// stays at (177 + 200) * 100 = 37700 pixels.
constexpr int kBitmapLimit = 100;

} // namespace

VornQrCode::VornQrCode(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    connect_msg(this);
}

// The result is false whether or not an error could be raised, so a bool method can refuse with
// one return statement.
bool VornQrCode::throwScript(QScriptEngine* eng, QString errMess, QScriptContext::Error err)
{
    if (eng && eng->currentContext())
        eng->currentContext()->throwError(err, errMess);
    return false;
}

std::vector<uint8_t> VornQrCode::encode(const QString& txt)
{
    std::vector<uint8_t> code(qrcodegen_BUFFER_LEN_MAX);
    // The library needs a work buffer apart from the output, each large enough for the highest
    // version allowed.
    std::vector<uint8_t> scratch(qrcodegen_BUFFER_LEN_MAX);
    // constData() ends at the first zero byte, as a C text does.
    const QByteArray bytes = txt.toLocal8Bit();
    if (!qrcodegen_encodeText(bytes.constData(), scratch.data(), code.data(), qrcodegen_Ecc_HIGH,
                              qrcodegen_VERSION_MIN, qrcodegen_VERSION_MAX, qrcodegen_Mask_AUTO, true)) {
        throwScript(engine(), QStringLiteral("qrcodegen_encodeText: Err"));
        return {};
    }
    return code;
}

QString VornQrCode::svg_QrCode(QString txt, int border)
{
    // Checked before encoding, so a negative border gives an empty text without a script error,
    // even for a text too long to encode.
    if (border < 0)
        return QString();
    const std::vector<uint8_t> code = encode(txt);
    return code.empty() ? QString() : qrcodegen_toSvgString(code.data(), border);
}

QString VornQrCode::bitmapRefusal(int border, int pointSize)
{
    // Comes first, so outside the GUI a bad border or size gets the same refusal as good
    // arguments.
    if (!isGuiApp())
        return Plugin_base::tr("нельзя использовать это функционал вне Gui");
    if (border < 0)
        return QStringLiteral("Border must be non-negative");
    if (border > kBitmapLimit)
        return QStringLiteral("Border max 100 px");
    if (pointSize < 0)
        return QStringLiteral("PixelSize must be non-negative");
    if (pointSize > kBitmapLimit)
        return QStringLiteral("PointSize max 100 px");
    return QString();
}

QVariant VornQrCode::bmp_QrCode(QString txt, int border, int pointSize)
{
    const QString refusal = bitmapRefusal(border, pointSize);
    if (!refusal.isEmpty()) {
        throwScript(engine(), refusal);
        return QVariant();
    }
    const std::vector<uint8_t> code = encode(txt);
    if (code.empty())
        return QVariant::fromValue(QBitmap());
    return paintBitmap(code, border, pointSize);
}

QVariant VornQrCode::paintBitmap(const std::vector<uint8_t>& code, int border, int pointSize)
{
    // 21 modules with border 3 make 27 cells; at 5 pixels each the bitmap is 135 by 135.
    const int side = qrcodegen_getSize(code.data()) + 2 * border;
    QBitmap bitmap(side * pointSize, side * pointSize);
    QPainter painter;
    if (!painter.begin(&bitmap)) {
        throwScript(engine(), Plugin_base::tr("нельзя использовать это функционал вне Gui"));
        return QVariant::fromValue(QBitmap());
    }
    painter.setBackground(Qt::white);
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            // Cells of the border fall outside the code, where qrcodegen_getModule() answers
            // false, so they are painted light.
            const bool dark = qrcodegen_getModule(code.data(), c - border, r - border);
            painter.fillRect(c * pointSize, r * pointSize, pointSize, pointSize, dark ? Qt::color1 : Qt::color0);
        }
    }
    // The painter must let go of the bitmap before it is copied into the result.
    painter.end();
    return QVariant::fromValue(QBitmap(bitmap));
}

bool VornQrCode::bmp_QrCode_file(QString txt, QString fileName, int border, int pointSize)
{
    if (fileName.isEmpty())
        return throwScript(engine(), QStringLiteral("fileName is empty"));
    const QVariant bitmap = bmp_QrCode(txt, border, pointSize);
    // A refusal gives an invalid variant and stops here; a failed encoding gives a null QBitmap,
    // caught by isNull() below.
    if (!bitmap.canConvert<QBitmap>())
        return false;
    const QBitmap made = bitmap.value<QBitmap>();
    // The image format follows from the file name's suffix. A failed save returns false without a
    // script error.
    return !made.isNull() && made.save(fileName);
}
