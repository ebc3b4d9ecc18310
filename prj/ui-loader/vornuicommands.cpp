/*
 * Carries out a map of commands on a form's objects. processMap walks the map recursively: a
 * nested map is applied to the objects its key names, and other values are tried as a property,
 * then a built-in command, then a one-argument method. A built-in group returns true once it has
 * consumed the key, even if it could only send an error message, and false to let the next one
 * try. Restoring and centring are just noted in the Walk during the recursion and done by
 * processMap at the end, after pending events have run.
 */
#include "vornuicommands.h"

#include <QBitmap>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMetaMethod>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTableWidget>
#include <QUrl>

#include "vornuifade.h"
#include "vornuigeometry.h"
#include "vornuireports.h"
#include "vornuirequests.h"
#include "vornuistate.h"

namespace {

// The walk lets queued calls (reports, timers) run after each map.
constexpr int kSettleMs = 50;

// The strings are looked up under the context "Loader_ui", so translations have to list them there
// and not under this class.
QString tr(const char* text)
{
    return QCoreApplication::translate("Loader_ui", text);
}

// The text is appended after arg has run, so a percent sign inside it, from an object name for
// example, is not taken for a placeholder.
QString atLine(int line, const QString& text)
{
    return QStringLiteral("line %1: ").arg(line) + text;
}

bool isText(const QVariant& value)
{
    return value.userType() == QMetaType::QString;
}

// Both types count because toList and toStringList convert either one; callers can use whichever
// they need after this test.
bool isList(const QVariant& value)
{
    return value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList;
}

// Whether placing child under parent would make child its own ancestor.
bool closesLoop(const QObject* child, const QObject* parent)
{
    // The search starts at the new parent itself, so placing an object under itself is a loop too.
    // For C inside B inside A, placing A under C checks C, B, then A and returns true.
    for (const QObject* up = parent; up; up = up->parent()) {
        if (up == child)
            return true;
    }
    return false;
}

} // namespace

void VornUiCommands::settleEvents()
{
    // Returns as soon as no events are pending; 50 ms is the limit after which no further round is
    // started, not a fixed wait. Slots and timers run in here and may change the form.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kSettleMs);
}

void VornUiCommands::processMap(QObject* target, const QVariant& message) const
{
    if (!target || message.userType() != QMetaType::QVariantMap)
        return;
    // Each call has its own Walk, so a processMap started by an event handled in settleEvents
    // cannot change what this call has noted.
    Walk walk;
    walkMap(target, message, walk);
    // Once for the whole map: a pause per nested map let later messages run
    // inside the walk of an earlier one.
    settleEvents();
    // Restoring comes before centring: with both requested, the window takes its saved size first
    // and is then centred with that size. The other order would let the saved position replace the
    // centred one.
    if (walk.restore)
        m_parts.geometry.restore();
    if (walk.center)
        centerWindow(m_parts.state.formRoot);
}

void VornUiCommands::walkMap(QObject* target, const QVariant& message, Walk& walk) const
{
    const QVariantMap map = message.toMap();
    // The map hands out its keys in sorted order, not in the order the sender wrote them, so
    // "addItem" comes before "clear" in any map. Commands that need another order have to go in
    // separate maps.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        if (isList(value) && key == QLatin1String("gets")) {
            m_parts.requests.gets(value.toList());
            break;
        }
        if (value.userType() == QMetaType::QVariantMap) {
            // These four keys are requests only on the form's root and only with a map as value.
            // On any other target the same key is taken as an object name.
            if (target == m_parts.state.formRoot
                && (key == QLatin1String("set") || key == QLatin1String("get") || key == QLatin1String("con")
                    || key == QLatin1String("$cn")))
                m_parts.requests.request(key, value.toMap());
            else
                visitNamed(target, key, value, walk);
            continue;
        }
        // The key is compared without regard to case, so "signal" and "SIGNAL" both connect; this
        // comes before the property attempt, which would otherwise store the text on the target.
        if (isText(value) && key.compare(QLatin1String("SIGNAL"), Qt::CaseInsensitive) == 0) {
            connectSignal(target, value.toString());
            continue;
        }
        setOrCommand(target, key, value, &walk);
    }
}

