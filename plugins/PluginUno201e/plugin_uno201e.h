#ifndef PLUGIN_UNO201E_H
#define PLUGIN_UNO201E_H

#include "plugin_base.h"

class QScriptEngine;

// The UNO201E plug-in's object, handed to scripts itself: conversions
// between the device's 16-bit decimal words and numbers, hex texts, trim.
class Plugin_uno201utils : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_uno201utils(QObject* parent, QScriptEngine* engine);

public slots:
    QString toStrHex(int v, int cntDgt);
    QString f16Tof32(ushort conv);
    QString f32Tof16Hex(float conv);
    uint _float2int(float conv);
    float _int2float(uint in);
    QString trim(QString str);
};

#endif
