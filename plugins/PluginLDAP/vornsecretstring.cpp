#include "vornsecretstring.h"

void VornSecretString::set(const QString& text)
{
    clear();
    m_text = text;
}

void VornSecretString::clear()
{
    // Only a text this object alone holds is overwritten in place; fill()
    // on a shared one would write a copy and leave the original.
    if (!m_text.isDetached()) {
        m_text = QString();
        return;
    }
    m_text.fill(QLatin1Char('0'));
    m_text.clear();
}

void VornSecretString::erase(QByteArray& bytes)
{
    if (bytes.isDetached())
        bytes.fill('0');
    bytes.clear();
}
