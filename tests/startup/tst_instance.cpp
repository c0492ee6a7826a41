// One recorder per user on a real X server (Xvfb): start-up reports, the
// first-start flag, raising the running recorder, and starts after a crash.

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

// Xlib's macros last, after every Qt header.
#include "recorderprocess.h"
#include "xwindow.h"

#include <X11/Xatom.h>

namespace {
const QString kTitle = QStringLiteral("Corrabec");
} // namespace

class TestInstance : public QObject
{
    Q_OBJECT

private:
    FakeWebService m_service;
    Display *m_dpy = nullptr;
    QList<QProcess *> m_running;

    QProcess *launch(const QStringList &args = {}, const QProcessEnvironment &extra = QProcessEnvironment())
    {
        auto *process = new QProcess;
        startRecorder(*process, m_service, args, extra);
        m_running.append(process);
        return process;
    }

    bool viewable(Window w)
    {
        XWindowAttributes a;
        return XGetWindowAttributes(m_dpy, w, &a) && a.map_state == IsViewable;
    }

    // Position of w among the root's children, bottom to top.
    int stackIndex(Window w)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        int index = -1;
        if (XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                if (children[i] == w)
                    index = int(i);
            }
            XFree(children);
        }
        return index;
    }

    // The reports end by their deadline, so on a starved machine the main
    // window can show before the service has read a report already on its
    // way: the checks below wait until the reports expected have come.
    QStringList sentSince(int already) { return reportPaths(m_service.requests().mid(already)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_dpy = XOpenDisplay(nullptr);
        QVERIFY(m_dpy);
    }

    void cleanupTestCase()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }

    void cleanup()
    {
        for (QProcess *p : m_running) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
            delete p;
        }
        m_running.clear();
        m_service.setRoute("*", QJsonObject{{"status", 200}, {"body", QJsonObject{{"code", 0}}}});
        m_service.setRoute("/v1/report/start", QJsonObject{{"status", 200}, {"body", QJsonObject{{"code", 0}}}});
        m_service.setRoute("/v1/report/activateV2", QJsonObject{{"status", 200}, {"body", QJsonObject{{"code", 0}}}});
    }

    void firstStartThenLaterStarts()
    {
        QFile::remove(appIniPath());
        // Held long enough to look at the settings while the report is in flight.
        m_service.setRoute("/v1/report/activateV2",
                           QJsonObject{{"delay_ms", 1500}, {"body", QJsonObject{{"code", 0}}}});
        int already = m_service.requests().size();
        QProcess *first = launch();
        QVERIFY(m_service.waitForRequests(already + 1, 20000));
        QCOMPARE(sentSince(already), QStringList{"/v1/report/activateV2"});
        QCOMPARE(readIni("Install/active"), QString("1")); // set before the report went out

        Window w = waitForMainWindow();
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(sentSince(already), (QStringList{"/v1/report/activateV2", "/v1/report/start"}),
                                  20000);
        const QList<FakeRequest> firstRun = m_service.requests().mid(already);
        const QByteArray id = firstRun.at(0).header("device_id");
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(QString(id)).hasMatch());
        QCOMPARE(firstRun.at(1).header("device_id"), id);
        QCOMPARE(firstRun.at(1).ownHeaderNames(),
                 (QList<QByteArray>{"Content-Type", "app_id", "channel", "device_id", "version"}));
        QCOMPARE(closeAndWait(m_dpy, first, w), 0);

        // Later starts: only the start report, with the same device id.
        for (int run = 0; run < 2; ++run) {
            already = m_service.requests().size();
            QProcess *later = launch();
            w = waitForMainWindow();
            QVERIFY(w);
            QTRY_COMPARE_WITH_TIMEOUT(sentSince(already), QStringList{"/v1/report/start"}, 20000);
            QCOMPARE(m_service.requests().last().header("device_id"), id);
            QCOMPARE(closeAndWait(m_dpy, later, w), 0);
        }
        QCOMPARE(readIni("user/uuid"), QString(id));
        QCOMPARE(readIni("Install/active"), QString("1"));
    }

    void secondStartRaisesTheFirst()
    {
        QProcess *first = launch();
        const Window w = waitForMainWindow();
        QVERIFY(w);

        // Another window on top with the focus, and the recorder hidden away
        // (what minimising amounts to without a window manager).
        const Window other = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 300, 200, 0, 0, 0);
        XMapRaised(m_dpy, other);
        XSync(m_dpy, False);
        XSetInputFocus(m_dpy, other, RevertToParent, CurrentTime);
        XUnmapWindow(m_dpy, w);
        XSync(m_dpy, False);
        QTRY_VERIFY(!viewable(w));

        // A switch does not matter while a recorder runs: nothing is reported.
        const int already = m_service.requests().size();
        QCOMPARE(runRecorder(m_service, {"-install"}), 1);
        QCOMPARE(sentSince(already), QStringList());

        QTRY_VERIFY(viewable(w));
        QVERIFY(stackIndex(w) > stackIndex(other));
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &focus, &revert);
        QCOMPARE(focus, w);

        XDestroyWindow(m_dpy, other);
        XSync(m_dpy, False);
        QCOMPARE(closeAndWait(m_dpy, first, w), 0);
    }

    void secondStartAsksTheWindowManager()
    {
        QProcess *first = launch();
        const Window w = waitForMainWindow();
        QVERIFY(w);

        // Play the window manager's part: publish the client list and watch
        // for the activation request sent to the root window.
        const Window root = DefaultRootWindow(m_dpy);
        const Atom clientList = XInternAtom(m_dpy, "_NET_CLIENT_LIST", False);
        const Atom activeWindow = XInternAtom(m_dpy, "_NET_ACTIVE_WINDOW", False);
        const Window decoy = XCreateSimpleWindow(m_dpy, root, 0, 0, 10, 10, 0, 0, 0);
        XStoreName(m_dpy, decoy, "Corrabec - not it");
        const long clients[] = {long(decoy), long(w)};
        XChangeProperty(m_dpy, root, clientList, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(clients), 2);
        XSelectInput(m_dpy, root, SubstructureNotifyMask);
        XSync(m_dpy, False);

        QCOMPARE(runRecorder(m_service), 1);

        bool asked = false;
        QElapsedTimer timer;
        timer.start();
        while (!asked && timer.elapsed() < 5000) {
            while (!asked && XPending(m_dpy)) {
                XEvent e;
                XNextEvent(m_dpy, &e);
                asked = e.type == ClientMessage && e.xclient.message_type == activeWindow && e.xclient.window == w;
            }
            QThread::msleep(20);
        }
        XSelectInput(m_dpy, root, NoEventMask);
        XDeleteProperty(m_dpy, root, clientList);
        XDestroyWindow(m_dpy, decoy);
        XSync(m_dpy, False);
        QVERIFY(asked);
        QCOMPARE(closeAndWait(m_dpy, first, w), 0);
    }

    void runningWithoutWindowYetGivesMinusOne()
    {
        m_service.setRoute("/v1/report/start", QJsonObject{{"delay_ms", 3000}, {"body", QJsonObject{{"code", 0}}}});
        const int already = m_service.requests().size();
        QProcess *first = launch();
        QVERIFY(m_service.waitForRequests(already + 1, 20000)); // first is inside its report
        QCOMPARE(runRecorder(m_service), 255);
        const Window w = waitForMainWindow();
        QVERIFY(w);
        QCOMPARE(closeAndWait(m_dpy, first, w), 0);
    }

    void killedRecorderDoesNotKeepOthersOut()
    {
        QProcess *first = launch();
        QVERIFY(waitForMainWindow());
        first->kill(); // SIGKILL: no clean-up of its segment
        QVERIFY(first->waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!findWindowByTitle(kTitle), 10000);

        const int already = m_service.requests().size();
        QProcess *next = launch();
        const Window w = waitForMainWindow();
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(sentSince(already), QStringList{"/v1/report/start"}, 20000);
        // And it holds the lock like any recorder.
        QCOMPARE(runRecorder(m_service), 1);
        QCOMPARE(closeAndWait(m_dpy, next, w), 0);
    }

    // The start-up reports hold the start for 3 s at most together, however
    // the service behaves: one that accepts and never answers, one that
    // trickles a byte every 5 s (never silent long enough for the transfer
    // time-out). The first start sends both reports. The main window shows
    // within 5 s of the start, the splash's 1.5 s included.
    void unansweredReportsDoNotHoldTheStart_data()
    {
        QTest::addColumn<bool>("trickle");
        QTest::addColumn<QString>("transferTimeoutMs"); // empty: the shipped 15 s
        QTest::newRow("never answers") << false << QString();
        QTest::newRow("never answers, short transfer time-out") << false << "1000";
        QTest::newRow("trickles a byte every 5 s") << true << QString();
    }
    void unansweredReportsDoNotHoldTheStart()
    {
        QFETCH(bool, trickle);
        QFETCH(QString, transferTimeoutMs);
        QFile::remove(appIniPath());
        QTemporaryDir dir;
        const QString body = dir.filePath("body.json");
        {
            QFile file(body);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"code":0,"data":"some text that takes a while"})");
        }
        QProcessEnvironment env;
        if (!transferTimeoutMs.isEmpty())
            env.insert("CORRABEC_TRANSFER_TIMEOUT_MS", transferTimeoutMs);
        // The same start against a service that answers at once: the
        // recorder's own start, which a loaded machine stretches by seconds.
        const auto answeredStart = [&]() -> qint64 {
            for (const char *path : {"/v1/report/start", "/v1/report/activateV2"})
                m_service.setRoute(path, QJsonObject{{"status", 200}, {"body", QJsonObject{{"code", 0}}}});
            QFile::remove(appIniPath());
            QElapsedTimer timer;
            timer.start();
            QProcess *quick = launch({}, env);
            const Window w = waitForMainWindow(30000);
            const qint64 took = timer.elapsed();
            if (!w || closeAndWait(m_dpy, quick, w) != 0)
                return -1;
            QFile::remove(appIniPath());
            return took;
        };
        const qint64 answeredBefore = answeredStart();
        QVERIFY(answeredBefore >= 0);

        for (const char *path : {"/v1/report/start", "/v1/report/activateV2"}) {
            if (trickle)
                m_service.setFileReply(path, body, 1, 5000);
            else
                m_service.setRoute(path, QJsonObject{{"hang", true}});
        }
        // A settings folder of its own makes it a first start, which sends
        // both reports: the answered start's tool program may still write
        // the shared one after the test removed it.
        QTemporaryDir ownData;
        QVERIFY(ownData.isValid());
        QProcessEnvironment firstStart = env;
        firstStart.insert("XDG_DATA_HOME", ownData.path());
        const int already = m_service.requests().size();
        QElapsedTimer timer;
        timer.start();
        QProcess *first = launch({}, firstStart);
        const Window w = waitForMainWindow(30000);
        const qint64 shown = timer.elapsed();
        QVERIFY(w);
        // The service logs a request once it has read it, which a loaded
        // machine may delay.
        QTRY_VERIFY_WITH_TIMEOUT(sentSince(already).contains("/v1/report/activateV2"), 10000);
        QCOMPARE(closeAndWait(m_dpy, first, w), 0);

        const qint64 answeredAfter = answeredStart();
        QVERIFY(answeredAfter >= 0);
        // 5 s in all on an idle machine: 3 s for the reports, 2 s for the
        // recorder's own start. What the load adds to the slower answered
        // start beyond those 2 s it may add to this one too, and it changes
        // from one start to the next (on two busy cores a start took a second
        // longer than both answered ones): three times that. A start that
        // waits on the service takes 30 s and more.
        const qint64 slower = qMax(answeredBefore, answeredAfter);
        const qint64 bound = 5000 + 3 * qMax<qint64>(0, slower - 2000);
        qInfo("the main window showed %lld ms after the start; %lld and %lld ms with the reports answered; bound "
              "%lld ms",
              shown, answeredBefore, answeredAfter, bound);
        QVERIFY2(shown <= bound, qPrintable(QString::number(shown)));
    }
};

QTEST_GUILESS_MAIN(TestInstance)
#include "tst_instance.moc"
