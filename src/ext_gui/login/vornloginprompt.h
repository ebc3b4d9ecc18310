#ifndef VORNLOGINPROMPT_H
#define VORNLOGINPROMPT_H

class QAuthenticator;
class QString;
class QWidget;

// One authentication prompt of a web page: the login dialog, run modally,
// answers the page's authenticator before the page's signal returns. The
// password goes into the authenticator alone.
class VornLoginPrompt
{
public:
    VornLoginPrompt() = delete;

    // False when the user cancelled: the authenticator stays unset. build
    // is the version the dialog's title names.
    static bool answer(QWidget* parent, QAuthenticator* authenticator, const QString& build);
};

#endif
