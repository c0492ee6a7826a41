// The webcam window with the scripted engine: frames fed to its surface show
// upright and flip along each axis, the flips reach the engine, the close
// button turns the camera menu off, moving and resizing by the zones, and the
// placement on the monitor named by the monitor label. No camera device is
// needed: Qt Multimedia lists none without a V4L2 device, so frames are
// handed to the surface the way the camera back end hands them.
#include "mainwindowtesting.h"
#include "recording/mainwindow.h"

#include "recording/camerawindow.h"
#include "recording/myvideosurface.h"
#include "scnlibdouble.h"
#include "store/settingsstore.h"
#include "windowkit/popmenuwidgetbase.h"
#include "xwindow.h"

#include <QVideoFrame>
#include <QVideoSurfaceFormat>
#include <QtTest>
#include <QtWidgets>

#include <memory>

Q_DECLARE_METATYPE(QVector<ScreenGeometry>)

namespace {

const QColor kTopLeft(Qt::red), kTopRight(Qt::green), kBottomLeft(Qt::blue), kBottomRight(Qt::yellow);

// A 4:3 frame (the window's shape, so no side is cut) with four coloured quarters.
QImage quarters()
{
    QImage image(80, 60, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 40, 30, kTopLeft);
    p.fillRect(40, 0, 40, 30, kTopRight);
    p.fillRect(0, 30, 40, 30, kBottomLeft);
    p.fillRect(40, 30, 40, 30, kBottomRight);
    return image;
}

void present(MyVideoSurface *surface, const QImage &image)
{
    QVERIFY(surface->present(QVideoFrame(image)));
}

// The shown picture's four corners: top left, top right, bottom left, bottom right.
QList<QColor> corners(QLabel *label)
{
    const QImage shown = label->pixmap(Qt::ReturnByValue).toImage();
    if (shown.isNull())
        return {};
    const int r = shown.width() - 5, b = shown.height() - 5;
    return {shown.pixelColor(5, 5), shown.pixelColor(r, 5), shown.pixelColor(5, b), shown.pixelColor(r, b)};
}

void sendMouse(QWidget *window, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons)
{
    const QPoint global = window->mapToGlobal(local);
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

} // namespace

class TestCameraWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;

private slots:
    void init()
    {
        QVERIFY(scratch.isValid());
        ScnLibDouble::reset();
        QFile::remove(appIniPath());
        writeIni("rec", "recDir", scratch.filePath("save"));
    }

    void cleanup()
    {
        deleteLeftoverWindows();
        clearScreenGeometriesOverride();
    }

