// Times the window kit's skin build (XML parse, control tree, one layout
// pass) for trees of growing size and prints the time per element, which
// stays flat while the build is linear in the number of elements.
// Usage: skinbuildbench [rounds [shape]]   (QT_QPA_PLATFORM=offscreen: no display)
#include "DuiLib.h"

#include <QApplication>
#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace DuiLib;

namespace {

struct Shape
{
    const char *name;
    QByteArray xml;
    long elements; // controls in the tree, the window's root included
};

Shape siblings(int count)
{
    QByteArray xml = "<Window size=\"800,600\"><HorizontalLayout>";
    for (int i = 0; i < count; ++i)
        xml += "<Label text=\"x\"/>";
    xml += "</HorizontalLayout></Window>";
    return {"siblings", xml, long(count) + 1};
}

// A tree `depth` levels deep (the window, depth - 2 nested layouts, a label
// in the innermost one), each layout also holding `leaves` labels.
Shape nested(int depth, int leaves)
{
    const int layouts = depth - 2;
    QByteArray xml = "<Window size=\"800,600\">";
    for (int i = 0; i < layouts; ++i) {
        xml += "<VerticalLayout>";
        for (int j = 0; j < leaves; ++j)
            xml += "<Label text=\"x\"/>";
    }
    xml += "<Label text=\"deepest\"/>";
    for (int i = 0; i < layouts; ++i)
        xml += "</VerticalLayout>";
    xml += "</Window>";
    return {leaves ? "nested+leaves" : "nested", xml, 2 + long(layouts) * (leaves + 1)};
}

// Best of several builds, in milliseconds.
double bestBuildMs(const QByteArray &xml, int rounds)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        CPaintManagerUI pm;
        QString error;
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<CControlUI> root(CDialogBuilder().CreateFromXml(xml, &pm, &error));
        const auto end = std::chrono::steady_clock::now();
        if (!root) {
            std::fprintf(stderr, "build failed: %s\n", qPrintable(error));
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
        // What the event loop would do before the tree goes.
        QCoreApplication::sendPostedEvents();
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char *only = argc > 2 ? argv[2] : nullptr; // a shape name, to profile one
    // Wide trees, deep ones, and trees at the depth bound with about 1k, 10k
    // and 100k elements.
    const Shape shapes[] = {siblings(1000), siblings(10000), siblings(100000), nested(64, 0),   nested(128, 0),
                            nested(256, 0), nested(256, 3),  nested(256, 38),  nested(256, 390)};
    std::printf("%-14s %9s %12s %12s\n", "shape", "elements", "best ms", "us/element");
    for (const Shape &s : shapes) {
        if (only && std::strcmp(only, s.name) != 0)
            continue;
        const double ms = bestBuildMs(s.xml, s.elements > 50000 ? std::min(rounds, 3) : rounds);
        std::printf("%-14s %9ld %12.2f %12.3f\n", s.name, s.elements, ms, ms * 1000.0 / double(s.elements));
    }
    return 0;
}
