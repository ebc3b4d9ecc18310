/*
 * Loads forms with QUiLoader and hands their widgets to scripts as QObject wrappers. The wrappers
 * leave ownership with Qt and hide the children Qt Script would show by itself, so
 * setNamedChildren() adds them as properties by object name. ui_load() attaches a whole named
 * tree, findElem() one level. getStructForm() gives text instead, gathered in m_structure while
 * listStructure() recurses.
 */
#include "qvornui.h"

#include <QFile>
#include <QIcon>
#include <QScriptEngine>
#include <QUiLoader>

#include "vornscriptobjects.h"

namespace {

constexpr int kClassColumn = 20;

} // namespace

QVORNUi::QVORNUi(QWidget* parent, QScriptEngine* engine)
    : QWidget(parent)
    , m_engine(engine)
{
}

QScriptValue QVORNUi::wrap(QObject* object) const
{
    return m_engine->newQObject(object, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
}

void QVORNUi::setNamedChildren(QScriptValue& wrapper, const QObject* object, bool descend) const
{
    for (QObject* child : object->children()) {
        // An unnamed child is passed over with all that lies below it.
        if (child->objectName().isEmpty())
            continue;
        QScriptValue childWrapper = wrap(child);
        wrapper.setProperty(child->objectName(), childWrapper, QScriptValue::KeepExistingFlags);
        // The property set above refers to the same script object, so children attached now are
        // seen through it too.
        if (descend && !child->children().isEmpty())
            attachChildren(childWrapper, child);
    }
}

void QVORNUi::attachChildren(QScriptValue& wrapper, const QObject* object) const
{
    setNamedChildren(wrapper, object, true);
}

QScriptValue QVORNUi::ui_load(QString ui_fileName)
{
    auto* loader = new QUiLoader(this);
    if (!m_engine || !QFile::exists(ui_fileName))
        return QScriptValue();
    QFile file(ui_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QScriptValue();
    // Loaded without a parent, the form is a window of its own that this object does not delete;
    // hence the registration with the post below.
    QWidget* form = loader->load(&file, nullptr);
    if (!form)
        return QScriptValue();
    form->setWindowIcon(QIcon(QStringLiteral(":/img/favicon.png")));
    insertObjectToPost(m_engine, form);
    QScriptValue wrapper = wrap(form);
    attachChildren(wrapper, form);
    return wrapper;
}

QScriptValue QVORNUi::findElem(QWidget* wdgt, QString ui_fileName)
{
    if (!wdgt || !m_engine)
        return QScriptValue();
    QObject* found = wdgt->findChild<QObject*>(ui_fileName);
    if (!found)
        return QScriptValue(QScriptValue::NullValue);
    QScriptValue result = wrap(found);
    setNamedChildren(result, wdgt, false);
    return result;
}

// The objects are guarded where they are registered: deleted here, they
// leave the post's list and are not deleted again when it halts.
bool QVORNUi::deleteElem(QWidget* wdgt)
{
    if (!wdgt)
        return false;
    delete wdgt;
    return true;
}

// The root starts each path but gets no line itself. For a form `f` with a QWidget `panel` that
// holds a childless button, the text is `|`, then a line with `(QWidget)` padded to 20 characters
// and `f.panel`.
QString QVORNUi::getStructForm(QWidget* wdgt)
{
    m_structure = QStringLiteral("|\n");
    if (wdgt)
        listStructure(wdgt, wdgt->objectName());
    return m_structure.trimmed();
}

void QVORNUi::listStructure(const QObject* object, const QString& prefix)
{
    for (const QObject* child : object->children()) {
        if (child->objectName().isEmpty() || child->children().isEmpty())
            continue;
        const QString path = prefix + QLatin1Char('.') + child->objectName();
        m_structure += QStringLiteral("(%1)").arg(QLatin1String(child->metaObject()->className())).leftJustified(kClassColumn)
            + path + QLatin1Char('\n');
        listStructure(child, path);
    }
}
