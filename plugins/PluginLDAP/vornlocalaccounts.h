#ifndef VORNLOCALACCOUNTS_H
#define VORNLOCALACCOUNTS_H

#include <QString>
#include <QVariant>

// What the machine's account database knows of a user or a group. An
// account text may carry a domain ("DOM\name" or "name@dom"); only the
// name is looked up. The system's account functions share static storage,
// so every lookup runs under one lock and copies what it returns.
class VornLocalAccounts
{
public:
    VornLocalAccounts() = delete;

    // `text` split into the account name and its domain: the domain the
    // text carries, else `host`, else the machine's host name.
    static void parse_user(const QString& text, const QString& host, QString& name, QString& domain);
    static QString hostName();

    // false for an empty text; then whether the account exists.
    static QVariant userExists(const QString& user, const QString& host);
    // false, or {comment, name, full_name} with the GECOS text's first field.
    static QVariant userInfo(const QString& user, const QString& host);
    // false, or the names of the user's groups, each once.
    static QVariant groupsOfUser(const QString& user, const QString& host);
    // false, or {type, name, name_domain} for each member, explicit or by
    // primary group, each once.
    static QVariant usersOfGroup(const QString& group, const QString& host);
};

#endif
