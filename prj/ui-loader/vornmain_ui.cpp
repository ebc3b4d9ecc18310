/*
 * Starts a Qt program that shows one Ui form named on the command line. main creates the
 * application, lets prepare set names, folders and translators, then checks the options and the
 * form file before it loads the form and enters the event loop. A failed check or load ends with
 * exit code -1 and no event loop. prepare has to come before refuse, whose title uses the object
 * name set there, and before the form's path is made absolute.
 */
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <memory>

#include "loader_ui.h"
#include "vornprogrampaths.h"
#include "vornuioptions.h"
#include "vornwebenginesandbox.h"

namespace {

enum class Box { Information, Critical };

int refuse(Box kind, const QString& text)
{
    QMessageBox parent;
    parent.setWindowIcon(QIcon(QStringLiteral(":/img/favicon.png")));
    parent.setWindowFlags(Qt::Drawer | Qt::WindowStaysOnTopHint);
    const QString title = QCoreApplication::instance()->objectName() + QStringLiteral(": менеджер Ui-форм");
    if (kind == Box::Information)
        QMessageBox::information(&parent, title, text, QMessageBox::Yes, QMessageBox::NoButton);
    else
        QMessageBox::critical(&parent, title, text, QMessageBox::Yes, QMessageBox::NoButton);
    return -1;
}

void prepare(QApplication& app)
{
    app.setObjectName(QStringLiteral("Vorn"));
    VornProgramPaths::enterApplicationDir();
    VornProgramPaths::addLibraryPaths();
    app.setOrganizationDomain(QStringLiteral("vorn.example"));
    app.setApplicationVersion(QStringLiteral("2.9.1.1112"));
    app.setOrganizationName(QStringLiteral("Vorn2"));
    app.setApplicationName(QStringLiteral("Ui"));
    // Closing the last window does not end app.exec(); something has to call quit or exit.
    app.setQuitOnLastWindowClosed(false);
    for (const char* base : {"Vorn", "qt", "qtbase"})
        VornProgramPaths::installTranslator(&app, QString::fromLatin1(base), QString());
}

} // namespace

int main(int argc, char* argv[])
{
    VornWebEngineSandbox::offForRoot();
    QApplication app(argc, argv);
    prepare(app);
    const VornUiOptions options = VornUiOptions::parse(app.arguments());
    if (!options.complete())
        return refuse(Box::Information, QStringLiteral("Загрузчик пользовательского интерфейса"));
    const QString form = VornProgramPaths::absolutePath(options.formFile);
    if (!QFileInfo::exists(form))
        return refuse(Box::Critical, QStringLiteral("Не найден файл: %1").arg(options.formFile));
    // Owned by main, so the loader outlives the event loop and is destroyed before the application
    // object.
    auto loader = std::make_unique<Loader_ui>();
    if (!loader->load(form, options.serverName, options.windowFlags, options.watchdogMs))
        return -1;
    return app.exec();
}
