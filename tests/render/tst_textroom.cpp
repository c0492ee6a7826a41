// Every text a user sees has room: for each window of the table, shown under
// Xvfb with the fonts the recorder really uses, each visible button, check box,
// radio button and label with text gets at least its text's advance inside its
// contents rectangle (the style sheet's border and padding, an icon or an
// indicator taken off), and no ancestor cuts that span off at either side.
// A text the fonts make wider than its widget is drawn clipped: this finds it.
#include "rendersupport.h"

#include "account/membercenterdialog.h"
#include "account/userinfo.h"
#include "account/wechatlogindialog.h"
#include "recording/countdowndialog.h"
#include "recording/mainwindow.h"
#include "recording/recfloatwnd.h"
#include "recording/regionwnd.h"
#include "recording/screenpopmenuwidget.h"
#include "recording/screenrect.h"
#include "recording/timerdialog.h"
#include "settings/settingsdialog.h"
#include "store/settingsstore.h"
#include "windowkit/aboutdialog.h"
#include "windowkit/appfonts.h"
#include "windowkit/exittipsdialog.h"
#include "windowkit/messageboxdialog.h"
#include "windowkit/moredialog.h"
#include "windowkit/popmenuwidgetbase.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStandardPaths>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// One text that does not fit, for the failure message.
struct Cut
{
    QString widget;
    QString text;
    int need;
    QString why;
};

// The text's horizontal span inside w (its own coordinates) and the room the
// style leaves for it; false for widgets that show no single-line text.
struct TextBox
{
    QRect room;
    int need = 0;
    Qt::Alignment align = Qt::AlignLeft;
    QString text;
};

int plainAdvance(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

QStyleOptionButton buttonOption(QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
    }
    if (button->isChecked())
        option.state |= QStyle::State_On;
    return option;
}

bool textBox(QWidget *w, TextBox *box)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (label->text().trimmed().isEmpty() || label->wordWrap())
            return false;
        box->text = label->text();
        box->room = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
        if (label->indent() > 0 && (label->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
            box->room.adjust(label->alignment() & Qt::AlignLeft ? label->indent() : 0, 0,
                             label->alignment() & Qt::AlignRight ? -label->indent() : 0, 0);
        box->align = label->alignment();
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setDocumentMargin(0);
            document.setHtml(label->text());
            box->need = int(std::ceil(document.idealWidth()));
        } else {
            box->need = plainAdvance(label->fontMetrics(), label->text());
        }
        return true;
    }
    auto *button = qobject_cast<QAbstractButton *>(w);
    if (!button || button->text().trimmed().isEmpty())
        return false;
    const QStyleOptionButton option = buttonOption(button);
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    box->text = button->text();
    box->need = plainAdvance(button->fontMetrics(), text);
    if (qobject_cast<QCheckBox *>(button)) {
        box->room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    } else if (qobject_cast<QRadioButton *>(button)) {
        box->room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    } else if (qobject_cast<QPushButton *>(button)) {
        box->room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        box->align = Qt::AlignHCenter;
    } else {
        return false;
    }
    // The icon and its gap sit in the same room, before the text.
    if (!option.icon.isNull())
        box->need += option.iconSize.width() + 4;
    return true;
}

// Where the text's span lies in w, from its room and alignment.
QRect textSpan(const TextBox &box)
{
    int left = box.room.left();
    if (box.align & Qt::AlignRight)
        left = box.room.right() + 1 - box.need;
    else if (box.align & Qt::AlignHCenter)
        left = box.room.left() + (box.room.width() - box.need) / 2;
    return QRect(left, box.room.top(), box.need, qMax(1, box.room.height()));
}

QString describe(QWidget *w)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// The cut texts of one window, its own widgets only (a child window such as a
// pop-up menu is a window of its own).
QVector<Cut> cutTexts(QWidget *window, int *checked)
{
    QVector<Cut> cuts;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        if (!w->isVisible() || w->window() != window)
            continue;
        TextBox box;
        if (!textBox(w, &box))
            continue;
        ++*checked;
        if (box.need > box.room.width()) {
            cuts.append({describe(w), box.text, box.need,
                         QStringLiteral("room %1 px of %2 px wide").arg(box.room.width()).arg(w->width())});
            continue;
        }
        // A parent narrower than the text's span cuts it off; a scroll area's
        // viewport only hides what is scrolled away, which the user can reach.
        const QRect span = textSpan(box);
        for (QWidget *child = w; !child->isWindow(); child = child->parentWidget()) {
            QWidget *parent = child->parentWidget();
            if (qobject_cast<QAbstractScrollArea *>(parent->parentWidget())
                && static_cast<QAbstractScrollArea *>(parent->parentWidget())->viewport() == parent)
                break;
            const QRect inParent(w->mapTo(parent, span.topLeft()), span.size());
            if (inParent.left() < 0 || inParent.right() >= parent->width()) {
                cuts.append({describe(w), box.text, box.need,
                             QStringLiteral("span %1..%2 cut by %3 (0..%4)")
                                 .arg(inParent.left())
                                 .arg(inParent.right())
                                 .arg(describe(parent))
                                 .arg(parent->width() - 1)});
                break;
            }
        }
    }
    return cuts;
}

