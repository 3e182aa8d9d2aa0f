// The client's master interface, and how each kind of handle ends when its holder lets go.
#include "platform/sql/Fb.h"

#include "platform/sql/Sql.h"

namespace sql::fb {

IMaster* master() {
    // Built once, on first use, under the language's guard against racing threads; configureClient
    // runs before the interface is fetched.
    static IMaster* m = [] {
        configureClient();
        return fb_get_master_interface();
    }();
    return m;
}

// A detach that succeeds also gives up the reference; one that fails does not, so release drops
// it. Nothing escapes, since handles end in destructors. The transaction, statement, result set
// and blob follow the same pattern.
void end(IAttachment* p) noexcept {
    if (!p) return;
    try { Status st; p->detach(&st); } catch (...) { p->release(); }
}
void end(ITransaction* p) noexcept {
    if (!p) return;
    try { Status st; p->rollback(&st); } catch (...) { p->release(); }
}
void end(IStatement* p) noexcept {
    if (!p) return;
    try { Status st; p->free(&st); } catch (...) { p->release(); }
}
void end(IResultSet* p) noexcept {
    if (!p) return;
    try { Status st; p->close(&st); } catch (...) { p->release(); }
}
void end(IBlob* p) noexcept {
    if (!p) return;
    try { Status st; p->close(&st); } catch (...) { p->release(); }
}
void end(IMessageMetadata* p) noexcept { if (p) p->release(); }
void end(IMetadataBuilder* p) noexcept { if (p) p->release(); }
void end(IXpbBuilder* p) noexcept { if (p) p->dispose(); }
void end(IProvider* p) noexcept { if (p) p->release(); }

}  // namespace sql::fb
