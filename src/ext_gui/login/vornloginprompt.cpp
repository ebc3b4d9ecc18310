/*
 * Runs a login dialog in a nested event loop and copies an accepted answer into the authenticator,
 * which must outlive that loop.
 */
#include "vornloginprompt.h"

#include <QAuthenticator>
#include <QIcon>
#include <QWidget>

#include "logindialog.h"

bool VornLoginPrompt::answer(QWidget* parent, QAuthenticator* authenticator, const QString& build)
{
    LoginDialog dialog(build, parent);
    if (parent)
        dialog.setWindowIcon(parent->windowIcon());
    dialog.exec();
    const bool accepted = dialog.isAccepted();
    if (accepted && authenticator) {
        authenticator->setUser(dialog.username());
        authenticator->setPassword(dialog.passwords());
    }
    // Comes after the copy above: clearing first would hand on an empty password.
    dialog.clearPassword();
    return accepted;
}
