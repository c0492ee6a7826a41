// The recorder's entry point: one instance per user, the "-install" and
// "-uninstall" switches, the start-up reports, the splash, the translator,
// the main window and the event loop, which SIGTERM, SIGINT and SIGHUP end as
// the exit does.
// Threads: everything runs on the GUI thread but the start-up reports of a
// normal start, which a worker sends while the splash shows; the main window
// is made only after that worker has ended.

#include "account/netcommon.h"
#include "account/startnetrequestformain.h"
#include "account/webservice.h"
#include "recording/mainwindow.h"
#include "startup/commandline.h"
#include "startup/qtsingleapplication.h"
#include "startup/singleinstancelock.h"
#include "startup/terminationsignals.h"
#include "store/qttranslation.h"
#include "store/settingsstore.h"
#include "store/utils.h"
#include "windowkit/startdialog.h"
#include "xwindow.h"

#include <QThread>
#include <QTranslator>

#include <memory>

namespace {

// The main window's title, by which a second start finds the running recorder.
const char kMainWindowTitle[] = "Corrabec";

// The start-up reports together hold the start for at most this long,
// whatever the service does (answers nothing, or trickles its answer).
constexpr int kReportsDeadlineMs = 3000;

// One report, sent synchronously; its outcome does not matter here.
void sendReport(const char *path, const QDeadlineTimer &deadline)
{
    StartNetRequestForMain request;
    request.SetParams(webServiceHttpBase() + QLatin1String(path), QLatin1String(NetCommon::kAppId), installChannel());
    request.StartRequest(0, deadline);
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
    // Once made, the three signals never end the process: a second one while
    // a recording is finished, or one during the shut-down below, does not
    // cut it off with the signal's status.
    std::unique_ptr<TerminationSignals> terminationSignals;
    std::unique_ptr<QTranslator> translator;
    std::unique_ptr<MainWindow> mainWindow;
    int status = 0;

    const QDeadlineTimer reportsDeadline(kReportsDeadlineMs);
    switch (startSwitch(app.arguments())) {
    case StartSwitch::Install: sendReport("/v1/report/activateV2", reportsDeadline); break;
    case StartSwitch::Uninstall: break;
    case StartSwitch::Normal: {
        // The setup program waits for this flag, so it is set before the report.
        const bool firstStart = flagFirstStart();
        // The reports go out in order while the splash shows, so a slow
        // service costs the user at most the deadline, not deadline + splash.
        // Each report ends by its deadline on its own thread.
        std::unique_ptr<QThread> reports(QThread::create([firstStart, reportsDeadline]() {
            if (firstStart)
                sendReport("/v1/report/activateV2", reportsDeadline);
            sendReport("/v1/report/start", reportsDeadline);
        }));
        reports->start();

        auto *splash = new StartDialog;
        splash->setFocus(Qt::OtherFocusReason);
        splash->raise();
        splash->exec();
        delete splash;
        // The main window reads and writes the settings the reports use (the
        // device id): it waits for them, at most until their deadline.
        reports->wait();

        // A missing catalogue leaves Qt's own texts untranslated.
        translator = installQtTranslation();

        // A logout or a shut-down (SIGTERM, SIGHUP) and Ctrl+C (SIGINT) end the
        // recorder as its exit does, from the window's start on (it starts the
        // tool program); reported once the event loop runs.
        terminationSignals = std::make_unique<TerminationSignals>();
        mainWindow = std::make_unique<MainWindow>();
        // Closing the main window ends the program, also while some object
        // holds Qt's quit lock (then Qt's own quit on the last window would
        // wait for it, with no window left).
        QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
        bool ending = false;
        const QMetaObject::Connection onSignal = QObject::connect(
            terminationSignals.get(), &TerminationSignals::received, &app, [window = mainWindow.get(), &ending](int) {
                if (ending)
                    return;
                ending = true;
                window->exitProgram();
                // Also out of a dialog's loop, which keeps a window open.
                QCoreApplication::quit();
            });
        terminationSignals->startReporting();
        mainWindow->show();
        status = app.exec();
        // Later signals only wait in the socket until the program has ended.
        QObject::disconnect(onSignal);
        break;
    }
    }

    // Shut-down order: main window, translator, signal reports, application,
    // instance lock.
    mainWindow.reset();
    translator.reset();
    terminationSignals.reset();
    return status;
}