    void newWindow()
    {
        CameraWindow window;
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window.isPinned());
        QCOMPARE(window.size(), QSize(400, 300));
        QCOMPARE(window.minimumSize(), QSize(250, 90));
        QCOMPARE(formChild<QPushButton>(&window, "btn_pin")->toolTip(), QString("取消置顶"));
        QCOMPARE(formChild<QPushButton>(&window, "btn_hor")->toolTip(), QString("左右翻转"));
        QCOMPARE(formChild<QPushButton>(&window, "btn_ver")->toolTip(), QString("上下翻转"));
        QCOMPARE(formChild<QPushButton>(&window, "btn_min")->toolTip(), QString("最小化"));
        QCOMPARE(formChild<QPushButton>(&window, "btn_close")->toolTip(), QString("关闭"));
        // No camera object before one is opened (making one loads the camera
        // back end, which takes seconds); stopping and closing accept none.
        QVERIFY(!window.currentCamera());
        QCOMPARE(window.videoSurface()->supportedPixelFormats(),
                 QList<QVideoFrame::PixelFormat>{QVideoFrame::Format_RGB32});
        QSignalSpy closed(&window, &CameraWindow::closeCameraSignal);
        window.on_btn_close_clicked();
        QCOMPARE(closed.count(), 1);
        window.show();
        window.stopCamera();
        QVERIFY(window.isHidden());
        window.on_btn_pin_clicked();
        QVERIFY(!window.isPinned());
        QCOMPARE(formChild<QPushButton>(&window, "btn_pin")->toolTip(), QString("置顶"));
        QCOMPARE(ScnLibDouble::callCount("ScnLib_SetWebcamDirection"), 0);
    }

    // Upright with both flips off, each flip along its own axis, and the
    // flips handed to the engine as they stand.
    void framesAndFlips()
    {
        CameraWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *label = formChild<QLabel>(&window, "label");
        const QList<QColor> upright{kTopLeft, kTopRight, kBottomLeft, kBottomRight};

        present(window.videoSurface(), quarters());
        QCOMPARE(label->size(), formChild<QWidget>(&window, "frame")->size());
        QCOMPARE(corners(label), upright);

        window.on_btn_hor_clicked();
        present(window.videoSurface(), quarters());
        QCOMPARE(corners(label), (QList<QColor>{kTopRight, kTopLeft, kBottomRight, kBottomLeft}));
        window.on_btn_ver_clicked();
        present(window.videoSurface(), quarters());
        QCOMPARE(corners(label), (QList<QColor>{kBottomRight, kBottomLeft, kTopRight, kTopLeft}));
        window.on_btn_hor_clicked();
        present(window.videoSurface(), quarters());
        QCOMPARE(corners(label), (QList<QColor>{kBottomLeft, kBottomRight, kTopLeft, kTopRight}));
        window.on_btn_ver_clicked();
        present(window.videoSurface(), quarters());
        QCOMPARE(corners(label), upright);

        std::vector<std::string> expected{"ScnLib_SetWebcamDirection(1, 0)", "ScnLib_SetWebcamDirection(1, 1)",
                                          "ScnLib_SetWebcamDirection(0, 1)", "ScnLib_SetWebcamDirection(0, 0)"};
        QCOMPARE(ScnLibDouble::callTexts("ScnLib_SetWebcamDirection"), expected);
        QVERIFY(formChild<QPushButton>(&window, "btn_ver")->styleSheet().contains("btn_vertical_flip.png)"));

        // A back end that delivers bottom row first says so in the surface
        // format; the picture is still shown upright.
        QVideoSurfaceFormat bottomUp(QSize(80, 60), QVideoFrame::Format_RGB32);
        bottomUp.setScanLineDirection(QVideoSurfaceFormat::BottomToTop);
        QVERIFY(window.videoSurface()->start(bottomUp));
        present(window.videoSurface(), quarters().mirrored(false, true));
        QCOMPARE(corners(label), upright);
        window.videoSurface()->stop();

        // Only the vertical flip on a fresh window: (0, 1).
        ScnLibDouble::clearCalls();
        CameraWindow second;
        second.on_btn_ver_clicked();
        QCOMPARE(ScnLibDouble::callTexts("ScnLib_SetWebcamDirection"),
                 std::vector<std::string>{"ScnLib_SetWebcamDirection(0, 1)"});
        QVERIFY(formChild<QPushButton>(&second, "btn_ver")
                    ->styleSheet()
                    .startsWith("#btn_ver{border-image: url(:/Resources/camera/btn_vertical_flip_hover.png);}"));
    }

    // An encoded picture in a frame without an image format is decoded.
    void encodedFrame()
    {
        CameraWindow window;
        window.show();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        quarters().save(&buffer, "PNG");
        QImage seen;
        connect(window.videoSurface(), &MyVideoSurface::videoChanged, this,
                [&seen](QImage image) { seen = image.copy(); });
        class Bytes : public QAbstractVideoBuffer
        {
        public:
            explicit Bytes(QByteArray d)
                : QAbstractVideoBuffer(NoHandle)
                , data(std::move(d))
            { }
            MapMode mapMode() const override { return mode; }
            uchar *map(MapMode m, int *numBytes, int *bytesPerLine) override
            {
                mode = m;
                *numBytes = data.size();
                *bytesPerLine = 0;
                return reinterpret_cast<uchar *>(data.data());
            }
            void unmap() override { mode = NotMapped; }
            QByteArray data;
            MapMode mode = NotMapped;
        };
        QVideoFrame frame(new Bytes(jpeg), QSize(80, 60), QVideoFrame::Format_Jpeg);
        QVERIFY(window.videoSurface()->present(frame));
        QCOMPARE(seen.size(), QSize(80, 60));
        QCOMPARE(seen.pixelColor(5, 5), kTopLeft);
    }

    void dragAndResize()
    {
        CameraWindow window;
        window.setGeometry(100, 100, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();

        // The middle moves the window.
        sendMouse(&window, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseMove, QPoint(230, 170), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseButtonRelease, QPoint(230, 170), Qt::NoButton);
        QCOMPARE(window.pos(), start + QPoint(30, 20));
        QCOMPARE(window.size(), QSize(400, 300));

        // The bottom-right corner resizes, and the picture follows the frame.
        sendMouse(&window, QEvent::MouseButtonPress, QPoint(395, 295), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseMove, QPoint(445, 335), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseButtonRelease, QPoint(445, 335), Qt::NoButton);
        QCOMPARE(window.size(), QSize(450, 340));
        QCOMPARE(formChild<QWidget>(&window, "widget_camera")->geometry(),
                 formChild<QWidget>(&window, "frame")->geometry());

        // Not smaller than 250x90 from the left edge either.
        sendMouse(&window, QEvent::MouseButtonPress, QPoint(2, 150), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseMove, QPoint(402, 150), Qt::LeftButton);
        sendMouse(&window, QEvent::MouseButtonRelease, QPoint(402, 150), Qt::NoButton);
        QCOMPARE(window.width(), 250);

        // The pointer shape follows the zone under it.
        sendMouse(&window, QEvent::MouseMove, QPoint(2, 40), Qt::NoButton);
        QCOMPARE(window.cursor().shape(), Qt::SizeHorCursor);
        sendMouse(&window, QEvent::MouseMove, QPoint(window.width() - 3, window.height() - 3), Qt::NoButton);
        QCOMPARE(window.cursor().shape(), Qt::SizeFDiagCursor);
    }

    void placement_data()
    {
        QTest::addColumn<QVector<ScreenGeometry>>("screens");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QPoint>("pos");
        const QVector<ScreenGeometry> one{{QRect(0, 0, 1920, 1080), 1.0}};
        const QVector<ScreenGeometry> two{{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 1280, 720), 1.0}};
        QTest::newRow("one monitor") << one << "" << QPoint(1500, 730);
        QTest::newRow("显示器2 of two") << two << "显示器2" << QPoint(2780, 370);
        QTest::newRow("显示器3 of two: the first") << two << "显示器3" << QPoint(1500, 730);
    }

    // Choosing a camera shows and places the window; the close button stops
    // the camera and turns the menu back to "关", which hides the window.
    void placement()
    {
        QFETCH(QVector<ScreenGeometry>, screens);
        QFETCH(QString, label);
        QFETCH(QPoint, pos);
        overrideScreenGeometries(screens);
        auto window = std::make_unique<MainWindow>();
        auto *camera = topLevel<CameraWindow>();
        QVERIFY(camera && camera->isHidden());
        formChild<QLabel>(window.get(), "label_screenName")->setText(label);
        // The camera as the system would list it: a row before "关".
        auto *menu = window->findChildren<PopMenuWidgetBase *>(QString(), Qt::FindDirectChildrenOnly).first();
        menu->addItem("Integrated Camera: HD Webcam With A Long Name", false);
        menu->selectItem("Integrated Camera: HD Webcam With A Long Name");
        QVERIFY(camera->isVisible());
        QCOMPARE(camera->pos(), pos);
        QCOMPARE(camera->size(), QSize(400, 300));
        QCOMPARE(formChild<QPushButton>(window.get(), "btn_rec_cam")->text(), QString("摄像头开"));
        auto *name = formChild<QLabel>(window.get(), "label_cameraName");
        QVERIFY(name->isVisibleTo(window.get()));
        QCOMPARE(name->toolTip(), QString("Integrated Camera: HD Webcam With A Long Name"));
        QVERIFY(name->text().endsWith(QChar(0x2026)));

        QSignalSpy closed(camera, &CameraWindow::closeCameraSignal);
        QTest::mouseClick(formChild<QPushButton>(camera, "btn_close"), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        QVERIFY(camera->isHidden());
        QCOMPARE(formChild<QPushButton>(window.get(), "btn_rec_cam")->text(), QString("摄像头关"));
        QVERIFY(!name->isVisibleTo(window.get()));
    }

    // Pinning is the window manager's "above" state, switched on the shown
    // window without hiding, moving or resizing it.
    void pinIsTheWindowManagersAboveState()
    {
        if (!isX11Platform())
            QSKIP("needs an X server");
        {
            CameraWindow window;
            window.setGeometry(200, 200, 400, 300);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_VERIFY_WITH_TIMEOUT(isWindowAbove(window.winId()), 3000);
            QTest::qWait(200);
            const QRect placed = window.geometry();
            window.on_btn_pin_clicked();
            QTRY_VERIFY_WITH_TIMEOUT(!isWindowAbove(window.winId()), 3000);
            QVERIFY(window.isVisible());
            QCOMPARE(window.geometry(), placed);
            window.on_btn_pin_clicked();
            QTRY_VERIFY_WITH_TIMEOUT(isWindowAbove(window.winId()), 3000);
            QCOMPARE(window.geometry(), placed);
            // Hidden and shown again, it keeps its state.
            window.on_btn_pin_clicked();
            QTRY_VERIFY_WITH_TIMEOUT(!isWindowAbove(window.winId()), 3000);
            window.hide();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTest::qWait(300);
            QVERIFY(!isWindowAbove(window.winId()));
        }
    }

    // The close button alone stops the camera and reports; hiding is the
    // main window's part.
    void closeButtonLeavesHidingToTheMainWindow()
    {
        CameraWindow window;
        window.show();
        QSignalSpy closed(&window, &CameraWindow::closeCameraSignal);
        window.on_btn_close_clicked();
        QCOMPARE(closed.count(), 1);
        QVERIFY(window.isVisible());
        window.stopCamera();
        QVERIFY(window.isHidden());
    }
};

QTEST_MAIN(TestCameraWindow)
#include "tst_camerawindow.moc"
