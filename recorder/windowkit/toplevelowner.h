#pragma once

// The one owner of objects that cannot have a Qt parent: top-level windows
// (a parent would make them child widgets of it) and request threads. It
// frees what it holds, newest first, when told to or when it goes; an object
// deleted elsewhere before that is skipped. GUI thread only.

#include <QList>
#include <QObject>
#include <QPointer>

class TopLevelOwner
{
public:
    TopLevelOwner() = default;
    TopLevelOwner(const TopLevelOwner &) = delete;
    TopLevelOwner &operator=(const TopLevelOwner &) = delete;
    ~TopLevelOwner();

    // Takes object, which has no parent, and returns it.
    template <class T>
    T *adopt(T *object)
    {
        Q_ASSERT(object && !object->parent());
        m_objects.append(object);
        return object;
    }

    // Frees everything held, newest first.
    void deleteAll();

private:
    QList<QPointer<QObject>> m_objects;
};
