#include "vornserialportsmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include "vornserialportsapi.h"

namespace {

struct Opened
{
    VornSerialPortsApi* api = nullptr;
    QString failure;
};

// The loader's own words name the file and what kept it from loading. The
// module stays for the life of the process: lines may be destroyed at any
// time before it ends.
Opened openModule()
{
    Opened opened;
    void* module = ::dlopen(QFile::encodeName(VornSerialPortsModule::path()).constData(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<VornSerialPortsEntry>(::dlsym(module, kVornSerialPortsEntry)) : nullptr;
    if (entry)
        opened.api = entry();
    if (!opened.api)
        opened.failure = QString::fromLocal8Bit(::dlerror());
    return opened;
}

const Opened& opened()
{
    static const Opened module = openModule();
    return module;
}

} // namespace

VornSerialPortsApi* VornSerialPortsModule::api()
{
    return opened().api;
}

QString VornSerialPortsModule::failure()
{
    return opened().failure;
}

QString VornSerialPortsModule::path()
{
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(dir + QStringLiteral("/../lib64/libVornQtSerial.so"));
}
