#ifndef VORNGUIMAKERS_H
#define VORNGUIMAKERS_H

#include <QBoxLayout>
#include <QScriptEngine>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "qvorkpainter.h"
#include "qvornui.h"
#include "qvornwidget.h"
#include "vornauthenticator.h"
#include "vornguiobjects.h"
#include "vornlayoutplacement.h"
#include "vornversion.h"

// The members of the widget constructor family that are not a widget class
// made with its parent alone (see VornWidgetWrapper).

// QBoxLayout, QHBoxLayout and QVBoxLayout all make a QBoxLayout; the parent
// widget takes it as its layout, and it takes the parent's child widgets.
template <QBoxLayout::Direction Direction>
struct VornBoxLayoutMaker
{
    static constexpr VornGuiObjects::Naming kNaming = VornGuiObjects::Naming::Standard;
    static QObject* make(QWidget* parent, QScriptEngine*)
    {
        return VornLayoutPlacement::takeChildren(new QBoxLayout(Direction, parent));
    }
};
struct VornBoxLayout : VornBoxLayoutMaker<QBoxLayout::LeftToRight>
{
    static const char* name() { return "QBoxLayout"; }
};
struct VornHBoxLayout : VornBoxLayoutMaker<QBoxLayout::LeftToRight>
{
    static const char* name() { return "QHBoxLayout"; }
};
struct VornVBoxLayout : VornBoxLayoutMaker<QBoxLayout::TopToBottom>
{
    static const char* name() { return "QVBoxLayout"; }
};

// A plain web view whose prompts and host pages the authenticator serves.
struct VornWebEngineViewMaker
{
    static constexpr VornGuiObjects::Naming kNaming = VornGuiObjects::Naming::Standard;
    static const char* name() { return "QWebView"; }
    static QObject* make(QWidget* parent, QScriptEngine* engine)
    {
        auto* view = new QWebEngineView(parent);
        auto* authenticator = new VORNAuthenticator(view, engine, QStringLiteral(VORN_VERSION));
        authenticator->conn(view);
        return VornLayoutPlacement::joinParentLayout(view);
    }
};

struct VornWebEnginePageMaker
{
    static constexpr VornGuiObjects::Naming kNaming = VornGuiObjects::Naming::Standard;
    static const char* name() { return "QWebPage"; }
    static QObject* make(QWidget* parent, QScriptEngine*) { return new QWebEnginePage(parent); }
};

struct VornPopupMaker
{
    static constexpr VornGuiObjects::Naming kNaming = VornGuiObjects::Naming::Standard;
    static const char* name() { return "QVORNWidget"; }
    static QObject* make(QWidget* parent, QScriptEngine* engine)
    {
        return VornLayoutPlacement::joinParentLayout(new QVORNWidget(engine, parent));
    }
};

// The form loader is a widget that is never shown: it stays out of layouts.
struct VornFormMaker
{
    static constexpr VornGuiObjects::Naming kNaming = VornGuiObjects::Naming::Short;
    static const char* name() { return "Ui"; }
    static QObject* make(QWidget* parent, QScriptEngine* engine) { return new QVORNUi(parent, engine); }
};

// The canvas reads no argument; the engine is its parent.
struct VornCanvasMaker
{
    static constexpr VornGuiObjects::Naming kNaming = VornGuiObjects::Naming::Short;
    static const char* name() { return "Painter"; }
    static QObject* make(QWidget*, QScriptEngine* engine)
    {
        return new QVORKPainter(VornGuiObjects::postOf(engine), engine);
    }
};

#endif
