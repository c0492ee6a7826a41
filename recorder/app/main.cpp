// The recorder's entry point: one instance per user, the "-install" and
// "-uninstall" switches, the start-up reports, the splash, the translator,
// the main window and the event loop.

#include "commandline.h"
#include "mainwindow.h"
#include "qtsingleapplication.h"
#include "settingsstore.h"
#include "singleinstancelock.h"
#include "startnetrequestformain.h"
#include "utils.h"
#include "webservice.h"
#include "windowraiser.h"

#include <QDialog>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

const char kAppId[] = "10002";
// The title by which a second start finds the running recorder.
const char kMainWindowTitle[] = "Corrabec";

// Stand-in for the start splash until StartDialog exists: untitled, so a
// second start during it finds no main window; it closes after 1500 ms.
class PlaceholderSplash : public QDialog
{
public:
    PlaceholderSplash()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
        resize(400, 240);
        QTimer::singleShot(1500, this, &QDialog::accept);
    }
};

// >>> Start splash: becomes `using SplashWindow = StartDialog;` with #include "startdialog.h".
using SplashWindow = PlaceholderSplash;
using RecorderMainWindow = MainWindow;

// One report, sent synchronously; its outcome does not matter here.
void sendReport(const char *path)
{
    auto *request = new StartNetRequestForMain;
    request->SetParams(webServiceHttpBase() + QLatin1String(path), QLatin1String(kAppId), installChannel());
    request->StartRequest(0);
    delete request;
}

} // namespace

int main(int argc, char **argv)
{
    SingleInstanceLock lock;
    if (!lock.acquire()) {
        // Another recorder runs: bring it forward and leave, touching nothing.
        return raiseWindowByTitle(QString::fromLatin1(kMainWindowTitle)) ? 1 : -1;
    }

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);

    QtSingleApplication app(argc, argv);
    // Qt titles an untitled window with the application name; lower case
    // keeps splash, shades and dialogs from looking like the main window
    // to a second start.
    QCoreApplication::setApplicationName(QStringLiteral("corrabec"));
    std::unique_ptr<QTranslator> translator;
    std::unique_ptr<RecorderMainWindow> mainWindow;
    int status = 0;

    switch (startSwitch(app.arguments())) {
    case StartSwitch::Install:
        sendReport("/v1/report/activateV2");
        break;
    case StartSwitch::Uninstall:
        break;
    case StartSwitch::None: {
        // The setup program waits for this flag, so it is set before the report.
        if (flagFirstStart())
            sendReport("/v1/report/activateV2");
        sendReport("/v1/report/start");

        auto *splash = new SplashWindow;
        splash->setFocus(Qt::OtherFocusReason);
        splash->raise();
        splash->exec();
        delete splash;

        // A missing catalogue leaves Qt's own texts untranslated.
        translator = std::make_unique<QTranslator>();
        translator->load(appDirPath() + QStringLiteral("/translations/qt_zh_CN.qm"));
        app.installTranslator(translator.get());

        mainWindow = std::make_unique<RecorderMainWindow>();
        mainWindow->show();
        status = app.exec();
        break;
    }
    }

    // Shut-down order: main window, translator, application, segment, semaphore.
    mainWindow.reset();
    translator.reset();
    return status;
}
