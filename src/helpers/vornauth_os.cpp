/*
 * Logs the refusal as two translated error lines and hands back -1 as an int inside the QVariant,
 * without any lookup.
 */
#include "vornauth_os.h"

#include "vornlog.h"

VornAuth_Os::VornAuth_Os(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("auth"));
}

QVariant VornAuth_Os::testAuth()
{
    VLOG(tr("в UNIX системах не работает механизм авторизации с системными пользователями"), LogError);
    VLOG(tr("чтобы использовать стандартный алгоритм, включите в конфигурации vorn.xml: auth.type = 'vorn'"), LogError);
    return -1;
}
