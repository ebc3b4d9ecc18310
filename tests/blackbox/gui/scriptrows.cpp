/*
 * Generates a script that logs each expression's value between "row N: " and " :end", and cuts
 * that value out of the output again; both sides must keep the same markers.
 */
#include "scriptrows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

// The JSON array doubles as a JavaScript literal, and one arg call fills both places, so a "%2"
// inside an expression stays untouched.
QString ScriptRows::script(const QStringList& expressions)
{
    // The expressions run in a function of their own, so their variables
    // never meet the loop's.
    return QStringLiteral("(function (rows) {\n"
                          "    function evaluate(expression) {\n"
                          "        try { return String(eval(expression)); } catch (e) { return 'error ' + e; }\n"
                          "    }\n"
                          "    for (var row = 0; row < rows.length; ++row)\n"
                          "        post.log('i', 'row ' + row + ': ' + evaluate(rows[row]) + ' :end');\n"
                          "    post.log('i', '%2');\n"
                          "})(%1);\n")
        .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(expressions)).toJson(QJsonDocument::Compact)),
             doneLine());
}

QString ScriptRows::result(const QString& output, int index)
{
    // The colon keeps row 1 from matching row 10; the dot stops at a line break, so a value of
    // several lines gives empty text.
    const QRegularExpression line(QStringLiteral("row %1: (.*) :end").arg(index));
    return line.match(output).captured(1);
}
