// TopLevelOwner: frees the parentless windows and request objects it holds.

#include "windowkit/toplevelowner.h"

TopLevelOwner::~TopLevelOwner()
{
    deleteAll();
}

void TopLevelOwner::deleteAll()
{
    while (!m_objects.isEmpty()) {
        const QPointer<QObject> object = m_objects.takeLast();
        delete object.data();
    }
}
