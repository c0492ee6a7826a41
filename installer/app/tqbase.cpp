/*
 * A no-op page command by default, and an owner link that never deletes its target.
 */
#include "tqbase.h"

void TqBase::OnPageCommand(int, int, int) { }

void TqBase::SetOwner(TqBase *owner)
{
    if (owner)
        m_owner = std::shared_ptr<TqBase>(owner, [](TqBase *) {});
    else
        m_owner.reset();
}
