#ifndef LOGINDIALOG_H
#define LOGINDIALOG_H

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks the user for a name and a password when a web page or its proxy
// wants them. The password stays in the field until it is taken and is
// never logged.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    // build: the version the title names, the program's or that of the
    // plug-in that shows the dialog.
    explicit LoginDialog(const QString& build, QWidget* parent = nullptr);

    void setUpGUI();
    QString username() const;
    void setUsername(const QString& name);
    QString passwords() const;
    void setPassword(const QString& text);
    void setUsernamesList(const QStringList& names);
    // Empties the password field once the answer was handed on.
    void clearPassword();
    bool isAccepted() const { return m_accepted; }

signals:
    void acceptLogin(bool ok, QString& username, QString& password);

protected slots:
    void slotAcceptLogin();
    void slotAbortLogin();

private:
    bool m_accepted = false;
    QLabel* m_userLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QComboBox* m_users = nullptr;
    QLineEdit* m_password = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

#endif
