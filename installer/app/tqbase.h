// The mix-in of the setup program's windows and pages: a non-owning link to
// an owner, through which pages send page commands to the main window.
// UI thread only.
#pragma once

#include <functional>
#include <memory>

class TqBase
{
public:
    using Callback = std::function<void()>;

    virtual ~TqBase() = default;
    // Nothing in the base; the main window carries the commands out.
    virtual void OnPageCommand(int command, int a, int b);
    virtual void SetFirstCallback(Callback callback) { m_firstCallback = std::move(callback); }
    virtual void SetSecondCallback(Callback callback) { m_secondCallback = std::move(callback); }

    // Null clears the link; the link never deletes its object.
    void SetOwner(TqBase *owner);
    void SetTag(int tag) { m_tag = tag; }

protected:
    TqBase *Owner() const { return m_owner.get(); }

private:
    std::shared_ptr<TqBase> m_owner;
    Callback m_firstCallback;
    Callback m_secondCallback;
    int m_tag = 0;
};
