#pragma once

#include <QRegion>

class QWidget;

// The part of a translucent widget that its own painting and its children's
// cover at least half opaque, in the widget's logical pixels. Without a
// compositing manager the rest of a translucent window shows black, so a
// window that takes this as its shape shows only what it paints.
QRegion paintedRegion(QWidget *widget);
