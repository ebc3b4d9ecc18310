/*
 * Offers scripts a `WebView` constructor that builds a view and registers it with the post before
 * returning its wrapper.
 */
#include "qvornwebviewwrapper.h"

#include <QScriptEngine>

#include "funcwrapper.h"
#include "qvornwebview.h"
#include "vornguiobjects.h"
#include "vornlayoutplacement.h"
#include "vornscriptobjects.h"

void QVORNWebViewWrapper::registerWrapper(QScriptEngine* engine)
{
    engine->globalObject().setProperty(QStringLiteral("WebView"), engine->newFunction(ctor, 0),
                                       FuncWrapper::s_hiddenConst);
}

QScriptValue QVORNWebViewWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    // Widgets may be created only in the GUI thread, so this check comes before anything is built.
    if (VornGuiObjects::refuseOutsideGuiThread(context, "WebView"))
        return QScriptValue();
    auto* view = new QVORNWebView(VornGuiObjects::parentWidget(context), engine);
    VornLayoutPlacement::joinParentLayout(view);
    // Named before insertObjectToPost(), as the view is registered under this name.
    view->setObjectName(QString::fromLatin1(view->metaObject()->className()).toLower());
    insertObjectToPost(engine, view);
    return VornGuiObjects::wrap(engine, view);
}
