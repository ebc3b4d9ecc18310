#ifndef VORNSECRETSTRING_H
#define VORNSECRETSTRING_H

#include <QByteArray>
#include <QString>

// A user name or password that is overwritten with "0" before its text is
// let go, whenever it is replaced, cleared or destroyed.
class VornSecretString
{
public:
    VornSecretString() = default;
    ~VornSecretString() { clear(); }
    VornSecretString(const VornSecretString&) = delete;
    VornSecretString& operator=(const VornSecretString&) = delete;

    const QString& text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    void set(const QString& text);
    void clear();

    // The UTF-8 bytes a library call takes; erase() them after the call.
    QByteArray utf8() const { return m_text.toUtf8(); }
    static void erase(QByteArray& bytes);

private:
    QString m_text;
};

#endif
