#ifndef LDAPSANDBOX_H
#define LDAPSANDBOX_H

#include <QString>

// The test process in namespaces of its own: a network namespace with only
// the loopback link, where a directory server may take the LDAP ports, and
// a mount namespace where the account files of the test are bound over
// /etc/passwd and /etc/group. Needs root; everything started later (the
// directory server too) is inside.
class LdapSandbox
{
public:
    // First thing in main, before any thread.
    static void enter();
    // Empty once inside; else why not.
    static QString unavailable();

    // Accounts of the files the sandbox binds, beside the machine's own.
    static const char* const kPasswdLines;
    static const char* const kGroupLines;
};

#endif
