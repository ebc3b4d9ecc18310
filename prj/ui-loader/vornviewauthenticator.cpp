#include "vornviewauthenticator.h"

#include <QAuthenticator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLineEdit>
#include <QWebEnginePage>
#include <QWebEngineView>

VornViewAuthenticator::VornViewAuthenticator(QWebEngineView* view)
    : QObject(view)
    , m_view(view)
{
}

void VornViewAuthenticator::conn(QWebEngineView* view)
{
    connect(view->page(), &QWebEnginePage::authenticationRequired, this,
            qOverload<const QUrl&, QAuthenticator*>(&VornViewAuthenticator::authRequired));
    connect(view->page(), &QWebEnginePage::proxyAuthenticationRequired, this,
            qOverload<const QUrl&, QAuthenticator*, const QString&>(&VornViewAuthenticator::authRequired));
}

void VornViewAuthenticator::authRequired(const QUrl&, QAuthenticator* authenticator)
{
    QDialog dialog(m_view);
    dialog.setWindowTitle(QStringLiteral("Vorn 2.9.1.1106"));
    dialog.setWindowIcon(m_view->windowIcon());
    auto* form = new QFormLayout(&dialog);
    auto* user = new QLineEdit(&dialog);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Пользователь"), user);
    form->addRow(tr("Пароль"), password);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() == QDialog::Accepted) {
        authenticator->setUser(user->text());
        authenticator->setPassword(password->text());
    } else {
        m_view->stop();
    }
}

void VornViewAuthenticator::authRequired(const QUrl& url, QAuthenticator* authenticator, const QString&)
{
    authRequired(url, authenticator);
}
