// What a translucent widget paints, as the region a window without a
// compositing manager takes as its shape.
#include "windowkit/paintedregion.h"

#include <QLabel>
#include <QtTest>

#include <memory>

class TestPaintedRegion : public QObject
{
    Q_OBJECT
private slots:
    // A translucent window 100x80 whose panel (a child filling it) has the
    // given style, and maybe a child of its own.
    void table_data()
    {
        QTest::addColumn<QString>("style");       // the panel's style sheet
        QTest::addColumn<QRect>("child");         // an opaque child of the panel, if any
        QTest::addColumn<QRegion>("shapeBefore"); // a shape the window has already
        QTest::addColumn<QList<QPoint>>("inside");
        QTest::addColumn<QList<QPoint>>("outside");
        const QList<QPoint> corners = {{0, 0}, {99, 0}, {0, 79}, {99, 79}};
        QTest::newRow("rounded panel") << "#panel{background: rgb(28, 28, 30); border-radius: 12px;}" << QRect()
                                       << QRegion() << QList<QPoint>{{50, 40}, {12, 1}, {1, 40}} << corners;
        QTest::newRow("mostly opaque panel") << "#panel{background: rgba(28, 28, 30, 200);}" << QRect() << QRegion()
                                             << QList<QPoint>{{0, 0}, {50, 40}, {99, 79}} << QList<QPoint>();
        QTest::newRow("faint panel") << "#panel{background: rgba(0, 0, 0, 100);}" << QRect() << QRegion()
                                     << QList<QPoint>() << QList<QPoint>{{0, 0}, {50, 40}};
        QTest::newRow("a child paints") << "#panel{background: transparent;}" << QRect(20, 30, 30, 10) << QRegion()
                                        << QList<QPoint>{{20, 30}, {49, 39}}
                                        << QList<QPoint>{{19, 30}, {50, 39}, {20, 40}, {60, 60}};
        QTest::newRow("its shape does not cut it")
            << "#panel{background: rgb(28, 28, 30);}" << QRect() << QRegion(0, 0, 10, 10)
            << QList<QPoint>{{5, 5}, {50, 40}, {99, 79}} << QList<QPoint>();
    }

    void table()
    {
        QFETCH(QString, style);
        QFETCH(QRect, child);
        QFETCH(QRegion, shapeBefore);
        QFETCH(QList<QPoint>, inside);
        QFETCH(QList<QPoint>, outside);
        QWidget window;
        window.setAttribute(Qt::WA_TranslucentBackground);
        window.resize(100, 80);
        auto *panel = new QWidget(&window);
        panel->setObjectName(QStringLiteral("panel"));
        panel->setStyleSheet(style);
        panel->setGeometry(window.rect());
        if (!child.isNull()) {
            auto *label = new QLabel(panel);
            label->setStyleSheet(QStringLiteral("background: rgb(255, 0, 0);"));
            label->setGeometry(child);
        }
        if (!shapeBefore.isEmpty())
            window.setMask(shapeBefore);
        const QRegion painted = paintedRegion(&window);
        for (const QPoint &p : inside)
            QVERIFY2(painted.contains(p), qPrintable(QStringLiteral("(%1,%2) left out").arg(p.x()).arg(p.y())));
        for (const QPoint &p : outside)
            QVERIFY2(!painted.contains(p), qPrintable(QStringLiteral("(%1,%2) taken in").arg(p.x()).arg(p.y())));
        // A child alone, as a part of a window.
        QCOMPARE(paintedRegion(panel), painted);
    }
};

QTEST_MAIN(TestPaintedRegion)
#include "tst_paintedregion.moc"
