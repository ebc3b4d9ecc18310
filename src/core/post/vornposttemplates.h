#ifndef VORNPOSTTEMPLATES_H
#define VORNPOSTTEMPLATES_H

#include <QCoreApplication>
#include <QScriptValue>
#include <QString>

class VornPostScriptLoader;
struct VornPostContext;

// Templates of a post: every "<!--=" expression "-->" in a text is evaluated
// in the post's engine and replaced by the text of its value. The dynamic
// flag tells the answer that at least one expression was evaluated.
class VornPostTemplates
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    VornPostTemplates(const VornPostContext& context, VornPostScriptLoader& scripts);

    QString processTemplate(QString& text, const QString& fileName);
    QString templateProc(const QScriptValue& templateByteArr, const QString& sname);
    QString procTmplFile(const QString& sname, bool* ok);

    bool isDynamic() const { return m_dynamic; }
    void clearDynamic() { m_dynamic = false; }

private:
    QString evaluateExpression(const QString& expression, const QString& fileName, int line);

    const VornPostContext& m_context;
    VornPostScriptLoader& m_scripts;
    bool m_dynamic = false;
};

#endif
