// The inside of a Connection (internal to src/platform/sql), which the files of this folder
// share: the attachment and its explicit transaction, the cache of prepared statements, the
// character set the connection speaks, and the client's errors turned into this layer's.
//
// Where each part is defined: Connection.cpp (errors, the character set, transactions,
// cancels), Attach.cpp (the attach within AttachTimeout), Statements.cpp (the statement cache).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/sql/Charset.h"
#include "platform/sql/Fb.h"
#include "platform/sql/Sql.h"

namespace sql {

// The server's text of an error, its lines joined by newlines; messages pass through codec.
Error toError(const fb::FbException& e, const TextCodec* codec = nullptr);

// f() with the client's errors turned into sql::Error.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const fb::FbException& e) {
        throw toError(e);
    }
}

// "hh:mm:ss", as a value's text writes a time of day.
std::string clockText(int hour, int minute, int second);

// Character set ids that are the same in every database.
constexpr unsigned kNone = 0, kOctets = 1, kUnicodeFss = 3, kUtf8 = 4;

// Whether the database is a server's ("host:path", "host/port:path") rather than a file of the
// embedded engine ("/path", "C:\\path").
bool onServer(const std::string& database);

struct PendingAttach;  // an attach on a thread of its own (Attach.cpp)
using Clock = std::chrono::steady_clock;

struct Connection::Impl {
    ConnectParams params;
    std::function<ConnectParams()> source;
    std::function<void()> statementCheck;
    std::function<void()> waitCallback;
    std::string openErrorContext;
    // An attach that did not finish in time and may never: the next one would wait behind it
    // in the engine, so it is refused at once with the same words while this one is pending.
    std::shared_ptr<PendingAttach> hungAttach;
    std::string hungText;
    // Destroyed in reverse order: statements, then the transaction, then the attachment.
    fb::Handle<fb::IAttachment> att;
    std::mutex attLock;  // att as another thread sees it (cancelOperation)
    fb::Handle<fb::ITransaction> tra;  // the explicit transaction, when one is active
    // Under attLock: the CancelShields that stand, and whether a cancel went to att since it
    // attached or since the last shield.
    int shields = 0;
    bool cancelSent = false;
    uint64_t prepares = 0;

    // The connection's character set: its converter, its id and its longest character.
    TextCodec codec;
    unsigned charsetId = kUtf8;
    int charsetBytes = 4;

    // How a statement's bound values lie in its input message. Kept with a cached statement, so
    // that running it again with values of the same kinds and sizes builds no new description.
    struct InputLayout {
        fb::Handle<fb::IMessageMetadata> described;  // the statement's own description of its parameters
        std::vector<uint64_t> shape;  // per parameter: the kind of value bound, its size or scale
        fb::Handle<fb::IMessageMetadata> meta;  // the message built for that shape
        std::vector<unsigned> offsets, nullOffsets;
        unsigned length = 0;
    };

    // Prepared statements by their text, most recently used first.
    struct Cached {
        std::string text;
        fb::Handle<fb::IStatement> stmt;
        InputLayout input;
    };
    std::list<Cached> lru;
    std::unordered_map<std::string, std::list<Cached>::iterator> byText;
    static constexpr size_t kCacheSize = 64;

    ~Impl() { closeQuietly(); }

    void closeQuietly() noexcept;
    void releaseAll() noexcept;

    // The attachment answered that it is gone: the next open attaches again.
    bool lost = false;
    // The transaction parameters of every transaction, made at each open.
    std::vector<unsigned char> tpb;

    // f() with the client's errors turned into sql::Error, their text in UTF-8; a lock that
    // did not come free and a lost attachment are told apart, each with what it means.
    template <class F>
    auto guard(F&& f) -> decltype(f()) {
        try {
            return f();
        } catch (const fb::FbException& e) {
            const Error plain = toError(e, &codec);
            const ISC_STATUS* errors = e.getStatus()->getErrors();
            if (lostAttachment(errors)) {
                lost = true;
                throw ConnectionLost(lostText(plain.what()), plain.sqlCode());
            }
            if (lockNotFree(errors)) throw LockConflict(lockText(plain.what()), plain.sqlCode());
            if (has(errors, isc_transliteration_failed)) throw CharsetMismatch(charsetText(plain.what()), plain.sqlCode());
            throw plain;
        }
    }

