#ifndef QVORNWEBVIEWWRAPPER_H
#define QVORNWEBVIEWWRAPPER_H

class QScriptContext;
class QScriptEngine;
class QScriptValue;

// The global `WebView`: a QVORNWebView named "qvornwebview" (the same name
// for every view) and registered with the post under it.
class QVORNWebViewWrapper
{
public:
    QVORNWebViewWrapper() = delete;

    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
