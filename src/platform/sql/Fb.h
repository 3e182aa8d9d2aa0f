// The Firebird client's interfaces as this layer holds them (internal to src/platform/sql).
//
// Every handle the layer gets from the client lives in a Handle: one holder whose deleter ends
// the handle the way its kind ends, so that a handle is never lost when an error unwinds past
// it. The calls that end a handle on success (detach, commit, rollback, free, close) release the
// interface themselves; finish() makes such a call and gives up the holder only when it
// succeeded, so a failed commit still rolls back and a failed detach still releases.
#pragma once

#include <firebird/Interface.h>

#include <memory>

namespace sql::fb {

using namespace Firebird;

IMaster* master();  // configures the client before its first use

// A status vector that throws FbException.
struct Status {
    ThrowStatusWrapper st{master()->getStatus()};
    ~Status() { st.dispose(); }
    ThrowStatusWrapper* operator&() { return &st; }
};

// How each kind of handle ends when its holder lets go of it: the server's object behind it
// first (a detach, a rollback, a free, a close), and when that fails, the interface alone.
// Never throws.
void end(IAttachment* p) noexcept;
void end(ITransaction* p) noexcept;
void end(IStatement* p) noexcept;
void end(IResultSet* p) noexcept;
void end(IBlob* p) noexcept;
void end(IMessageMetadata* p) noexcept;
void end(IMetadataBuilder* p) noexcept;
void end(IXpbBuilder* p) noexcept;
void end(IProvider* p) noexcept;

struct End {
    template <class T>
    void operator()(T* p) const noexcept { end(p); }
};

template <class T>
using Handle = std::unique_ptr<T, End>;

template <class T>
Handle<T> hold(T* p) { return Handle<T>(p); }

// Calls op(handle) (detach, commit, rollback, free, close) and lets the holder go only when
// the call succeeded: the interface is then released by the call itself.
template <class T, class Op>
void finish(Handle<T>& h, Op&& op) {
    if (!h) return;
    op(h.get());
    (void)h.release();
}

}  // namespace sql::fb