// The walk for objects that are not widgets, such as layouts or actions. It tries just the
// built-ins that work on a plain QObject, so widget, table, geometry and window commands are
// refused here.
void VornUiCommands::walkObjectMap(QObject* target, const QVariant& message, Walk& walk) const
{
    const QVariantMap map = message.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString& key = it.key();
        const QVariant& value = it.value();
        if (value.userType() == QMetaType::QVariantMap) {
            visitNamed(target, key, value, walk);
            continue;
        }
        if (isText(value) && key.compare(QLatin1String("SIGNAL"), Qt::CaseInsensitive) == 0) {
            connectSignal(target, value.toString());
            continue;
        }
        // The order matters and stops at the first success. setProperty returns true just for a
        // declared property that takes the value; for an undeclared name it stores a dynamic
        // property and returns false, so the key goes on to the commands and methods.
        if (target->setProperty(key.toLatin1().constData(), value) || objectBuiltIn(target, key, value)
            || invokeWithValue(target, key, value))
            continue;
        refuseKey(__LINE__, target, key, value);
    }
}

bool VornUiCommands::visitNamed(QObject* target, const QString& key, const QVariant& value, Walk& walk) const
{
    // Widgets have precedence: other objects are searched only if no widget has the name. Every
    // match gets the same map, so a name shared by three buttons sets all three.
    const QList<QWidget*> widgets = m_parts.requests.findWidgets(target, key);
    for (QWidget* widget : widgets)
        walkMap(widget, value, walk);
    if (!widgets.isEmpty())
        return true;
    const QObjectList objects = m_parts.requests.findObjects(target, key);
    for (QObject* object : objects)
        walkObjectMap(object, value, walk);
    if (!objects.isEmpty())
        return true;
    // Just one message is sent for the whole nested map; its keys are skipped.
    m_parts.state.send(atLine(__LINE__, tr("не найден виджет с именем %1").arg(key)));
    return false;
}

bool VornUiCommands::connectSignal(QObject* target, const QString& signature) const
{
    // Normalizing removes spaces and reference decoration, so "clicked( bool )" is found as
    // "clicked(bool)". The lookup compares exact signatures and needs the parameter list:
    // "clicked" alone is not found.
    const QByteArray signal = QMetaObject::normalizedSignature(signature.toLatin1().constData());
    const int signalIndex = target->metaObject()->indexOfSignal(signal.constData());
    if (signalIndex < 0) {
        m_parts.state.send(tr("не найден сигнал %1.%2").arg(target->objectName(), signature));
        return false;
    }
    // The loader's slot is chosen by argument types alone: "clicked(bool)" leads to "s(bool)" and
    // "textChanged(QString)" to "s(QString)". A signal with a new argument list needs a matching
    // slot named s in the loader.
    const QByteArray slot = "s" + signal.mid(signal.indexOf('('));
    QObject* loader = m_parts.state.loader;
    const int slotIndex = loader->metaObject()->indexOfSlot(slot.constData());
    if (slotIndex < 0) {
        m_parts.state.send(tr("не найден слот %1").arg(QString::fromLatin1(slot)));
        return false;
    }
    // Queued, so the slot runs from the event loop and not inside the code that emitted the
    // signal. Connecting the same signal again adds a second connection, and the slot then runs
    // twice per emission.
    const QMetaMethod signalMethod = target->metaObject()->method(signalIndex);
    const bool connected = bool(QObject::connect(target, signalMethod, loader, loader->metaObject()->method(slotIndex),
                                                 Qt::QueuedConnection));
    // The outcome is reported for success and failure alike; the message below comes in addition
    // when the connection failed.
    m_parts.reports.reportSignal(target, connected, signalIndex);
    if (!connected)
        m_parts.state.send(tr("сигнал %1.%2 не соеденен со слотом)").arg(target->objectName(), signature));
    return connected;
}

void VornUiCommands::setOrCommand(QObject* target, const QString& key, const QVariant& value, Walk* walk) const
{
    // A declared property wins over a command or method of the same name. An undeclared name
    // leaves a dynamic property on the target and still falls through to the attempts below.
    if (target->setProperty(key.toLatin1().constData(), value))
        return;
    QWidget* widget = qobject_cast<QWidget*>(target);
    // Built-ins are tried before methods so that they can replace a slot of the same name, as
    // "clear" does for tables. A target that is no widget goes straight to the method call.
    if (widget && builtIn(Command {widget, key, value, *walk}))
        return;
    if (invokeWithValue(target, key, value))
        return;
    refuseKey(__LINE__, target, key, value);
}

