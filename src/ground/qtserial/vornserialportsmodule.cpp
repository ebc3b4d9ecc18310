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
    const QString path = VornSerialPortsModule::path();
    if (path.isEmpty()) {
        opened.failure = QStringLiteral("no program folder to find the serial port module beside");
        return opened;
    }
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        opened.failure = QString::fromLocal8Bit(::dlerror());
        return opened;
    }
    const auto entry = reinterpret_cast<VornSerialPortsEntry>(::dlsym(module, kVornSerialPortsEntry));
    if (entry)
        opened.api = entry();
    if (!opened.api) {
        opened.failure = entry ? QStringLiteral("%1: %2() gave no interface").arg(path, QLatin1String(kVornSerialPortsEntry))
                               : QString::fromLocal8Bit(::dlerror());
        ::dlclose(module);
    }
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

// Only beside the program: a module found by the working folder could be
// anybody's code.
QString VornSerialPortsModule::path()
{
    if (!QCoreApplication::instance())
        return QString();
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib64/libVornQtSerial.so"));
}