QString recordingsFolder(bool withRecordings)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation)
        + (withRecordings ? QStringLiteral("/textroom-recordings") : QStringLiteral("/textroom-empty"));
    QDir().mkpath(folder);
    if (withRecordings) {
        for (const char *name : {"20240611_093015.mp4", "a_recording_with_a_name_far_too_long_for_its_column.flv"}) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(1536 * 1024, '\0'));
        }
    }
    writeIni("rec", "recDir", folder);
    writeIni("control", "showCountDown", "0");
    writeIni("control", "hideMainWnd", "0");
    writeIni("control", "showFloatWnd", "0");
    return folder;
}

// Each window as a user meets it: made, then brought into its state once
// shown (setup runs after the show, as a click would).
struct Window
{
    const char *name;
    std::function<QWidget *()> make;
    std::function<void(QWidget *)> setup;
    // A pop-up the setup opens, which must be up when the texts are read.
    const char *popup = nullptr;
};

MainWindow *mainWindow(bool withRecordings)
{
    recordingsFolder(withRecordings);
    return new MainWindow;
}

void settingsChoices(bool pointer)
{
    writeIni("rec", "recDir", "/home/user/视频/Tamberlyn");
    writeIni("rec", "recFileFormat", ".mp4");
    writeIni("control", "showMouse", pointer ? "1" : "0");
    writeIni("rec", "mouseHighLightEnable", "1");
    writeIni("rec", "mouseEffectEnable", "1");
}

ExitTipsDialog *exitNotice(const char *endId)
{
    writeIni("control", "recEndTimer_endId", endId);
    auto *notice = new ExitTipsDialog;
    notice->countdownTimer()->stop();
    return notice;
}

// The main window's menu that one of its buttons opens, as a click does.
void openMenu(QWidget *window, void (MainWindow::*click)())
{
    (static_cast<MainWindow *>(window)->*click)();
}

