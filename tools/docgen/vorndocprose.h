#ifndef VORNDOCPROSE_H
#define VORNDOCPROSE_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The prose of one class as written in its table beside the class's source:
//
//   class VornTimer              ids this table covers (class names or
//                                script names), one line
//   about: what the class is for (continued on lines indented by two)
//   new: Timer(name?) — a constructor form and what it does
//   example:                     the lines below, indented by four
//       var t = new Timer();
//   .interval: a member's line (every member has exactly one)
//   same: PluginObject           a table whose lines serve the members this
//                                one has no line for (what many classes share)
//   edition: desktop             a class only VornGui has: its page goes to
//                                the desktop section, the console generator
//                                skips the table
//   on: VornServer               (a desktop table) the desktop edition's
//                                side of a class both editions have: its
//                                page lists the members it has lines for
//   qt: QWidget                  a class of Qt's own, whose members are as
//                                Qt's documentation of that class says; a
//                                line is written only for what the host adds
//
// Lines starting with "#" are comments.
struct VornDocProse
{
    QString file;
    QStringList ids;
    QString about;
    QStringList constructors;
    QString example;
    QString same;
    bool desktop = false;
    // The console class whose desktop side this table tells, or empty.
    QString on;
    // The Qt class whose documentation describes the members, or empty.
    QString qtClass;
    // Member name to its text, in the order of the file.
    QMap<QString, QString> members;
    QStringList memberOrder;
    QStringList errors;

    static VornDocProse parse(const QByteArray& bytes, const QString& file);
};

#endif
