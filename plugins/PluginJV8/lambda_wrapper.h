#ifndef LAMBDA_WRAPPER_H
#define LAMBDA_WRAPPER_H

#include <QJSValue>
#include <QObject>

#include <functional>

class QJSEngine;

// Native callables made callable from a QML/JS engine, one per arity, and
// the call-site queries of the host console (file, line, file_line) for the
// code of that engine. Lives as a child of its engine.
class Lambda_Wrapper : public QObject
{
    Q_OBJECT
public:
    explicit Lambda_Wrapper(QJSEngine* engine);

    std::function<QJSValue()> callBack0;
    std::function<QJSValue(QJSValue)> callBack1;
    std::function<QJSValue(QJSValue, QJSValue)> callBack2;
    std::function<QJSValue(QJSValue, QJSValue, QJSValue)> callBack3;

public slots:
    QJSValue line(int caller = 0);
    QJSValue file(int caller = 0);
    QJSValue file_line(int caller = 0);
    QJSValue call0();
    QJSValue call1(QJSValue arg1);
    QJSValue call2(QJSValue arg1, QJSValue arg2);
    QJSValue call3(QJSValue arg1, QJSValue arg2, QJSValue arg3);

private:
    struct Site
    {
        QString file;
        int line = -1;
        QString fileLine;
    };

    Site site(int caller) const;
    QJSValue missing(const char* callback, const char* slot) const;

    QJSEngine* m_engine = nullptr;
};

#endif