void VornUiCommands::refuseKey(int line, const QObject* target, const QString& key, const QVariant& value) const
{
    // The number passed in is the caller's own position, which tells whether the widget walk or
    // the object walk refused the key.
    m_parts.state.send(QStringLiteral("%1: ").arg(line)
                       + tr("не найдено свойство или метод %1.%2, поддерживающего тип %3 (%4)")
                             .arg(target->objectName(), key, QLatin1String(value.typeName()))
                             .arg(value.userType()));
}

bool VornUiCommands::builtIn(const Command& command) const
{
    // The first group that returns true ends the search, so a key handled by an earlier group
    // never reaches a later one.
    return objectBuiltIn(command.target, command.key, command.value) || widgetCommand(command) || tableCommand(command)
           || geometryCommand(command) || windowCommand(command);
}

bool VornUiCommands::objectBuiltIn(QObject* target, const QString& key, const QVariant& value) const
{
    // The key only has to start with "i" and contain "installEvent". A map cannot hold one key
    // twice, so "installEvent1" and "installEvent2" let a single map watch two objects; the key is
    // passed on to the report.
    if (key.startsWith(QLatin1Char('i')) && key.contains(QLatin1String("installEvent")))
        return isText(value) && watch(target, key, value.toString(), true);
    if (key == QLatin1String("removeEvent"))
        return isText(value) && watch(target, key, value.toString(), false);
    if (key == QLatin1String("setParent"))
        return isText(value) && setParent(target, value.toString());
    QLayout* layout = qobject_cast<QLayout*>(target);
    // A layout's setGeometry is no slot and cannot be reached by invokeMethod, so it is called
    // here directly.
    if (key == QLatin1String("setGeometry") && layout && value.userType() == QMetaType::QRect) {
        layout->setGeometry(value.toRect());
        return true;
    }
    return false;
}

bool VornUiCommands::watch(QObject* target, const QString& key, const QString& name, bool on) const
{
    // Searches the target's descendants at all depths, but not the target itself.
    const QObjectList found = target->findChildren<QObject*>(name);
    if (found.isEmpty()) {
        m_parts.state.send(atLine(__LINE__, tr("не найден виджет %1").arg(name)));
        // True although nothing was done: the key was understood and the problem is already
        // reported, so the caller must not report an unknown key as well.
        return true;
    }
    if (found.size() > 1)
        m_parts.state.send(tr("не определен виджет %1, их несколько (%2)").arg(name).arg(found.size()));
    QObject* watched = found.first();
    if (!on) {
        if (found.size() == 1)
            watched->removeEventFilter(m_parts.state.loader);
        return true;
    }
    // With several matches no filter is installed, and the report below carries false. Installing
    // the same filter again does not make it run twice; Qt just moves it to the front.
    if (found.size() == 1)
        watched->installEventFilter(m_parts.state.loader);
    m_parts.reports.reportEvent(watched, key, found.size() == 1);
    return true;
}

// The new parent is looked up in the whole form: below the target only
// ever finds the target's own descendants, which would close a loop.
bool VornUiCommands::setParent(QObject* target, const QString& name) const
{
    const QObjectList found = m_parts.requests.findObjects(m_parts.state.formRoot, name);
    if (found.isEmpty()) {
        m_parts.state.send(atLine(__LINE__, tr("не найден виджет %1").arg(name)));
        return true;
    }
    // An ambiguous name changes nothing, since taking the first match could move the target into
    // the wrong place.
    if (found.size() > 1) {
        m_parts.state.send(tr("не определен виджет %1, их несколько %2").arg(name).arg(found.size()));
        return true;
    }
    QObject* parent = found.first();
    // Checked before either setParent call, because a cycle of parents would break ownership and
    // make walks up the tree endless.
    if (closesLoop(target, parent)) {
        m_parts.state.send(tr("виджет %1 не может стать дочерним для %2").arg(target->objectName(), name));
        return true;
    }
    QWidget* widget = qobject_cast<QWidget*>(target);
    QWidget* parentWidget = qobject_cast<QWidget*>(parent);
    if (widget && parentWidget) {
        // QWidget::setParent hides the widget, so its visibility is read beforehand and put back
        // afterwards. The new parent also takes over ownership and deletes the widget with itself.
        const bool visible = widget->isVisible();
        widget->setParent(parentWidget);
        widget->setVisible(visible);
    } else if (!widget) {
        // An object that is no widget may go under any parent, but a widget needs a widget as
        // parent; that last combination is refused below.
        target->setParent(parent);
    } else {
        m_parts.state.send(tr("виджет %1 не может стать дочерним для %2").arg(target->objectName(), name));
    }
    return true;
}