const QVector<Window> &windows()
{
    static const QVector<Window> table{
        {"main window, idle", [] { return mainWindow(false); }, nullptr},
        {"main window, logged in", [] { return mainWindow(false); },
         [](QWidget *w) {
             w->findChild<QLabel *>("label_username")->setText(QStringLiteral("扫码用户0906"));
             static_cast<MainWindow *>(w)->LoginSuccessSlot();
         }},
        {"main window, recording", [] { return mainWindow(false); },
         [](QWidget *w) {
             static_cast<MainWindow *>(w)->on_btn_start_clicked();
             static_cast<MainWindow *>(w)->setTimeLabels(QStringLiteral("12:34:56"));
         }},
        {"main window, recordings listed", [] { return mainWindow(true); },
         [](QWidget *w) { static_cast<MainWindow *>(w)->showRecordList(true); }},
        {"main window, camera menu", [] { return mainWindow(false); },
         [](QWidget *w) { openMenu(w, &MainWindow::on_btn_rec_cam_clicked); }, "PopMenuWidgetBase"},
        {"main window, sound menu", [] { return mainWindow(false); },
         [](QWidget *w) { openMenu(w, &MainWindow::on_btn_rec_mic_clicked); }, "PopMenuWidgetBase"},
        {"main window, quality menu", [] { return mainWindow(false); },
         [](QWidget *w) { openMenu(w, &MainWindow::on_btn_hd_clicked); }, "PopMenuWidgetBase"},
        {"main window, frame-rate menu", [] { return mainWindow(false); },
         [](QWidget *w) { openMenu(w, &MainWindow::on_btn_fps_clicked); }, "PopMenuWidgetBase"},
        {"settings, pointer options on",
         [] {
             settingsChoices(true);
             return new SettingsDialog(nullptr, false);
         },
         nullptr},
        {"settings, pointer options off",
         [] {
             settingsChoices(false);
             return new SettingsDialog(nullptr, true);
         },
         nullptr},
        {"floating bar",
         [] {
             auto *bar = new recFloatWnd;
             bar->setTimeLabels(QStringLiteral("12"), QStringLiteral("34"), QStringLiteral("56"));
             return bar;
         },
         nullptr},
        {"floating bar, paused",
         [] {
             auto *bar = new recFloatWnd;
             bar->setPausedLook();
             return bar;
         },
         nullptr},
        {"region frame", [] { return new regionWnd; }, nullptr},
        {"login dialog", [] { return new WechatLoginDialog; }, nullptr},
        {"user centre",
         [] {
             auto *popup = new MemberCenterDialog;
             UserInfo info;
             info.id = QStringLiteral("90061234");
             info.nickname = QStringLiteral("扫码用户0906");
             popup->ShowUserInfo(info);
             return popup;
         },
         nullptr},
        {"exit question",
         [] {
             auto *box = new MessageBoxDialog;
             box->setText(QStringLiteral("确定退出软件吗？"), QStringLiteral("正在录制的视频将会保存"));
             return box;
         },
         nullptr},
        {"timed end: exit", [] { return exitNotice("1"); }, nullptr},
        {"timed end: sleep", [] { return exitNotice("2"); }, nullptr},
        {"timed end: shut down", [] { return exitNotice("3"); }, nullptr},
        {"timed recording, off", [] { return timerDialog(false, 1); }, nullptr},
        {"timed recording, on", [] { return timerDialog(true, 1); }, nullptr},
        {"monitor menu, two monitors",
         [] {
             screenRectMap = buildScreenRectMap({{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1920, 1080), 1.0}});
             auto *menu = new ScreenPopMenuWidget;
             menu->setMode(0);
             return menu;
         },
         nullptr},
        {"about", [] { return new AboutDialog; }, nullptr},
        {"more", [] { return new MoreDialog; }, nullptr},
        {"countdown", [] { return new CountDownDialog; }, nullptr},
    };
    return table;
}

QWidget *visibleWindowOf(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}

} // namespace

class TextRoom : public QObject
{
    Q_OBJECT

    QPointer<QWidget> shownWindow;

private slots:
    void initTestCase()
    {
        AppFonts::install();
        // Away from every window: a pop-up menu closes when the pointer leaves it.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCursor::setPos(screen.bottomRight() - QPoint(2, 2));
    }

    // Each row starts without the windows of the last: its own, and the region
    // frame and the floating bar, which live for the process.
    void cleanup()
    {
        delete shownWindow.data();
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            if (w->inherits("regionWnd") || w->inherits("recFloatWnd"))
                delete w;
    }

    void everyTextHasRoom_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < windows().size(); ++i)
            QTest::newRow(windows().at(i).name) << i;
    }

    void everyTextHasRoom()
    {
        QFETCH(int, index);
        const Window &entry = windows().at(index);
        QWidget *window = entry.make();
        QWidget *top = window->window();
        shownWindow = top;
        top->move(40, 40);
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        if (entry.setup)
            entry.setup(window);
        if (entry.popup) {
            // Qt closes every pop-up when the application loses the focus,
            // even for a moment: on a loaded machine the window manager's
            // late focus change to the new window does that. A user then
            // clicks again; so does the test.
            const auto popupUp = [&] {
                QWidget *popup = visibleWindowOf(entry.popup);
                if (!popup) {
                    entry.setup(window);
                    return false;
                }
                return popup->windowHandle() && popup->windowHandle()->isExposed();
            };
            QTRY_VERIFY(popupUp());
        }
        // Style sheets and layouts settle on posted events after a change.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::Polish);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        // Every window it shows counts: its pop-ups, the floating bar.
        QVector<Cut> cuts;
        int checked = 0;
        for (QWidget *shown : QApplication::topLevelWidgets())
            if (shown->isVisible() && !shown->inherits("QTipLabel"))
                cuts += cutTexts(shown, &checked);
        // A window that is not up shows no text, and proves nothing.
        QVERIFY(checked > 0);
        QStringList lines;
        for (const Cut &cut : cuts)
            lines << QStringLiteral("%1 \"%2\" needs %3 px: %4").arg(cut.widget, cut.text).arg(cut.need).arg(cut.why);
        QVERIFY2(lines.isEmpty(), qPrintable(QStringLiteral("\n") + lines.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TextRoom)
#include "tst_textroom.moc"
