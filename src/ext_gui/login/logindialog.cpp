/*
 * Builds a modal name and password form and reports its outcome twice: through acceptLogin while
 * the dialog is still open, and through isAccepted() afterwards. The two buttons are wired
 * straight to slotAcceptLogin() and slotAbortLogin(), which record the answer, emit it and then
 * close the dialog. The fields outlive the closing, so a caller that ran the dialog can still read
 * them before it calls clearPassword().
 */
#include "logindialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LoginDialog::LoginDialog(const QString& build, QWidget* parent)
    : QDialog(parent)
{
    setUpGUI();
    const QCoreApplication* app = QCoreApplication::instance();
    // The arg() with three texts fills all places in one pass, so a `%1` within the name is not
    // replaced in turn.
    setWindowTitle(QStringLiteral("%1 v.%2: %3")
                       .arg(app ? app->objectName() : QString(), build, tr("Авторизация")));
    setModal(true);
}

// Runs from the constructor; another call would create a second set of widgets and point the
// members at it.
void LoginDialog::setUpGUI()
{
    auto* layout = new QGridLayout(this);
    m_users = new QComboBox(this);
    m_users->setEditable(true);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_userLabel = new QLabel(tr("Имя пользователя"), this);
    m_userLabel->setBuddy(m_users);
    m_passwordLabel = new QLabel(tr("Пароль"), this);
    m_passwordLabel->setBuddy(m_password);
    m_buttons = new QDialogButtonBox(this);
    QPushButton* ok = m_buttons->addButton(QDialogButtonBox::Ok);
    ok->setText(tr("Ок"));
    QPushButton* cancel = m_buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(tr("Отмена"));
    connect(ok, &QPushButton::clicked, this, &LoginDialog::slotAcceptLogin);
    connect(cancel, &QPushButton::clicked, this, &LoginDialog::slotAbortLogin);
    layout->addWidget(m_userLabel, 0, 0);
    layout->addWidget(m_users, 0, 1);
    layout->addWidget(m_passwordLabel, 1, 0);
    layout->addWidget(m_password, 1, 1);
    layout->addWidget(m_buttons, 2, 0, 1, 2);
}

QString LoginDialog::username() const
{
    return m_users->currentText();
}

// An unknown name is appended and selected: with two names listed, a third goes in at index 2.
void LoginDialog::setUsername(const QString& name)
{
    const int index = m_users->findText(name, Qt::MatchExactly);
    if (index >= 0) {
        m_users->setCurrentIndex(index);
    } else {
        qDebug() << "Select username " << m_users->count();
        m_users->addItem(name);
        m_users->setCurrentIndex(m_users->count() - 1);
    }
    m_password->setFocus();
}

QString LoginDialog::passwords() const
{
    return m_password->text();
}

void LoginDialog::setPassword(const QString& text)
{
    m_password->setText(text);
}

void LoginDialog::setUsernamesList(const QStringList& names)
{
    m_users->addItems(names);
}

void LoginDialog::clearPassword()
{
    m_password->setText(QString(m_password->text().size(), QChar(0xAA)));
    m_password->clear();
}

void LoginDialog::slotAcceptLogin()
{
    // Set before the signal, so that a receiver asking isAccepted() sees the answer.
    m_accepted = true;
    QString name = username();
    QString password = passwords();
    emit acceptLogin(true, name, password);
    password.fill(QChar(0xAA));
    accept();
}

// Escape goes to reject() without this slot: no signal is emitted then, and m_accepted keeps its
// value, false in a new dialog.
void LoginDialog::slotAbortLogin()
{
    m_accepted = false;
    QString empty;
    QString alsoEmpty;
    emit acceptLogin(false, empty, alsoEmpty);
    reject();
}
