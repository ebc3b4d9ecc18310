/*
 * Builds the maps that tell the driver about events, signals and method values of the form's
 * objects, and turns objects and table items into maps that can travel as values. The report
 * methods share one path: check the link, check that the object has a name, then hand a single map
 * to the shared send function. The name is what identifies the object in a report, so an unnamed
 * one is refused with a text instead. The two static converters use no shared state and return an
 * invalid variant for null.
 */
#include "vornuireports.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSize>
#include <QTableWidget>
#include <QTableWidgetItem>

#include "vornuistate.h"

namespace {

QString tr(const char* text)
{
    // The context is a fixed string, so translations have to be filed under it; without a match
    // translate() returns the source text.
    return QCoreApplication::translate("Loader_ui", text);
}

} // namespace

bool VornUiReports::named(const QObject* source) const
{
    if (source && !source->objectName().isEmpty())
        return true;
    m_state.send(tr("нет имени источника сигнала"));
    return false;
}

void VornUiReports::reportEvent(QObject* source, const QString& event, const QVariant& val, const QString& extraKey,
                                const QVariant& extraVal) const
{
    // The link is tested first, so that named() does not send its refusal text while no driver is
    // connected.
    if (!m_state.linked() || !named(source))
        return;
    QVariantMap report {{QStringLiteral("objectName"), source->objectName()},
                        {QStringLiteral("event"), event},
                        {QStringLiteral("val"), val}};
    // insert() replaces an existing entry: an extraKey of "val" would overwrite the value above.
    if (!extraKey.isEmpty())
        report.insert(extraKey, extraVal);
    m_state.send(report);
}

void VornUiReports::reportSignal(QObject* sender, const QVariant& values, int signalIndex) const
{
    if (!m_state.linked() || !named(sender))
        return;
    const QMetaObject* meta = sender->metaObject();
    // The index counts inherited methods too, as QMetaObject::method() does. An index out of
    // range, such as -1, gives an empty signature, and the report still goes out.
    const QString signature = signalIndex >= 0 && signalIndex < meta->methodCount()
        ? QString::fromLatin1(meta->method(signalIndex).methodSignature())
        : QString();
    m_state.send(QVariantMap {{QStringLiteral("objectName"), sender->objectName()},
                              {QStringLiteral("signal"), signature},
                              {QStringLiteral("values"), values}});
}

void VornUiReports::reportMethod(QObject* target, const QString& name, const QVariant& value) const
{
    if (!m_state.linked() || !named(target))
        return;
    m_state.send(QVariantMap {{QStringLiteral("objectName"), target->objectName()},
                              {QStringLiteral("metod"), name},
                              {QStringLiteral("values"), value}});
}

QVariant VornUiReports::objectPropertiesToMap(const QObject* object)
{
    if (!object)
        return QVariant();
    QVariantMap map;
    const QMetaObject* meta = object->metaObject();
    // Starting at 0 instead of propertyOffset() takes in the inherited properties as well. Dynamic
    // properties are not part of the meta-object and stay out.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        map.insert(QString::fromLatin1(property.name()), property.read(object));
    }
    return map;
}

QVariant VornUiReports::tableItemToMap(const QTableWidgetItem* item)
{
    if (!item)
        return QVariant();
    QTableWidget* table = item->tableWidget();
    // These seven keys are present for every item. One that belongs to no table has no position
    // and reports -1 for column and row; one without a check state reports 0, the same number as
    // Qt::Unchecked.
    QVariantMap map {{QStringLiteral("column"), table ? item->column() : -1},
                     {QStringLiteral("row"), table ? item->row() : -1},
                     {QStringLiteral("isSelected"), item->isSelected()},
                     {QStringLiteral("flags"), uint(item->flags())},
                     {QStringLiteral("text"), item->data(Qt::DisplayRole).toString()},
                     {QStringLiteral("checkState"), item->data(Qt::CheckStateRole).toInt()},
                     {QStringLiteral("type"), item->type()}};
    const QIcon icon = item->data(Qt::DecorationRole).value<QIcon>();
    if (!icon.isNull())
        map.insert(QStringLiteral("icon"), icon);
    const QString statusTip = item->data(Qt::StatusTipRole).toString();
    if (!statusTip.isEmpty())
        map.insert(QStringLiteral("statusTip"), statusTip);
    const QString whatsThis = item->data(Qt::WhatsThisRole).toString();
    if (!whatsThis.isEmpty())
        map.insert(QStringLiteral("whatsThis"), whatsThis);
    const QFont font = item->data(Qt::FontRole).value<QFont>();
    if (!font.family().isEmpty())
        map.insert(QStringLiteral("font"), font);
    // An unset role converts to 0, which is no alignment flag at all, so the key is left out.
    const int alignment = item->data(Qt::TextAlignmentRole).toInt();
    if (alignment != 0)
        map.insert(QStringLiteral("textAlignment"), alignment);
    const QColor background = item->data(Qt::BackgroundRole).value<QColor>();
    if (background.value() != 0)
        map.insert(QStringLiteral("backgroundColor"), background);
    const QColor foreground = item->data(Qt::ForegroundRole).value<QColor>();
    if (foreground.value() != 0)
        map.insert(QStringLiteral("textColor"), foreground);
    // An unset role gives QSize(-1, -1) and no key. One side of 0 or more is enough, so a hint of
    // 120 x -1 is reported.
    const QSize sizeHint = item->data(Qt::SizeHintRole).toSize();
    if (sizeHint.width() >= 0 || sizeHint.height() >= 0)
        map.insert(QStringLiteral("sizeHint"), sizeHint);
    return map;
}
