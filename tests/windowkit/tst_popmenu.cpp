// The pop-up list menu, clicked and left with the real pointer, and its
// row logic (ticks, selectItem, refreshLayout).
#include "windowkit/popmenuitemwidget.h"
#include "windowkit/popmenuwidgetbase.h"

#include "xpointer.h"

#include <QLabel>
#include <QListWidget>
#include <QtTest>

namespace {

// Every report of a menu in order: "text:<name>" and "index:<n>".
class Reports : public QObject
{
public:
    explicit Reports(PopMenuWidgetBase *menu)
    {
        connect(menu, QOverload<QString>::of(&PopMenuWidgetBase::ItemClick), this,
                [this](const QString &name) { list << QStringLiteral("text:") + name; });
        connect(menu, QOverload<int>::of(&PopMenuWidgetBase::ItemClick), this,
                [this](int index) { list << QStringLiteral("index:") + QString::number(index); });
    }
    QStringList list;
};

PopMenuWidgetBase *qualityMenu()
{
    auto *menu = new PopMenuWidgetBase;
    menu->setMenuSize(144, 180);
    menu->setTitle(true, QStringLiteral("画质："));
    for (const char *row : {"原画", "高清", "标清"})
        menu->addItem(QString::fromUtf8(row), false);
    return menu;
}

QPoint rowCentre(PopMenuWidgetBase *menu, int index)
{
    PopMenuItemWidget *row = menu->row(index);
    return row->mapToGlobal(row->rect().center());
}

void showMenu(PopMenuWidgetBase *menu)
{
    menu->move(300, 200);
    menu->show();
    menu->refreshLayout();
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::qWait(150);
}

} // namespace

class TestPopMenu : public QObject
{
    Q_OBJECT
private slots:
    void clickReportsTwiceThenOnce();
    void hidesWhenThePointerLeaves();
    void selectItem();
    void selectItemEmptyText();
    void longTextIsShortened();
    void rowWithChild();
    void hoverAndRefreshLook();
};

// A click on a row that is not current reports at the press (current row
// changed) and at the release (which also hides the menu); a click on the
// current row reports once. Text always before index.
void TestPopMenu::clickReportsTwiceThenOnce()
{
    QScopedPointer<PopMenuWidgetBase> menu(qualityMenu());
    menu->selectItem(QStringLiteral("原画"));
    showMenu(menu.data());
    Reports reports(menu.data());

    QVERIFY(XPointer::clickAt(rowCentre(menu.data(), 1)));
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(reports.list, QStringList({"text:高清", "index:1", "text:高清", "index:1"}));
    QVERIFY(menu->row(1)->isTicked());
    QVERIFY(!menu->row(0)->isTicked());
    QVERIFY(!menu->row(2)->isTicked());

    // Reopened at once, the X server's focus change from the close can still
    // be on its way and would close the new pop-up; a user is never that fast.
    reports.list.clear();
    QTest::qWait(300);
    showMenu(menu.data());
    QVERIFY(menu->isVisible());
    QVERIFY(XPointer::clickAt(rowCentre(menu.data(), 1)));
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(reports.list, QStringList({"text:高清", "index:1"}));
}

void TestPopMenu::hidesWhenThePointerLeaves()
{
    QScopedPointer<PopMenuWidgetBase> menu(qualityMenu());
    showMenu(menu.data());
    QSignalSpy left(menu.data(), &PopMenuWidgetBase::leaveSignal);
    QVERIFY(XPointer::moveTo(rowCentre(menu.data(), 0)));
    QTest::qWait(150);
    QVERIFY(menu->isVisible());
    QVERIFY(XPointer::moveTo(menu->geometry().bottomRight() + QPoint(80, 80)));
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(left.count() >= 1);
}

