// Under a window manager (openbox) with a compositor, as on a desktop: of the
// windows the recorder maps, only the main window is one a taskbar or pager
// lists. Read as a taskbar reads it: _NET_CLIENT_LIST and each client's
// _NET_WM_STATE.
#include "plainmainwindow.h"
#include "recording/recfloatwnd.h"
#include "windowkit/cwndshadow.h"
#include "windowkit/messageboxdialog.h"
#include "windowkit/popmenuwidgetbase.h"
#include "windowkit/shadowscreen.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

namespace {

QString xprop(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The managed windows, as numbers.
QList<WId> clientList()
{
    QList<WId> ids;
    const QString text = xprop({"-root", "_NET_CLIENT_LIST"});
    QRegularExpressionMatchIterator it = QRegularExpression("0x[0-9a-f]+").globalMatch(text);
    while (it.hasNext())
        ids << WId(it.next().captured(0).toULong(nullptr, 16));
    return ids;
}

QString states(WId id)
{
    return xprop({"-id", QString::number(id), "_NET_WM_STATE"});
}

bool skips(WId id)
{
    const QString s = states(id);
    return s.contains("_NET_WM_STATE_SKIP_TASKBAR") && s.contains("_NET_WM_STATE_SKIP_PAGER");
}

bool ours(WId id)
{
    return xprop({"-id", QString::number(id), "_NET_WM_PID"})
        .contains(QStringLiteral(" = %1").arg(QCoreApplication::applicationPid()));
}

// Every managed window of this process but main skips taskbar and pager
// (the window manager's own windows are left out); the message names the
// first that does not, or the main window when it skips.
QString taskbarFault(WId main)
{
    const QList<WId> clients = clientList();
    if (!clients.contains(main))
        return QStringLiteral("the main window is not managed");
    for (WId id : clients) {
        if (ours(id) && (id == main ? skips(id) : !skips(id)))
            return QStringLiteral("window 0x%1: %2").arg(id, 0, 16).arg(states(id).trimmed());
    }
    return QString();
}

} // namespace

class TestTaskbar : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheMainWindowIsListed()
    {
        QVERIFY(CWndShadow::registerWindowClass());
        PlainMainWindow main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        MessageBoxDialog box(&main);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(box.shadow()->shadowWindow() && box.shadow()->shadowWindow()->isVisible());

        ShadowScreen shade;
        shade.setGeometry(QGuiApplication::primaryScreen()->geometry());
        shade.setClear(true);
        shade.show();

        recFloatWnd bar;
        bar.move(600, 900);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));

        PopMenuWidgetBase popup(&main);
        popup.move(200, 200);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));

        // The dialog and its shadow are managed, so the manager lists them.
        QTRY_VERIFY(clientList().contains(box.winId()));
        QTRY_VERIFY(clientList().contains(box.shadow()->shadowWindow()->winId()));
        QString fault;
        QTRY_VERIFY2((fault = taskbarFault(main.winId())).isEmpty(), qPrintable(fault));

        // A manager drops the states of a window it withdraws; shown again,
        // the dialog skips the taskbar again.
        popup.hide();
        box.hide();
        QTRY_VERIFY(!clientList().contains(box.winId()));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(clientList().contains(box.winId()));
        QTRY_VERIFY2((fault = taskbarFault(main.winId())).isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(TestTaskbar)
#include "tst_taskbar.moc"