    static bool has(const ISC_STATUS* v, ISC_STATUS code);
    static bool lostAttachment(const ISC_STATUS* v);
    // A row lock (not a metadata lock, which names the object in its own words).
    static bool lockNotFree(const ISC_STATUS* v);
    // The database server of the connection ("127.0.0.1/3051"), or the file of an embedded one.
    std::string where() const;
    std::string lostText(const std::string& server) const;
    std::string lockText(const std::string& server) const;
    // The database's own character set, asked only when an error needs it; "" when it cannot be
    // read.
    std::string databaseCharset();
    std::string charsetText(const std::string& server);

    // Attaches when not attached (again after a lost attachment); an error names
    // openErrorContext.
    void open();
    // Attaches within params.attachTimeout seconds. While another process has the database file
    // open (a run killed a moment ago whose process is still ending, or another program), the
    // attach is tried again every tenth of a second; an attach that does not come back in time
    // ends with AttachTimeout, naming who has the database open.
    void attach();
    std::shared_ptr<PendingAttach> startAttach() const;
    // Waits for the attach until the deadline, calling waitCallback every tenth of a second.
    // False when the time ran out: the attach is given up on. An error of the callback (a stop)
    // gives it up as well and reaches the caller.
    bool awaitAttach(PendingAttach& p, Clock::time_point deadline);
    static void giveUp(PendingAttach& p);
    // A tenth of a second before the next try, the callback called; false past the deadline.
    bool pause(Clock::time_point deadline);
    std::string attachTimeoutText(bool conflict) const;

    // Under attLock: fb_cancel_raise (cancel what runs), fb_cancel_disable (drop a kept cancel and
    // refuse new ones) or fb_cancel_enable (let them in again). False when it failed: nothing ran
    // to cancel, or the attachment is going (a lost one keeps no cancel).
    bool cancelCall(int option) noexcept;

    // The set the server speaks on this attachment, by the name the server gives it (the entry
    // may name an alias), and its converter. A set this system cannot convert ends the open
    // before any statement of the caller runs.
    void learnCharset();
    // The longest character of a text column of the given set, in bytes: a text column comes
    // back in the connection's set, or as it is stored when that is NONE or OCTETS.
    int bytesPerChar(unsigned charset) const;
    // A text read from the server, in UTF-8. Texts of the connection's set (and of NONE columns,
    // whose bytes the server passes as they are) are converted; OCTETS stay bytes. A NONE text
    // on a UTF-8 connection must be UTF-8: Big5 bytes read that way would show as garbage.
    std::string readText(std::string bytes, unsigned charset) const;

    Connection* self = nullptr;  // the connection this is the inside of
    Connection& owner() { return *self; }

    // Each transaction of this connection: read committed, waiting on locked rows for the lock
    // timeout (not at all with 0).
    std::vector<unsigned char> transactionParameters();
    fb::Handle<fb::ITransaction> startTransaction();

    // A statement prepared for t: a cached one (owned by the cache), or one of its own.
    struct Prepared {
        fb::IStatement* stmt = nullptr;
        fb::Handle<fb::IStatement> own;
        InputLayout* input = nullptr;  // the cached statement's layout; none for one of its own
    };
    Prepared prepare(fb::ITransaction* t, const std::string& text, bool cache);

    // Runs f(transaction): inside the explicit transaction, or in one of its own that commits
    // when f returns and rolls back when it throws.
    template <class F>
    auto inTransaction(F&& f) -> decltype(f(static_cast<fb::ITransaction*>(nullptr))) {
        open();
        if (tra) return f(tra.get());
        fb::Handle<fb::ITransaction> t = startTransaction();
        if constexpr (std::is_void_v<decltype(f(t.get()))>) {
            f(t.get());
            commit(t);
        } else {
            auto r = f(t.get());
            commit(t);
            return r;
        }
    }

    void commit(fb::Handle<fb::ITransaction>& t);
};

}  // namespace sql
