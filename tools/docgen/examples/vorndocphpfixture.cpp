/*
 * Makes the PHP sample available only where an executable /usr/bin/php-cgi exists; otherwise the
 * reason names that path.
 */
#include "vorndocphpfixture.h"

#include <QFileInfo>

QString VornDocPhpFixture::unavailable() const
{
    const QString program = QStringLiteral("/usr/bin/php-cgi");
    return QFileInfo(program).isExecutable() ? QString() : QStringLiteral("no %1 here").arg(program);
}
