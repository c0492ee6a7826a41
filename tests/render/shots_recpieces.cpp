// The region frame, floating bar, countdown and a recorded-video list.
#include "shots.h"

#include "recording/countdowndialog.h"
#include "recording/recfloatwnd.h"
#include "recording/regionwnd.h"
#include "recording/videolistitemwidget.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Writes the four stored edges under recRegion before the frame exists, then sets the recording
// look when asked: 200,200 to 840,600.
regionWnd *regionFrame(bool recording)
{
    writeIni(QStringLiteral("recRegion"), QStringLiteral("left"), QStringLiteral("200"));
    writeIni(QStringLiteral("recRegion"), QStringLiteral("top"), QStringLiteral("200"));
    writeIni(QStringLiteral("recRegion"), QStringLiteral("right"), QStringLiteral("840"));
    writeIni(QStringLiteral("recRegion"), QStringLiteral("bottom"), QStringLiteral("600"));
    auto *frame = new regionWnd;
    frame->setRecording(recording);
    return frame;
}

// The timer reads 00:12:34 in three parts and the volume slider sits at 60; only the paused shot
// gets the paused look.
recFloatWnd *floatBar(bool paused)
{
    auto *bar = new recFloatWnd;
    bar->setTimeLabels(QStringLiteral("00"), QStringLiteral("12"), QStringLiteral("34"));
    bar->volumeSlider()->setValue(60);
    if (paused)
        bar->setPausedLook();
    return bar;
}

// Rows of made-up files (no media: their durations read 0).
QWidget *videoList()
{
    // Its own temporary folder, so these files stay apart from the main window's render folders.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/render-list");
    QDir().mkpath(dir);
    const QStringList names{"20240618_093015.mp4", "20240617_201144.flv",
                            "a_recording_with_a_name_far_too_long_for_its_column.avi"};
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("renderList"));
    // Items are transparent, so each row widget shows over the list's alternating dark
    // backgrounds.
    list->setStyleSheet(QStringLiteral("#renderList{background:#161719;border:none;alternate-background-color:#1C1D1F;}"
                                       "#renderList::item{background:transparent;border:none;}"));
    list->setAlternatingRowColors(true);
    // Three rows of 48 px give 144, plus 4, so all rows fit without scrolling; 910 matches each
    // item's width.
    list->resize(910, 48 * names.size() + 4);
    for (const QString &name : names) {
        QFile f(dir + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        // 3 MiB plus 400 KiB, 3,555,328 bytes, so the size column reads about 3.4 MB.
        f.write(QByteArray(3 * 1024 * 1024 + 400 * 1024, 'x'));
        // Closing first flushes the buffered bytes, so the row reads the full size from disk.
        f.close();
        auto *row = new VideoListItemWidget;
        row->setFileInfo(QFileInfo(f.fileName()));
        auto *item = new QListWidgetItem(list);
        item->setSizeHint(QSize(910, 48));
        list->setItemWidget(item, row);
    }
    return list;
}

} // namespace

// The same stored region, idle and in its recording look.
CORRABEC_SHOT("regionwnd", [] { return regionFrame(false); });
CORRABEC_SHOT("regionwnd_recording", [] { return regionFrame(true); });
CORRABEC_SHOT("recfloatwnd", [] { return floatBar(false); });
CORRABEC_SHOT("recfloatwnd_paused", [] { return floatBar(true); });
// The animation runs while the picture is taken: some picture of the first second shows.
CORRABEC_SHOT("countdown", [] { return new CountDownDialog; });
CORRABEC_SHOT("videolist", [] { return videoList(); });
