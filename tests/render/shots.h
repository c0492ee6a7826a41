#pragma once

// Windows that corrabec_render draws to PNG. Each suite adds its windows in a
// file of its own in this folder, one line a window:
//
//   CORRABEC_SHOT("messagebox", [] { auto *d = new MessageBoxDialog; ...; return d; });
//
// The function builds the window (not yet shown); the renderer shows it over a
// light backdrop, grabs it with its surroundings (shadows included) and
// deletes it. A window that is not a top-level is shown in a host window.

#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

struct Shot
{
    QString name;
    std::function<QWidget *()> make;
};

class ShotRegistry
{
public:
    static QVector<Shot> &all()
    {
        static QVector<Shot> shots;
        return shots;
    }
    struct Add
    {
        Add(const char *name, std::function<QWidget *()> make)
        {
            all().append({QString::fromUtf8(name), std::move(make)});
        }
    };
};

#define CORRABEC_SHOT_CONCAT2(a, b) a##b
#define CORRABEC_SHOT_CONCAT(a, b) CORRABEC_SHOT_CONCAT2(a, b)
#define CORRABEC_SHOT(name, ...)                                                                                       \
    static ShotRegistry::Add CORRABEC_SHOT_CONCAT(corrabecShot_, __LINE__)(name, __VA_ARGS__)
