// A connection's errors, its character set, its transactions and the cancels of its
// statements: the server's errors told apart (a lost attachment, a lock not free, a text the set
// cannot carry) in words that say what they mean, the set the server speaks and the texts read
// in it, read-committed transactions with the lock timeout, and CancelShield with runCleanup.
#include <mutex>

#include "platform/sql/ConnectionImpl.h"
#include "platform/text/Utf8.h"

namespace sql {

using namespace fb;

// ---------------------------------------------------------------------------------------------
// Errors

Error toError(const FbException& e, const TextCodec* codec) {
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
    int code = isc_sqlcode(e.getStatus()->getErrors());
    std::string msg = buf;
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    // Lenient, so that a message with bytes the set cannot convert still reaches the caller
    // instead of a conversion error taking its place.
    return Error(codec ? codec->fromServerLenient(msg) : msg, code);
}

// A status vector is a run of tag and value pairs, except that a cstring takes three slots: tag,
// length and pointer. Stepping by cluster keeps an argument's value from being taken for a tag. A
// null vector answers false.
bool Connection::Impl::has(const ISC_STATUS* v, ISC_STATUS code) {
    for (; v && v[0] != isc_arg_end; v += v[0] == isc_arg_cstring ? 3 : 2)
        if (v[0] == isc_arg_gds && v[1] == code) return true;
    return false;
}

bool Connection::Impl::lostAttachment(const ISC_STATUS* v) {
    for (ISC_STATUS code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
                            isc_lost_db_connection, isc_att_shutdown, isc_shutdown})
        if (has(v, code)) return true;
    return false;
}

bool Connection::Impl::lockNotFree(const ISC_STATUS* v) {
    // Tested first because a failed metadata update can carry the same lock codes further along
    // the vector, and lockText's advice about rows would not fit it.
    if (has(v, isc_no_meta_update)) return false;
    return has(v, isc_lock_timeout) || has(v, isc_update_conflict) || has(v, isc_lock_conflict) ||
           has(v, isc_concurrent_transaction);
}

std::string Connection::Impl::where() const {
    if (onServer(params.database)) return "the database server " + params.database.substr(0, params.database.find(':'));
    return "the database " + params.database;
}

std::string Connection::Impl::lostText(const std::string& server) const {
    return "The connection to " + where() + " was lost (" + server +
           "). What the work in progress had not committed is not kept; the next run connects again.";
}

std::string Connection::Impl::lockText(const std::string& server) const {
    const std::string waited =
        params.lockTimeout > 0
            ? "they were not free within " + std::to_string(params.lockTimeout) +
                  " s (LockTimeout of the connection entry)"
            : "the connection entry says not to wait for them (LockTimeout=0)";
    return "Another user holds rows that this work must change, and " + waited +
           ". What this work changed in its transaction is rolled back; run it again when the other user is "
           "done.\n" + server;
}

std::string Connection::Impl::databaseCharset() {
    try {
        Query q(owner());
        q.setText("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE");
        q.open();
        return q.text(0);
    } catch (const Error&) {
        // Called while another error is being worded, so a failure here must not replace it;
        // charsetText leaves the clause out when the answer is empty.
        return {};
    }
}

std::string Connection::Impl::charsetText(const std::string& server) {
    const std::string asked = params.charset.empty() ? "UTF8 (ServerCharSet empty)" : params.charset;
    const std::string database = databaseCharset();
    return "A text does not fit the character set that the connection speaks: ServerCharSet=" + asked +
           (openErrorContext.empty() ? "" : " of the " + openErrorContext) + ", the connection speaks " +
           codec.set() + (database.empty() ? "" : ", the database's texts are " + database) +
           ". Set ServerCharSet to the set the database's texts were written in (BIG_5 for Big5 texts), or to "
           "UTF8, which carries every character.\n" + server;
}

// ---------------------------------------------------------------------------------------------
// The character set