bool VornUiCommands::widgetCommand(const Command& command) const
{
    QWidget* target = command.target;
    const QString& key = command.key;
    const QVariant& value = command.value;
    // Keys without a type test ignore their value, so "close" with false still closes. For a key
    // with a type test, a value of another type falls to the final else and is offered to the
    // later groups and to the methods.
    if (key == QLatin1String("adjustSize"))
        target->adjustSize();
    else if (key == QLatin1String("clearMask"))
        target->clearMask();
    else if (key == QLatin1String("close"))
        target->close();
    else if (key == QLatin1String("lower"))
        target->lower();
    else if (key == QLatin1String("raise"))
        target->raise();
    else if (key == QLatin1String("repaint"))
        target->repaint();
    else if (key == QLatin1String("updateGeometry"))
        target->updateGeometry();
    else if (key == QLatin1String("setFocus"))
        target->setFocus(Qt::OtherFocusReason);
    else if (key == QLatin1String("contentsRect"))
        m_parts.reports.reportMethod(target, key, target->contentsRect());
    else if (key == QLatin1String("mask"))
        m_parts.reports.reportMethod(target, key, target->mask());
    else if (key == QLatin1String("grab") && value.userType() == QMetaType::QRect)
        m_parts.reports.reportMethod(target, key, target->grab(value.toRect()));
    else if (key == QLatin1String("setMask") && value.userType() == QMetaType::QBitmap)
        target->setMask(value.value<QBitmap>());
    else if (key == QLatin1String("setMask") && value.userType() == QMetaType::QRegion)
        target->setMask(value.value<QRegion>());
    else if (key == QLatin1String("openUrl") && (isText(value) || value.userType() == QMetaType::QUrl))
        QDesktopServices::openUrl(isText(value) ? QUrl::fromUserInput(value.toString()) : value.toUrl());
    else if (key == QLatin1String("setWindowIcon") && isText(value)) {
        // The icon goes to the form's root, whichever widget the command was sent to.
        if (QFile::exists(value.toString()) && m_parts.state.formRoot)
            m_parts.state.formRoot->setWindowIcon(QIcon(value.toString()));
        else
            m_parts.state.send(QStringLiteral("setWindowIcon: ") + tr("не найден файл %1").arg(value.toString()));
    } else if (key == QLatin1String("scroll") && isList(value)) {
        const QVariantList args = value.toList();
        // The size is tested first so that at(0) and at(1) exist. The types have to be exactly
        // int: [0, -20] moves the contents up by 20 pixels, while [0.0, -20.0] or a list of
        // strings is answered with an error.
        const bool ints = args.size() >= 2 && args.at(0).userType() == QMetaType::Int
            && args.at(1).userType() == QMetaType::Int;
        // Without a rectangle Qt moves the child widgets along with the contents; with one it
        // scrolls just that area and leaves the children in place.
        if (ints && args.size() == 2)
            target->scroll(args.at(0).toInt(), args.at(1).toInt());
        else if (ints && args.size() == 3 && args.at(2).userType() == QMetaType::QRect)
            target->scroll(args.at(0).toInt(), args.at(1).toInt(), args.at(2).toRect());
        else
            m_parts.state.send(tr("%1.%2 не правильное количество или тип аргументов").arg(target->objectName(), key));
    } else
        return false;
    return true;
}

