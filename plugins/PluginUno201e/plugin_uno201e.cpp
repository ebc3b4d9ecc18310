/*
 * Passes script calls on to Uno201eWord's encode() and decode() and adds the text forms around
 * them, hex or a mantissa with two decimals.
 */
#include "plugin_uno201e.h"

#include "uno201eword.h"

Plugin_uno201utils::Plugin_uno201utils(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    setObjectName(QStringLiteral("uno201utils"));
}

// With cntDgt 4 the pattern is %04X, so 255 gives 00FF. The count is a minimum: longer values are
// not cut.
QString Plugin_uno201utils::toStrHex(int v, int cntDgt)
{
    // The pattern holds only the digit count the caller gave.
    const QString pattern = QString::asprintf("%%0%iX", cntDgt);
    return QString::asprintf(pattern.toLatin1().constData(), unsigned(v));
}

QString Plugin_uno201utils::f16Tof32(ushort conv)
{
    return QString::asprintf("%.2e", double(Uno201eWord::decode(conv)));
}

QString Plugin_uno201utils::f32Tof16Hex(float conv)
{
    return toStrHex(Uno201eWord::encode(conv), 4);
}

uint Plugin_uno201utils::_float2int(float conv)
{
    return Uno201eWord::encode(conv);
}

float Plugin_uno201utils::_int2float(uint in)
{
    return Uno201eWord::decode(quint16(in & 0xFFFFu));
}

QString Plugin_uno201utils::trim(QString str)
{
    return str.trimmed();
}
