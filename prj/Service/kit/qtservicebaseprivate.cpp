#include "qtservicebaseprivate.h"

#include "qtservicesysprivate.h"

QtServiceBasePrivate::QtServiceBasePrivate(QtServiceBase* owner, const QString& name)
    : owner(owner)
    , serviceName(name)
{
}

QtServiceBasePrivate::~QtServiceBasePrivate()
{
    delete controlServer;
}

void QtServiceBasePrivate::buildArgumentVector(const QStringList& arguments)
{
    m_encodedArgs.clear();
    m_argv.clear();
    for (const QString& argument : arguments)
        m_encodedArgs.append(argument.toLocal8Bit());
    for (QByteArray& encoded : m_encodedArgs)
        m_argv.push_back(encoded.data());
    m_argv.push_back(nullptr);
    m_argc = int(m_encodedArgs.size());
}
