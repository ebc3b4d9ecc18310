/*
 * Fills the tables from which script engines get their constructors in the desktop program. The
 * host's entries go in first, then the GUI types, which are split between the by-name table and
 * the install_gui table, and last the widget classes. Each entry pairs a script name with the
 * address of a registration function. Nothing is constructed here: a widget or layout comes into
 * being only when its maker is called.
 */
#include "vorndesktopconstructors.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QColumnView>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDial>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolBox>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "qvornwebviewwrapper.h"
#include "vornguiconstructors.h"
#include "vornguimakers.h"
#include "vornguitypes.h"
#include "vornhostconstructors.h"
#include "vornlayoutplacement.h"
#include "vornnamedconstructors.h"
#include "vornwidgetwrapper.h"

namespace {

using Installers = QVector<VornGuiConstructors::Installer>;

// Registration function for a widget class that needs no maker of its own; VornPlainWidget
// supplies the maker. Naming plain<QLabel> in the table is enough to instantiate the wrapper for
// QLabel.
template <typename T>
constexpr VornGuiConstructors::Installer plain = VornWidgetWrapper<VornPlainWidget<T>>::registerWrapper;

// The same for a class with its own maker, which is passed to the wrapper directly. Layouts, web
// pages and other special cases go this way.
template <typename Maker>
constexpr VornGuiConstructors::Installer made = VornWidgetWrapper<Maker>::registerWrapper;

// Maker for QFormLayout with the members a wrapper takes from its maker type: the naming rule, the
// script name and the function that creates the object.
struct FormLayoutMaker
{
    static constexpr VornGuiObjects::Naming kNaming = VornGuiObjects::Naming::Standard;
    static const char* name() { return "QFormLayout"; }
    static QObject* make(QWidget* parent, QScriptEngine*)
    {
        // Constructing the layout with a parent already sets it on that widget if the widget has
        // no layout yet. The script gets what takeChildren returns, not the bare new object.
        return VornLayoutPlacement::takeChildren(new QFormLayout(parent));
    }
};

// Enters the widget, layout and web classes in the install_gui table. A new class needs one row
// here, with plain or made according to whether it has its own maker.
void addWidgetClasses()
{
    const std::pair<const char*, VornGuiConstructors::Installer> widgets[] = {
        {"QMainWindow", plain<QMainWindow>}, {"QDockWidget", plain<QDockWidget>},
        {"QFrame", plain<QFrame>}, {"QLabel", plain<QLabel>},
        {"QToolBox", plain<QToolBox>}, {"QWidget", plain<QWidget>},
        {"QCalendarWidget", plain<QCalendarWidget>}, {"QCheckBox", plain<QCheckBox>},
        {"QColumnView", plain<QColumnView>}, {"QComboBox", plain<QComboBox>},
        {"QCommandLinkButton", plain<QCommandLinkButton>}, {"QDateEdit", plain<QDateEdit>},
        {"QDateTimeEdit", plain<QDateTimeEdit>}, {"QDial", plain<QDial>},
        {"QDialogButtonBox", plain<QDialogButtonBox>}, {"QDoubleSpinBox", plain<QDoubleSpinBox>},
        {"QFontComboBox", plain<QFontComboBox>}, {"QGraphicsView", plain<QGraphicsView>},
        {"QGroupBox", plain<QGroupBox>}, {"QLCDNumber", plain<QLCDNumber>},
        {"QLineEdit", plain<QLineEdit>}, {"QListView", plain<QListView>},
        {"QListWidget", plain<QListWidget>}, {"QMdiArea", plain<QMdiArea>},
        {"QPlainTextEdit", plain<QPlainTextEdit>}, {"QProgressBar", plain<QProgressBar>},
        {"QPushButton", plain<QPushButton>}, {"QRadioButton", plain<QRadioButton>},
        {"QScrollArea", plain<QScrollArea>}, {"QScrollBar", plain<QScrollBar>},
        {"QSlider", plain<QSlider>}, {"QSpinBox", plain<QSpinBox>},
        {"QStackedWidget", plain<QStackedWidget>}, {"QTabWidget", plain<QTabWidget>},
        {"QTableView", plain<QTableView>}, {"QTableWidget", plain<QTableWidget>},
        {"QTextBrowser", plain<QTextBrowser>}, {"QTextEdit", plain<QTextEdit>},
        {"QTimeEdit", plain<QTimeEdit>}, {"QToolButton", plain<QToolButton>},
        {"QTreeView", plain<QTreeView>}, {"QTreeWidget", plain<QTreeWidget>},
        {"QBoxLayout", made<VornBoxLayout>}, {"QHBoxLayout", made<VornHBoxLayout>},
        {"QVBoxLayout", made<VornVBoxLayout>}, {"QFormLayout", made<FormLayoutMaker>},
        {"QWebPage", made<VornWebEnginePageMaker>}, {"QVORNWidget", made<VornPopupMaker>},
        {"QVORNUi", made<VornFormMaker>}, {"QVORKPainter", made<VornCanvasMaker>},
    };
    // A row carries a single installer, while the table takes a list, so each is wrapped in a list
    // of one.
    for (const auto& widget : widgets)
        VornGuiConstructors::add(QLatin1String(widget.first), Installers{widget.second});
    // A web view name brings three installers at once, so a post that asks for the view gets the
    // page class as well. The name QWebPage above brings the page alone.
    const Installers webViews{QVORNWebViewWrapper::registerWrapper, made<VornWebEngineViewMaker>,
                              made<VornWebEnginePageMaker>};
    VornGuiConstructors::add(QStringLiteral("QWebView"), webViews);
    VornGuiConstructors::add(QStringLiteral("QVORNWebView"), webViews);
}

} // namespace

void VornDesktopConstructors::add()
{
    VornHostConstructors::add();
    // These go to the by-name table, whereas the next loop fills the install_gui table from a
    // separate list.
    for (const VornGuiTypes::Named& type : VornGuiTypes::all())
        VornNamedConstructors::add(QLatin1String(type.name), type.installer);
    for (const VornGuiTypes::Named& type : VornGuiTypes::byInstallGui())
        VornGuiConstructors::add(QLatin1String(type.name), Installers{type.installer});
    addWidgetClasses();
}