bool VornUiCommands::tableCommand(const Command& command) const
{
    const QString& key = command.key;
    const QVariant& value = command.value;
    QComboBox* combo = qobject_cast<QComboBox*>(command.target);
    QTableWidget* table = qobject_cast<QTableWidget*>(command.target);
    // Each branch tests the widget's class along with the key, so "clear" on a line edit matches
    // neither and goes on to its own slot.
    if (combo && key == QLatin1String("addItems") && isList(value)) {
        combo->addItems(value.toStringList());
    } else if (combo && key == QLatin1String("addItem") && isText(value)) {
        m_parts.state.send(combo->objectName());
        combo->addItem(value.toString());
    } else if (combo && key == QLatin1String("clear")) {
        combo->clear();
    } else if (table && key == QLatin1String("clear")) {
        // Removes just the rows. QTableWidget::clear would keep empty rows and wipe the header
        // items, so this branch has to catch the key before the method call does.
        while (table->rowCount() > 0)
            table->removeRow(0);
    } else if (table && key == QLatin1String("appendRow") && isList(value)) {
        appendRow(table, value.toList(), key, -1);
    } else if (table && key == QLatin1String("appendRows") && isList(value)) {
        // Sorting is switched off for the whole batch. appendRow then finds it off and leaves it
        // off, so the table is sorted once at the end and not after each row.
        const bool sorting = table->isSortingEnabled();
        table->setSortingEnabled(false);
        const QVariantList rows = value.toList();
        // Each row is checked by itself: if the second of three is no list, index 1 is reported
        // and the other two are still added.
        for (int i = 0; i < rows.size(); ++i)
            appendRow(table, rows.at(i).toList(), key, rows.at(i).userType() == QMetaType::QVariantList ? -1 : i);
        table->setSortingEnabled(sorting);
    } else if (table && key == QLatin1String("setSortingEnabled") && value.userType() == QMetaType::Bool) {
        table->setSortingEnabled(value.toBool());
    } else if (table && key == QLatin1String("scrollTo") && value.userType() == QMetaType::Bool) {
        // True means the last row, false the first: of 10 rows, true takes row 9. In an empty
        // table, or where column 0 has no item, item returns null and nothing scrolls.
        if (QTableWidgetItem* item = table->item(value.toBool() ? table->rowCount() - 1 : 0, 0))
            table->scrollToItem(item, QAbstractItemView::EnsureVisible);
    } else {
        return false;
    }
    return true;
}

// notList >= 0: the element at that index of "appendRows" was no list.
void VornUiCommands::appendRow(QWidget* widget, const QVariantList& row, const QString& key, int notList) const
{
    // The cast is unchecked; the caller has to pass a QTableWidget, as tableCommand does after its
    // qobject_cast.
    QTableWidget* table = static_cast<QTableWidget*>(widget);
    if (notList >= 0) {
        m_parts.state.send(tr("%1.%2[%3] не является массивом").arg(table->objectName(), key).arg(notList));
        return;
    }
    // Checked before insertRow, so a row of the wrong length leaves no partly filled row behind.
    if (row.size() != table->columnCount()) {
        m_parts.state.send(tr("количество столбцов в таблице не соответствует принятым данным. принято %1, ожидалось %2")
                               .arg(row.size())
                               .arg(table->columnCount()));
        return;
    }
    // With sorting on, the table could move the new row as soon as its sort column is set, and the
    // remaining cells would land in another row.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    const int at = table->rowCount();
    table->insertRow(at);
    for (int column = 0; column < row.size(); ++column) {
        auto* item = new QTableWidgetItem(QString());
        // Set as a variant and not as text, so numbers keep their type and sort by value: 9 comes
        // before 10, whereas the text "10" would come before "9".
        item->setData(Qt::DisplayRole, row.at(column));
        // The table takes ownership of the item.
        table->setItem(at, column, item);
    }
    table->setSortingEnabled(sorting);
}

bool VornUiCommands::geometryCommand(const Command& command) const
{
    const QString& key = command.key;
    const QVariant& value = command.value;
    if (key == QLatin1String("restoreGeometry")) {
        bool isInt = false;
        const int number = value.toInt(&isInt);
        if (isText(value)) {
            // A text names the file's suffix, and restoring is requested only if setSuffix accepts
            // it; a refused suffix also cancels a request made earlier in the same walk.
            command.walk.restore = m_parts.geometry.setSuffix(value.toString());
        } else if (value.userType() == QMetaType::Bool) {
            command.walk.restore = true;
        } else if (isInt) {
            // A number is a switch: 1 requests the restore, 0 withdraws it.
            command.walk.restore = number != 0;
        } else {
            return false;
        }
    } else if (key == QLatin1String("restoreGeometryFile") && isText(value)) {
        // Changes the suffix for later saves and restores without asking for a restore now.
        m_parts.geometry.setSuffix(value.toString());
    } else if (key == QLatin1String("saveGeometry")) {
        // Saving happens at once, while restoring waits for the end of the walk.
        m_parts.geometry.save();
    } else if (key == QLatin1String("setMaximized")) {
        // Fills the primary screen's area outside task bars by size alone; the window state stays
        // as it was, unlike with "showMaximized".
        if (QScreen* screen = QGuiApplication::primaryScreen())
            command.target->setGeometry(screen->availableGeometry());
    } else if (key == QLatin1String("setWindowToCenter")) {
        // What gets centred is the form's root, not the target of the command.
        command.walk.center = true;
    } else {
        return false;
    }
    return true;
}

