/*
 * Declares the host that runs posts in the service, over a ServiceTree held by its base class.
 */
#ifndef VORNDOCSERVICEHOST_H
#define VORNDOCSERVICEHOST_H

#include <QByteArrayList>

#include "servicetree.h"
#include "vorndocstagedhost.h"

// The service edition, VornService in the foreground.
class VornDocServiceHost : public VornDocTreeHost<ServiceTree>
{
public:
    bool start(quint16 port) override;

protected:
    void writePost(const QString& name, const QString& initScript, const QString& cmdScript) override;

private:
    // One configuration element for each post, in the order added.
    QList<QByteArray> m_posts;
};

#endif