void TestPopMenu::selectItem()
{
    QScopedPointer<PopMenuWidgetBase> menu(qualityMenu());
    menu->addItem(QStringLiteral("高清"), false); // a second row of the same text
    Reports reports(menu.data());

    menu->selectItem(QStringLiteral("高清"));
    QCOMPARE(reports.list, QStringList({"text:高清", "index:1"}));
    QVERIFY(menu->row(1)->isTicked());
    QVERIFY(!menu->row(3)->isTicked());
    QVERIFY(!menu->isVisible());

    // The current row again: nothing.
    reports.list.clear();
    menu->selectItem(QStringLiteral("高清"));
    QVERIFY(reports.list.isEmpty());
    QVERIFY(menu->row(1)->isTicked());

    // No match: nothing.
    menu->selectItem(QStringLiteral("蓝光"));
    QVERIFY(reports.list.isEmpty());
    QVERIFY(menu->row(1)->isTicked());

    menu->selectItem(QStringLiteral("标清"));
    QCOMPARE(reports.list, QStringList({"text:标清", "index:2"}));
}

void TestPopMenu::selectItemEmptyText()
{
    PopMenuWidgetBase empty;
    Reports none(&empty);
    empty.selectItem(QString());
    QVERIFY(none.list.isEmpty());

    QScopedPointer<PopMenuWidgetBase> menu(qualityMenu());
    // New rows show their ticks until something clears them.
    QVERIFY(menu->row(0)->isTicked() && menu->row(1)->isTicked() && menu->row(2)->isTicked());
    Reports reports(menu.data());
    menu->selectItem(QString());
    QVERIFY(reports.list.isEmpty());
    QVERIFY(menu->row(0)->isTicked());
    QVERIFY(!menu->row(1)->isTicked());
    QVERIFY(!menu->row(2)->isTicked());
}

void TestPopMenu::longTextIsShortened()
{
    QScopedPointer<PopMenuWidgetBase> menu(qualityMenu());
    const QString longText = QStringLiteral("标清（适合网络分享的较小文件）");
    menu->addItem(longText, false);
    PopMenuItemWidget *row = menu->row(3);
    auto *label = row->findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label->text() != longText);
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= 90);
    QCOMPARE(label->toolTip(), longText);
    QCOMPARE(row->itemName(), longText);
    Reports reports(menu.data());
    menu->selectItem(longText);
    QCOMPARE(reports.list, QStringList({QStringLiteral("text:") + longText, "index:3"}));
}

// A row with a child ticks itself at the release but neither hides the menu
// nor reports through the release.
void TestPopMenu::rowWithChild()
{
    QScopedPointer<PopMenuWidgetBase> menu(qualityMenu());
    menu->addItem(QStringLiteral("更多"), true);
    menu->clearTicks();
    showMenu(menu.data());
    Reports reports(menu.data());
    PopMenuItemWidget *row = menu->row(3);
    QVERIFY(row->hasChild());
    QVERIFY(!menu->row(0)->hasChild());
    QTest::mouseRelease(row, Qt::LeftButton);
    QVERIFY(row->isTicked());
    QVERIFY(menu->isVisible());
    QVERIFY(reports.list.isEmpty());
    menu->hide();
}

void TestPopMenu::hoverAndRefreshLook()
{
    QScopedPointer<PopMenuWidgetBase> menu(qualityMenu());
    menu->selectItem(QStringLiteral("原画"));
    QSignalSpy entered(menu.data(), &PopMenuWidgetBase::childWidgetEnterSignal);
    PopMenuItemWidget *row = menu->row(2);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &enter);
    QVERIFY(row->isHighlighted());
    QCOMPARE(entered.count(), 1);
    QCOMPARE(entered.first().first().toString(), QStringLiteral("标清"));
    QCoreApplication::sendEvent(row, &leave);
    QVERIFY(!row->isHighlighted());
    // The ticked row keeps its highlighted look when left.
    QCoreApplication::sendEvent(menu->row(0), &enter);
    QCoreApplication::sendEvent(menu->row(0), &leave);
    QVERIFY(menu->row(0)->isHighlighted());

    // After refreshLayout exactly the ticked rows are highlighted.
    QCoreApplication::sendEvent(row, &enter);
    menu->refreshLayout();
    QVERIFY(menu->row(0)->isHighlighted());
    QVERIFY(!menu->row(1)->isHighlighted());
    QVERIFY(!row->isHighlighted());
    QCOMPARE(menu->size(), QSize(144, 180));
}

QTEST_MAIN(TestPopMenu)
#include "tst_popmenu.moc"
