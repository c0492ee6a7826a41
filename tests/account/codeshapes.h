#pragma once

// The shapes a reply's "code" comes in, as raw JSON text, and whether each
// counts as 0. Every request that tests "code" must judge them alike: only
// a number equal to 0 counts; a fraction, a number past the integer range
// (which Qt's toInt turns into 0) and the text "0" do not.

#include <QByteArray>
#include <QtTest>

inline void addCodeShapes()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("zero");
    QTest::newRow("0") << QByteArray("0") << true;
    QTest::newRow("0.0") << QByteArray("0.0") << true;
    QTest::newRow("-0") << QByteArray("-0") << true;
    QTest::newRow("text 0") << QByteArray("\"0\"") << false;
    QTest::newRow("0.5") << QByteArray("0.5") << false;
    QTest::newRow("1e300") << QByteArray("1e300") << false;
    QTest::newRow("2^32") << QByteArray("4294967296") << false;
    QTest::newRow("1") << QByteArray("1") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}