bool VornUiCommands::windowCommand(const Command& command) const
{
    QWidget* target = command.target;
    const QString& key = command.key;
    const QVariant& value = command.value;
    const bool milliseconds = value.userType() == QMetaType::Int;
    if (key == QLatin1String("showMinimized")) {
        target->showMinimized();
        return true;
    }
    if (key == QLatin1String("showMaximized") || key == QLatin1String("showFullScreen")
        || key == QLatin1String("showNormal")) {
        // The key is itself the slot's name, so one call serves all three. The direct connection
        // makes it run before the repaint that follows.
        QMetaObject::invokeMethod(target, key.toLatin1().constData(), Qt::DirectConnection);
        target->repaint();
        target->resize(target->size());
        return true;
    }
    if ((key == QLatin1String("softShow") || key == QLatin1String("softHide")) && milliseconds) {
        // Both calls return false while a fade is running. The key still counts as handled, and
        // the sender is told only when the state is linked.
        const bool started = key == QLatin1String("softShow") ? m_parts.fade.softShow(target, value.toInt())
                                                               : m_parts.fade.softHide(target, value.toInt());
        if (!started && m_parts.state.linked())
            m_parts.state.send(tr("еще не закончено softOpacity с %1").arg(m_parts.fade.fadingName()));
        return true;
    }
    return false;
}

void VornUiCommands::centerWindow(QWidget* widget) const
{
    if (!widget)
        return;
    // A child widget's position is relative to its parent, so screen coordinates would misplace
    // it.
    if (!widget->isWindow()) {
        if (m_parts.state.linked())
            m_parts.state.send(tr("виджет %1 не является окном").arg(widget->objectName()));
        return;
    }
    // Keeps the window on the screen that holds its centre. screenAt returns null if that point is
    // on no screen, for example after a monitor was unplugged; the primary screen is used then.
    QScreen* screen = QGuiApplication::screenAt(widget->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // On an available area of 1920 by 1040 at 0,0 the centre is 959,519; an 800 by 600 widget has
    // its own centre at 399,299, so it moves to 560,220.
    const QPoint shift = screen->availableGeometry().center() - widget->rect().center();
    widget->move(shift);
    widget->raise();
}

bool VornUiCommands::invokeWithValue(QObject* object, const QString& name, const QVariant& value)
{
    // The method has to be known to Qt's meta-object system, as slots, signals and invokable
    // methods are; an ordinary member function is not found.
    const QByteArray method = name.toLatin1();
    const int type = value.userType();
    switch (type) {
    case QMetaType::UnknownType:
        // An invalid value means a call without arguments.
        return QMetaObject::invokeMethod(object, method.constData(), Qt::AutoConnection);
    case QMetaType::Double: {
        if (QMetaObject::invokeMethod(object, method.constData(), Qt::AutoConnection,
                                      QGenericArgument("double", value.constData())))
            return true;
        // A double is tried as float when no method takes double. Other types get no second
        // attempt: an int 40 finds setValue(int), but 40.0 does not.
        const float single = value.toFloat();
        return QMetaObject::invokeMethod(object, method.constData(), Qt::AutoConnection, Q_ARG(float, single));
    }
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::QChar: case QMetaType::QVariantList: case QMetaType::QString:
    case QMetaType::QStringList: case QMetaType::QByteArray: case QMetaType::QDate: case QMetaType::QTime:
    case QMetaType::QDateTime: case QMetaType::QLocale: case QMetaType::QRect: case QMetaType::QRectF:
    case QMetaType::QSize: case QMetaType::QSizeF: case QMetaType::QLine: case QMetaType::QLineF:
    case QMetaType::QPoint: case QMetaType::QPointF: case QMetaType::QRegExp:
        // invokeMethod does not convert arguments, so the type name and the data pointer both have
        // to come from the same variant. A type added to this list must be one whose name matches
        // the method's parameter exactly.
        return QMetaObject::invokeMethod(object, method.constData(), Qt::AutoConnection,
                                         QGenericArgument(QMetaType::typeName(type), value.constData()));
    default:
        return false;
    }
}
