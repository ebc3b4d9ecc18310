#ifndef PLUGIN_EXIF_H
#define PLUGIN_EXIF_H

#include <QScriptValue>

#include "plugin_base.h"

class QScriptContext;
class QScriptEngine;
class QTextCodec;

// The EXIF plug-in's object: install puts the function info(img) on it,
// which reads a JPEG file's EXIF values into a tree of script objects.
class Plugin_exif : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_exif(QObject* parent, QScriptEngine* engine);

    static QScriptValue info(QScriptContext* context, QScriptEngine* engine);
    // Bytes of the system's encoding as text, cut at the first zero byte.
    static QString get_sys_string(const QByteArray& bytes);

public slots:
    QScriptValue install(QObject* scriptEngine);

private:
    // The file name argument 0 names, empty when it names none.
    static QString fileNameOf(const QScriptValue& argument, bool* named);
    static QString parseError(int code);

    static QTextCodec* s_codec_sys;
    static QTextCodec* s_codec_utf;
};

#endif
