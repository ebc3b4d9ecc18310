#include "vornlogconsole.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <cerrno>

void VornLogConsole::write(FILE* stream, const QString& text, QTextCodec* codec)
{
    if (!codec)
        codec = QTextCodec::codecForLocale();
    // No codec at all once Qt's own data is gone, late at exit: Latin-1,
    // as a text stream writes then.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codec ? codec->fromUnicode(text.constData(), text.size(), &state) : text.toLatin1();
    size_t done = 0;
    const size_t size = size_t(bytes.size());
    while (done < size) {
        errno = 0;
        const size_t n = std::fwrite(bytes.constData() + done, 1, size - done, stream);
        done += n;
        if (n == 0 && errno != EINTR)
            break;
    }
    std::fflush(stream);
}