void Connection::Impl::learnCharset() {
    // Back to the UTF8 defaults first: a reattach may find the values of the earlier attachment,
    // and the query below has to be read before its set is known. Its answers are plain ASCII
    // names and numbers, so passing bytes is enough.
    codec = TextCodec("UTF8");
    charsetId = kUtf8;
    charsetBytes = 4;
    const std::string asked = params.charset.empty() ? "UTF8" : params.charset;
    if (asked == "UTF8") return;
    Query q(owner());
    q.setText(
        "SELECT TRIM(C.RDB$CHARACTER_SET_NAME), C.RDB$CHARACTER_SET_ID, C.RDB$BYTES_PER_CHARACTER"
        " FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID"
        " WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    q.open();
    const std::string set = q.text(0);
    const unsigned id = static_cast<unsigned>(toDouble(q.value(1)).value_or(kUtf8));
    const int bytes = static_cast<int>(toDouble(q.value(2)).value_or(1));
    q.close();
    // The query was prepared under the UTF8 defaults, so its statement is dropped before the
    // learned set takes over; q is closed first to let go of it.
    releaseAll();
    try {
        codec = TextCodec(set);
    } catch (const Error& e) {
        throw Error("ServerCharSet " + asked + ": " + e.what());
    }
    // Set only once the codec exists, so an unsupported set leaves codec, id and width together at
    // UTF8. A width below 1 counts as 1.
    charsetId = id;
    charsetBytes = bytes > 0 ? bytes : 1;
}

int Connection::Impl::bytesPerChar(unsigned charset) const {
    if (charset == charsetId) return charsetBytes;
    switch (charset) {
        case kUnicodeFss: return 3;
        case kUtf8: return 4;
        default: return 1;
    }
}

std::string Connection::Impl::readText(std::string bytes, unsigned charset) const {
    // Binary data goes back before the codec can touch it. After that only a passing codec needs
    // the UTF-8 check on NONE; a converting one reads NONE bytes as the connection's set and
    // throws when they do not fit.
    if (charset == kOctets) return bytes;
    if (codec.passesBytes()) {
        if (charset == kNone && !utf8::isUtf8(bytes))
            throw Error("a text from the database is not UTF-8: set ServerCharSet of the connection entry to "
                        "the character set its texts were written in (e.g. BIG_5)");
        return bytes;
    }
    return codec.fromServer(bytes);
}

// ---------------------------------------------------------------------------------------------
// Transactions and cancels

void Connection::Impl::closeQuietly() noexcept {
    // Statements and transaction belong to the attachment, so they end before it. The handle is
    // moved out under attLock and let go at the end of the function, after the lock is free: a
    // slow detach does not block cancelOperation, which by then finds att null.
    releaseAll();
    tra.reset();
    Handle<IAttachment> gone;
    {
        std::lock_guard<std::mutex> lock(attLock);
        gone = std::move(att);
    }
}

std::vector<unsigned char> Connection::Impl::transactionParameters() {
    return guarded([&] {
        Status st;
        auto b = hold(master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
        b->insertTag(&st, isc_tpb_write);
        b->insertTag(&st, isc_tpb_read_committed);
        b->insertTag(&st, isc_tpb_rec_version);
        // A timeout of 10 gives wait plus a lock timeout of 10 seconds; 0 gives nowait, so a
        // locked row fails at once.
        if (params.lockTimeout > 0) {
            b->insertTag(&st, isc_tpb_wait);
            b->insertInt(&st, isc_tpb_lock_timeout, params.lockTimeout);
        } else {
            b->insertTag(&st, isc_tpb_nowait);
        }
        // The bytes belong to the builder, which is disposed when b goes, hence the copy.
        const unsigned char* bytes = b->getBuffer(&st);
        return std::vector<unsigned char>(bytes, bytes + b->getBufferLength(&st));
    });
}

Handle<ITransaction> Connection::Impl::startTransaction() {
    return guard([&] {
        Status st;
        return hold(att->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.data()));
    });
}

void Connection::Impl::commit(Handle<ITransaction>& t) {
    guard([&] { finish(t, [](ITransaction* p) { Status st; p->commit(&st); }); });
}

bool Connection::Impl::cancelCall(int option) noexcept {
    // The caller holds attLock, so att cannot be taken away between this test and the call.
    if (!att) return false;
    try {
        Status st;
        att->cancelOperation(&st, option);
        return true;
    } catch (const FbException&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection(ConnectParams params) : impl_(std::make_unique<Impl>()) {
    impl_->params = std::move(params);
    impl_->self = this;
}
Connection::~Connection() = default;
void Connection::setParams(ConnectParams params) { impl_->params = std::move(params); }
void Connection::setParamsSource(std::function<ConnectParams()> source) { impl_->source = std::move(source); }
void Connection::setOpenErrorContext(std::string context) { impl_->openErrorContext = std::move(context); }
const ConnectParams& Connection::params() const { return impl_->params; }
void Connection::open() { impl_->open(); }
void Connection::close() { impl_->closeQuietly(); }
bool Connection::isOpen() const { return impl_->att != nullptr && !impl_->lost; }
bool Connection::inTransaction() const { return impl_->tra != nullptr; }
uint64_t Connection::prepareCount() const { return impl_->prepares; }
const std::string& Connection::charset() const { return impl_->codec.set(); }
size_t Connection::textBytes(const std::string& utf8) const {
    try {
        return impl_->codec.toServer(utf8).size();
    } catch (const Error&) {
        // A text the set refuses is measured in UTF-8, so the caller gets a size and not an error;
        // textRefusal gives the reason.
        return utf8.size();
    }
}
std::string Connection::textRefusal(const std::string& utf8) const {
    try {
        impl_->codec.toServer(utf8);
        return "";
    } catch (const Error& e) {
        return e.what();
    }
}
Connection::Impl& Connection::impl() { return *impl_; }

void Connection::releasePrepared() { impl_->releaseAll(); }

void Connection::setStatementCheck(std::function<void()> check) { impl_->statementCheck = std::move(check); }
void Connection::setWaitCallback(std::function<void()> callback) { impl_->waitCallback = std::move(callback); }

void Connection::cancelOperation() {
    std::lock_guard<std::mutex> lock(impl_->attLock);
    // cancelSent is set only when the client took the cancel; the first CancelShield reads it to
    // learn that something may have been cut short.
    if (impl_->shields == 0 && impl_->cancelCall(fb_cancel_raise)) impl_->cancelSent = true;
}

CancelShield::CancelShield(Connection& c) : c_(c) {
    auto& I = c_.impl();
    bool cancelled = false;
    {
        // Serialised with cancelOperation(): a cancel either went before and is withdrawn here,
        // or comes later and finds the shield.
        std::lock_guard<std::mutex> lock(I.attLock);
        // Only the outermost shield acts: going from 0 to 1 disables cancels, a nested one from 1
        // to 2 just counts.
        if (I.shields++ == 0) {
            cancelled = I.cancelSent;
            I.cancelSent = false;
            I.cancelCall(fb_cancel_disable);
        }
    }
    if (cancelled) I.releaseAll();
}

CancelShield::~CancelShield() {
    auto& I = c_.impl();
    std::lock_guard<std::mutex> lock(I.attLock);
    // The count, not the attachment, is what stops cancelOperation, so the shield still holds when
    // the work inside it closes and attaches again.
    if (--I.shields == 0) I.cancelCall(fb_cancel_enable);
}

// Runs work up to twice, so work must bear being repeated after a partial first run. An error of
// the second run reaches the caller. The close in between also ends an explicit transaction, and
// its uncommitted changes go with it.
void runCleanup(Connection& c, const std::function<void()>& work) {
    const CancelShield shield(c);
    try {
        work();
        return;
    } catch (const ConnectionLost&) {
        // The next statement attaches again.
    } catch (const Error&) {
        // A statement that a cancel cut short can leave its attachment holding what it used
        // ("object INDEX ... is in use" at the drop that follows); a new attachment holds nothing.
        c.close();
    }
    work();
}

void Connection::begin() {
    if (impl_->tra) throw Error("a transaction is already active on this connection");
    impl_->open();
    impl_->tra = impl_->startTransaction();
}

void Connection::commit() {
    if (!impl_->tra) throw Error("no transaction is active on this connection");
    // A commit that fails leaves nothing alive behind it: the holder rolls back.
    struct Clear {
        // A reference to the member, so tra is empty whether the commit succeeds or throws, and a
        // later begin is accepted.
        Handle<ITransaction>& t;
        ~Clear() { t.reset(); }
    } clear{impl_->tra};
    impl_->commit(impl_->tra);
}

void Connection::rollback() {
    if (!impl_->tra) return;
    // Moved out first, so tra is empty even when the rollback throws; unlike in commit, having no
    // active transaction is no error.
    Handle<ITransaction> t = std::move(impl_->tra);
    impl_->guard([&] { finish(t, [](ITransaction* p) { Status st; p->rollback(&st); }); });
}

void Connection::execute(const std::string& text) {
    Query q(*this);
    q.setText(text);
    q.execute();
}

}  // namespace sql
