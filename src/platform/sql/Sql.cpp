#include "platform/sql/Sql.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <list>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>

#include "platform/signals/StopSignals.h"
#include "platform/sql/Charset.h"
#include "platform/sql/Fb.h"
#include "platform/sql/Holders.h"
#include "platform/text/NumText.h"
#include "platform/text/Utf8.h"

namespace sql {

using namespace fb;

// ---------------------------------------------------------------------------------------------
// Values

double Scaled::toDouble() const { return static_cast<double>(value) / std::pow(10.0, scale); }

namespace {

std::string scaledText(const Scaled& s) {
    if (s.scale <= 0) return std::to_string(s.value);
    bool negative = s.value < 0;
    // Digits of the magnitude; INT64_MIN has no positive counterpart, so go through unsigned.
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(s.value) : static_cast<uint64_t>(s.value);
    std::string digits = std::to_string(mag);
    if (digits.size() <= static_cast<size_t>(s.scale))
        digits.insert(0, static_cast<size_t>(s.scale) + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - s.scale);
    std::string frac = digits.substr(digits.size() - s.scale);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out = negative ? "-" : "";
    out += whole;
    if (!frac.empty()) out += "." + frac;
    return out == "-0" ? "0" : out;
}

std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string dateText(const Date& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d", d.year, d.month, d.day);
    return b;
}

}  // namespace

std::string toText(const Value& v) {
    struct {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return numtext::general(d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Scaled& s) const { return scaledText(s); }
        std::string operator()(const Date& d) const { return dateText(d); }
        std::string operator()(const Timestamp& t) const {
            return dateText(t.date) + " " + two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
        }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
    } visitor;
    return std::visit(visitor, v);
}

std::optional<double> toDouble(const Value& v) {
    if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<Scaled>(&v)) return p->toDouble();
    if (auto p = std::get_if<bool>(&v)) return *p ? 1.0 : 0.0;
    if (auto p = std::get_if<std::string>(&v)) return numtext::parseNumber(*p);
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Client plumbing: the handles and how each ends

namespace fb {

IMaster* master() {
    static IMaster* m = [] {
        configureClient();
        return fb_get_master_interface();
    }();
    return m;
}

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

}  // namespace fb

namespace {

// The server's text of an error, its lines joined by newlines; messages pass through codec.
Error toError(const FbException& e, const TextCodec* codec = nullptr) {
    char buf[2048];
    master()->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
    int code = isc_sqlcode(e.getStatus()->getErrors());
    std::string msg = buf;
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    return Error(codec ? codec->fromServerLenient(msg) : msg, code);
}

template <class F>
auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const FbException& e) {
        throw toError(e);
    }
}

std::string upperFirstWord(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) { ++i; continue; }
        if (text.compare(i, 2, "--") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) return {};
            continue;
        }
        break;
    }
    std::string w;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
    return w;
}

// Statements that change metadata: the cache of prepared statements is emptied before them.
bool isDdl(const std::string& text) {
    static const char* const words[] = {"CREATE", "ALTER", "DROP", "RECREATE", "COMMENT",
                                        "GRANT", "REVOKE", "DECLARE", "SET"};
    std::string w = upperFirstWord(text);
    for (auto* d : words)
        if (w == d) return true;
    return false;
}

// Replaces :NAME markers outside literals, identifiers in quotes and comments by '?'.
// names[i] is the name of marker i ("" for a plain '?').
std::string translateMarkers(const std::string& text, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            size_t end = i + 1;
            while (end < text.size()) {
                if (text[end] == c) {
                    if (end + 1 < text.size() && text[end + 1] == c) { end += 2; continue; }
                    break;
                }
                ++end;
            }
            out.append(text, i, end - i + 1);
            i = end + 1;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            size_t end = text.find('\n', i);
            if (end == std::string::npos) end = text.size();
            out.append(text, i, end - i);
            i = end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? text.size() : end + 2;
            out.append(text, i, end - i);
            i = end;
        } else if (c == '?') {
            names.emplace_back();
            out += '?';
            ++i;
        } else if (c == ':' && i + 1 < text.size() &&
                   (std::isalpha(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_')) {
            size_t end = i + 1;
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            std::string name = text.substr(i + 1, end - i - 1);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
            names.push_back(name);
            out += '?';
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Character set ids that are the same in every database.
constexpr unsigned kNone = 0, kOctets = 1, kUnicodeFss = 3, kUtf8 = 4;

}  // namespace

// An attachment made by the dispatcher with a DPB of the credentials and the character set of
// params; more(st, dpb) adds the items of the call at hand. make(st, provider, dpb) attaches or
// creates. The client's errors come as FbException.
template <class More, class Make>
Handle<IAttachment> attachWith(const ConnectParams& params, More&& more, Make&& make) {
    // The client installs its own SIGINT and SIGTERM handlers at the first attachment of a
    // process; the actions of before stay the ones that run (stopsignal::KeepActions).
    stopsignal::KeepActions keepSignalHandlers;
    {
        Status st;
        auto dpb = hold(master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
        auto prov = hold(master()->getDispatcher());
        std::string user = params.user;
        if (user.empty()) {
            const char* env = std::getenv("ISC_USER");
            user = env && *env ? env : "SYSDBA";
        }
        dpb->insertString(&st, isc_dpb_user_name, user.c_str());
        std::string password = params.password;
        if (password.empty())
            if (const char* env = std::getenv("ISC_PASSWORD")) password = env;
        if (!password.empty()) dpb->insertString(&st, isc_dpb_password, password.c_str());
        if (!params.role.empty()) dpb->insertString(&st, isc_dpb_sql_role_name, params.role.c_str());
        dpb->insertString(&st, isc_dpb_lc_ctype, params.charset.empty() ? "UTF8" : params.charset.c_str());
        more(&st, dpb.get());
        return hold(make(&st, prov.get(), dpb.get()));
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// One attach on a thread of its own, which the connection's thread waits for until a deadline:
// an attach can wait for good (on a lock table that a killed process left locked, on a server
// that does not answer), and the connection's thread must come back to say so. An attach given
// up on is left to its thread, which detaches it should it ever finish.
std::atomic<int> attachesGivenUp{0};  // abandoned attaches whose thread has not come back

struct PendingAttach {
    std::mutex m;
    std::condition_variable done;
    bool finished = false, abandoned = false;
    bool conflict = false;  // another process has the database file open
    IAttachment* made = nullptr;
    std::exception_ptr error;
};

// Whether the database is a server's ("host:path", "host/port:path") rather than a file of the
// embedded engine ("/path", "C:\\path").
bool onServer(const std::string& database) {
    const auto colon = database.find(':');
    return colon != std::string::npos && colon > 1;
}

std::string listOr(const std::vector<std::string>& items, const std::string& none) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
    return out.empty() ? none : out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Connection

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
    Handle<IAttachment> att;
    std::mutex attLock;  // att as another thread sees it (cancelOperation)
    Handle<ITransaction> tra;  // the explicit transaction, when one is active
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
        Handle<IMessageMetadata> described;  // the statement's own description of its parameters
        std::vector<uint64_t> shape;         // per parameter: the kind of value bound, its size or scale
        Handle<IMessageMetadata> meta;       // the message built for that shape
        std::vector<unsigned> offsets, nullOffsets;
        unsigned length = 0;
    };

    // Prepared statements by their (translated) text, most recently used first.
    struct Cached {
        std::string text;
        Handle<IStatement> stmt;
        InputLayout input;
    };
    std::list<Cached> lru;
    std::unordered_map<std::string, std::list<Cached>::iterator> byText;
    static constexpr size_t kCacheSize = 64;

    ~Impl() { closeQuietly(); }

    void closeQuietly() noexcept {
        releaseAll();
        tra.reset();
        Handle<IAttachment> gone;
        {
            std::lock_guard<std::mutex> lock(attLock);
            gone = std::move(att);
        }
    }

    void releaseAll() noexcept {
        byText.clear();
        lru.clear();
    }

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
        } catch (const FbException& e) {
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

    static bool has(const ISC_STATUS* v, ISC_STATUS code) {
        for (; v && v[0] != isc_arg_end; v += v[0] == isc_arg_cstring ? 3 : 2)
            if (v[0] == isc_arg_gds && v[1] == code) return true;
        return false;
    }

    static bool lostAttachment(const ISC_STATUS* v) {
        for (ISC_STATUS code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost,
                                isc_lost_db_connection, isc_att_shutdown, isc_shutdown})
            if (has(v, code)) return true;
        return false;
    }

    // A row lock (not a metadata lock, which names the object in its own words).
    static bool lockNotFree(const ISC_STATUS* v) {
        if (has(v, isc_no_meta_update)) return false;
        return has(v, isc_lock_timeout) || has(v, isc_update_conflict) || has(v, isc_lock_conflict) ||
               has(v, isc_concurrent_transaction);
    }

    // The database server of the connection ("127.0.0.1/3051"), or the file of an embedded one.
    std::string where() const {
        if (onServer(params.database)) return "the database server " + params.database.substr(0, params.database.find(':'));
        return "the database " + params.database;
    }

    std::string lostText(const std::string& server) const {
        return "The connection to " + where() + " was lost (" + server +
               "). What the work in progress had not committed is not kept; the next run connects again.";
    }

    std::string lockText(const std::string& server) const {
        const std::string waited =
            params.lockTimeout > 0
                ? "they were not free within " + std::to_string(params.lockTimeout) +
                      " s (LockTimeout of the connection entry)"
                : "the connection entry says not to wait for them (LockTimeout=0)";
        return "Another user holds rows that this work must change, and " + waited +
               ". What this work changed in its transaction is rolled back; run it again when the other user is "
               "done.\n" + server;
    }

    // The database's own character set, asked only when an error needs it; "" when it cannot be
    // read.
    std::string databaseCharset() {
        try {
            Query q(owner());
            q.setText("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE");
            q.open();
            return q.text(0);
        } catch (const Error&) {
            return {};
        }
    }

    std::string charsetText(const std::string& server) {
        const std::string asked = params.charset.empty() ? "UTF8 (ServerCharSet empty)" : params.charset;
        const std::string database = databaseCharset();
        return "A text does not fit the character set that the connection speaks: ServerCharSet=" + asked +
               (openErrorContext.empty() ? "" : " of the " + openErrorContext) + ", the connection speaks " +
               codec.set() + (database.empty() ? "" : ", the database's texts are " + database) +
               ". Set ServerCharSet to the set the database's texts were written in (BIG_5 for Big5 texts), or to "
               "UTF8, which carries every character.\n" + server;
    }

    void open() {
        if (att && lost) closeQuietly();
        lost = false;
        if (att) return;
        if (source) params = source();
        if (params.database.empty()) throw Error("no database named for the connection");
        const std::string context = openErrorContext.empty() ? "" : openErrorContext + ": ";
        try {
            attach();
            tpb = transactionParameters();
            learnCharset();
        } catch (const AttachTimeout& e) {
            closeQuietly();
            throw AttachTimeout(context + e.what());
        } catch (const Error& e) {
            closeQuietly();
            if (context.empty()) throw;
            throw Error(context + e.what(), e.sqlCode());
        }
    }

    // Attaches within params.attachTimeout seconds. While another process has the database file
    // open (a run killed a moment ago whose process is still ending, or another program), the
    // attach is tried again every tenth of a second; an attach that does not come back in time
    // ends with AttachTimeout, naming who has the database open.
    void attach() {
        if (hungAttach) {
            const std::lock_guard<std::mutex> lock(hungAttach->m);
            if (!hungAttach->made && !hungAttach->error) throw AttachTimeout(hungText);
        }
        hungAttach.reset();
        const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, params.attachTimeout));
        for (;;) {
            const std::shared_ptr<PendingAttach> pending = startAttach();
            if (!awaitAttach(*pending, deadline)) {
                hungAttach = pending;
                hungText = attachTimeoutText(false);
                throw AttachTimeout(hungText);
            }
            if (pending->made) {
                std::lock_guard<std::mutex> lock(attLock);
                att = hold(pending->made);
                cancelSent = false;
                if (shields > 0) cancelCall(fb_cancel_disable);
                return;
            }
            if (!pending->conflict) std::rethrow_exception(pending->error);
            if (!pause(deadline)) throw AttachTimeout(attachTimeoutText(true));
        }
    }

    std::shared_ptr<PendingAttach> startAttach() const {
        auto pending = std::make_shared<PendingAttach>();
        std::thread([pending, given = params] {
            IAttachment* made = nullptr;
            std::exception_ptr error;
            bool conflict = false;
            try {
                made = attachWith(
                    given,
                    [&](ThrowStatusWrapper* st, IXpbBuilder* dpb) {
                        if (given.pageBuffers > 0) dpb->insertInt(st, isc_dpb_num_buffers, given.pageBuffers);
                    },
                    [&](ThrowStatusWrapper* st, IProvider* prov, IXpbBuilder* dpb) {
                        return prov->attachDatabase(st, given.database.c_str(), dpb->getBufferLength(st),
                                                    dpb->getBuffer(st));
                    }).release();
            } catch (const FbException& e) {
                conflict = has(e.getStatus()->getErrors(), isc_already_opened);
                error = std::make_exception_ptr(toError(e));
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(pending->m);
            if (pending->abandoned) {
                --attachesGivenUp;
                end(made);
                pending->error = error ? error : std::make_exception_ptr(Error("given up"));
                return;
            }
            pending->made = made;
            pending->error = error;
            pending->conflict = conflict;
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
        return pending;
    }

    // Waits for the attach until the deadline, calling waitCallback every tenth of a second.
    // False when the time ran out: the attach is given up on. An error of the callback (a stop)
    // gives it up as well and reaches the caller.
    bool awaitAttach(PendingAttach& p, Clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(p.m);
        while (!p.finished) {
            if (Clock::now() >= deadline) {
                giveUp(p);
                return false;
            }
            p.done.wait_for(lock, std::chrono::milliseconds(100));
            if (p.finished || !waitCallback) continue;
            lock.unlock();
            try {
                waitCallback();
            } catch (...) {
                lock.lock();
                if (!p.finished) giveUp(p);
                else if (p.made) end(p.made);
                throw;
            }
            lock.lock();
        }
        return true;
    }

    static void giveUp(PendingAttach& p) {
        p.abandoned = true;
        ++attachesGivenUp;
    }

    // A tenth of a second before the next try, the callback called; false past the deadline.
    bool pause(Clock::time_point deadline) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitCallback) waitCallback();
        return Clock::now() < deadline;
    }

    std::string attachTimeoutText(bool conflict) const {
        const std::string limit = std::to_string(std::max(1, params.attachTimeout)) +
                                  " s (AttachTimeout of the connection entry)";
        if (onServer(params.database))
            return "The database " + params.database + " was not opened within " + limit + ": " + where() +
                   " did not answer. Check that the server runs and can be reached, then run again.";
        return "The database " + params.database + " was not opened within " + limit + ": " +
               (conflict ? "another program has it open" : "the database engine did not finish opening it") +
               ". Lock folder: " + lockFolder() + ". Programs that have the database or its lock file open: " +
               listOr(holders::processesHolding(params.database), "none") +
               ". Run again when they have ended (or end them)." +
               (conflict ? " An embedded database (Database= names a file) serves one program at a time; for "
                           "several at once let a Firebird server serve it: Database=host/port:" +
                               params.database + " (README, \"The database\")."
                         : "");
    }

    // Under attLock: fb_cancel_raise (cancel what runs), fb_cancel_disable (drop a kept cancel and
    // refuse new ones) or fb_cancel_enable (let them in again). False when it failed: nothing ran
    // to cancel, or the attachment is going (a lost one keeps no cancel).
    bool cancelCall(int option) noexcept {
        if (!att) return false;
        try {
            Status st;
            att->cancelOperation(&st, option);
            return true;
        } catch (const FbException&) {
            return false;
        }
    }

    // The set the server speaks on this attachment, by the name the server gives it (the entry
    // may name an alias), and its converter. A set this system cannot convert ends the open
    // before any statement of the caller runs.
    void learnCharset() {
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
        releaseAll();
        try {
            codec = TextCodec(set);
        } catch (const Error& e) {
            throw Error("ServerCharSet " + asked + ": " + e.what());
        }
        charsetId = id;
        charsetBytes = bytes > 0 ? bytes : 1;
    }

    // The longest character of a text column of the given set, in bytes: a text column comes
    // back in the connection's set, or as it is stored when that is NONE or OCTETS.
    int bytesPerChar(unsigned charset) const {
        if (charset == charsetId) return charsetBytes;
        switch (charset) {
            case kUnicodeFss: return 3;
            case kUtf8: return 4;
            default: return 1;
        }
    }

    // A text read from the server, in UTF-8. Texts of the connection's set (and of NONE columns,
    // whose bytes the server passes as they are) are converted; OCTETS stay bytes. A NONE text
    // on a UTF-8 connection must be UTF-8: Big5 bytes read that way would show as garbage.
    std::string readText(std::string bytes, unsigned charset) const {
        if (charset == kOctets) return bytes;
        if (codec.passesBytes()) {
            if (charset == kNone && !utf8::isUtf8(bytes))
                throw Error("a text from the database is not UTF-8: set ServerCharSet of the connection entry to "
                            "the character set its texts were written in (e.g. BIG_5)");
            return bytes;
        }
        return codec.fromServer(bytes);
    }

    Connection* self = nullptr;  // the connection this is the inside of
    Connection& owner() { return *self; }

    // Each transaction of this connection: read committed, waiting on locked rows for the lock
    // timeout (not at all with 0).
    std::vector<unsigned char> transactionParameters() {
        return guarded([&] {
            Status st;
            auto b = hold(master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
            b->insertTag(&st, isc_tpb_write);
            b->insertTag(&st, isc_tpb_read_committed);
            b->insertTag(&st, isc_tpb_rec_version);
            if (params.lockTimeout > 0) {
                b->insertTag(&st, isc_tpb_wait);
                b->insertInt(&st, isc_tpb_lock_timeout, params.lockTimeout);
            } else {
                b->insertTag(&st, isc_tpb_nowait);
            }
            const unsigned char* bytes = b->getBuffer(&st);
            return std::vector<unsigned char>(bytes, bytes + b->getBufferLength(&st));
        });
    }

    Handle<ITransaction> startTransaction() {
        return guard([&] {
            Status st;
            return hold(att->startTransaction(&st, static_cast<unsigned>(tpb.size()), tpb.data()));
        });
    }

    // A statement prepared for t: a cached one (owned by the cache), or one of its own.
    struct Prepared {
        IStatement* stmt = nullptr;
        Handle<IStatement> own;
        InputLayout* input = nullptr;  // the cached statement's layout; none for one of its own
    };

    Prepared prepare(ITransaction* t, const std::string& text, bool cache) {
        Prepared p;
        if (cache) {
            auto it = byText.find(text);
            if (it != byText.end()) {
                lru.splice(lru.begin(), lru, it->second);
                p.stmt = it->second->stmt.get();
                p.input = &it->second->input;
                return p;
            }
        }
        const std::string serverText = codec.toServer(text);
        auto stmt = guard([&] {
            Status st;
            return hold(att->prepare(&st, t, 0, serverText.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA));
        });
        ++prepares;
        p.stmt = stmt.get();
        if (!cache) {
            p.own = std::move(stmt);
            return p;
        }
        lru.push_front({text, std::move(stmt), {}});
        byText[text] = lru.begin();
        p.input = &lru.front().input;
        if (lru.size() > kCacheSize) {
            byText.erase(lru.back().text);
            lru.pop_back();
        }
        return p;
    }

    // Runs f(transaction): inside the explicit transaction, or in one of its own that commits
    // when f returns and rolls back when it throws.
    template <class F>
    auto inTransaction(F&& f) -> decltype(f(static_cast<ITransaction*>(nullptr))) {
        open();
        if (tra) return f(tra.get());
        Handle<ITransaction> t = startTransaction();
        if constexpr (std::is_void_v<decltype(f(t.get()))>) {
            f(t.get());
            commit(t);
        } else {
            auto r = f(t.get());
            commit(t);
            return r;
        }
    }

    void commit(Handle<ITransaction>& t) {
        guard([&] { finish(t, [](ITransaction* p) { Status st; p->commit(&st); }); });
    }
};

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

bool attachStillHung() { return attachesGivenUp.load() > 0; }

void Connection::cancelOperation() {
    std::lock_guard<std::mutex> lock(impl_->attLock);
    if (impl_->shields == 0 && impl_->cancelCall(fb_cancel_raise)) impl_->cancelSent = true;
}

CancelShield::CancelShield(Connection& c) : c_(c) {
    auto& I = c_.impl();
    bool cancelled = false;
    {
        // Serialised with cancelOperation(): a cancel either went before and is withdrawn here,
        // or comes later and finds the shield.
        std::lock_guard<std::mutex> lock(I.attLock);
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
    if (--I.shields == 0) I.cancelCall(fb_cancel_enable);
}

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
        Handle<ITransaction>& t;
        ~Clear() { t.reset(); }
    } clear{impl_->tra};
    impl_->commit(impl_->tra);
}

void Connection::rollback() {
    if (!impl_->tra) return;
    Handle<ITransaction> t = std::move(impl_->tra);
    impl_->guard([&] { finish(t, [](ITransaction* p) { Status st; p->rollback(&st); }); });
}

void Connection::execute(const std::string& text) {
    Query q(*this);
    q.setText(text);
    q.execute();
}

// ---------------------------------------------------------------------------------------------
// Query

struct Query::Impl {
    Connection& conn;
    std::vector<std::string> lines;
    std::vector<Value> params;  // by marker position
    // Translation of the current text (cached until the text changes).
    bool translated = false;
    std::string sqlText;
    std::vector<std::string> markerNames;

    bool open = false;
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    size_t pos = 0;

    explicit Impl(Connection& c) : conn(c) {}

    std::string text() const {
        std::string t;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) t += '\n';
            t += lines[i];
        }
        return t;
    }

    void translate() {
        if (translated) return;
        sqlText = translateMarkers(text(), markerNames);
        translated = true;
        if (params.size() < markerNames.size()) params.resize(markerNames.size());
    }

    void textChanged() {
        translated = false;
        open = false;
        rows.clear();
        columns.clear();
    }
};

Query::Query(Connection& c) : impl_(std::make_unique<Impl>(c)) {}
Query::~Query() = default;
Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;
Connection& Query::connection() const { return impl_->conn; }

void Query::close() {
    impl_->open = false;
    impl_->rows.clear();
    impl_->columns.clear();
    impl_->pos = 0;
}

void Query::clear() {
    close();
    impl_->lines.clear();
    impl_->params.clear();
    impl_->translated = false;
}

void Query::add(const std::string& line) {
    impl_->lines.push_back(line);
    impl_->textChanged();
}

void Query::setText(const std::string& text) {
    impl_->lines.clear();
    impl_->lines.push_back(text);
    impl_->params.clear();
    impl_->textChanged();
}

std::string Query::text() const { return impl_->text(); }

void Query::setParam(int index, Value v) {
    impl_->translate();
    if (index < 0) throw Error("negative parameter index");
    if (static_cast<size_t>(index) >= impl_->params.size()) impl_->params.resize(index + 1);
    impl_->params[index] = std::move(v);
}

void Query::setParam(const std::string& name, Value v) {
    impl_->translate();
    std::string upper = name;
    if (!upper.empty() && upper[0] == ':') upper.erase(0, 1);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    bool found = false;
    for (size_t i = 0; i < impl_->markerNames.size(); ++i)
        if (impl_->markerNames[i] == upper) {
            impl_->params[i] = v;
            found = true;
        }
    if (!found) throw Error("parameter " + name + " not found in the statement");
}

int Query::paramCount() {
    impl_->translate();
    return static_cast<int>(impl_->markerNames.size());
}

namespace {

// An input message built from the bound values: the statement's own description with each
// parameter's type replaced by the type of the value bound to it. Texts go in the connection's
// set. The description is built again only when the kinds or sizes of the values changed since
// the statement last ran.
using InputLayout = Connection::Impl::InputLayout;

struct InputMessage {
    InputLayout fresh;  // the layout of a statement that keeps none
    IMessageMetadata* meta = nullptr;
    std::vector<unsigned char> buffer;
    unsigned char* data() { return buffer.empty() ? nullptr : buffer.data(); }
};

// What of a value decides its place in the message: the kind of value, and a text's length or
// a scaled number's scale.
uint64_t shapeOf(const Value& v, size_t textBytes) {
    uint64_t extra = 0;
    if (std::holds_alternative<std::string>(v)) extra = textBytes;
    else if (auto sc = std::get_if<Scaled>(&v)) extra = static_cast<uint32_t>(sc->scale);
    return v.index() | (extra << 8);
}

void describeInput(InputLayout& layout, const std::vector<Value>& values, const std::vector<std::string>& texts,
                   unsigned charsetId) {
    Status st;
    const unsigned count = static_cast<unsigned>(texts.size());
    auto b = hold(layout.described->getBuilder(&st));
    for (unsigned i = 0; i < count; ++i) {
        const Value& v = values[i];
        if (std::holds_alternative<std::string>(v)) {
            b->setType(&st, i, SQL_VARYING + 1);
            b->setLength(&st, i, static_cast<unsigned>(std::max<size_t>(1, texts[i].size())));
            b->setCharSet(&st, i, charsetId);
        } else if (std::holds_alternative<int64_t>(v)) {
            b->setType(&st, i, SQL_INT64 + 1);
            b->setLength(&st, i, 8);
            b->setScale(&st, i, 0);
        } else if (auto sc = std::get_if<Scaled>(&v)) {
            b->setType(&st, i, SQL_INT64 + 1);
            b->setLength(&st, i, 8);
            b->setScale(&st, i, -sc->scale);
        } else if (std::holds_alternative<double>(v)) {
            b->setType(&st, i, SQL_DOUBLE + 1);
            b->setLength(&st, i, 8);
            b->setScale(&st, i, 0);
        } else if (std::holds_alternative<Date>(v)) {
            b->setType(&st, i, SQL_TYPE_DATE + 1);
            b->setLength(&st, i, 4);
        } else if (std::holds_alternative<Timestamp>(v)) {
            b->setType(&st, i, SQL_TIMESTAMP + 1);
            b->setLength(&st, i, 8);
        } else if (std::holds_alternative<bool>(v)) {
            b->setType(&st, i, SQL_BOOLEAN + 1);
            b->setLength(&st, i, 1);
        } else {
            // Null: keep the described type, nullable.
            b->setType(&st, i, layout.described->getType(&st, i) | 1);
        }
    }
    layout.meta.reset();
    layout.meta = hold(b->getMetadata(&st));
    layout.length = layout.meta->getMessageLength(&st);
    layout.offsets.resize(count);
    layout.nullOffsets.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        layout.offsets[i] = layout.meta->getOffset(&st, i);
        layout.nullOffsets[i] = layout.meta->getNullOffset(&st, i);
    }
}

InputMessage buildInput(IStatement* stmt, const std::vector<Value>& values, const Connection::Impl& C,
                        InputLayout* kept) {
    InputMessage msg;
    InputLayout& layout = kept ? *kept : msg.fresh;
    Status st;
    if (!layout.described) layout.described = hold(stmt->getInputMetadata(&st));
    const unsigned count = layout.described->getCount(&st);
    if (values.size() < count)
        throw Error("the statement has " + std::to_string(count) + " parameters, " + std::to_string(values.size()) +
                    " bound");
    if (count == 0) {
        msg.meta = layout.described.get();
        return msg;
    }
    std::vector<std::string> texts(count);
    std::vector<uint64_t> shape(count);
    for (unsigned i = 0; i < count; ++i) {
        if (auto s = std::get_if<std::string>(&values[i])) texts[i] = C.codec.toServer(*s);
        shape[i] = shapeOf(values[i], texts[i].size());
    }
    if (!layout.meta || shape != layout.shape) {
        layout.shape.clear();  // no layout stands while a new one is built
        describeInput(layout, values, texts, C.charsetId);
        layout.shape = std::move(shape);
    }
    msg.meta = layout.meta.get();
    msg.buffer.assign(layout.length, 0);
    IUtil* util = master()->getUtilInterface();
    for (unsigned i = 0; i < count; ++i) {
        unsigned char* data = msg.buffer.data() + layout.offsets[i];
        auto* null = reinterpret_cast<short*>(msg.buffer.data() + layout.nullOffsets[i]);
        const Value& v = values[i];
        *null = 0;
        if (std::holds_alternative<std::string>(v)) {
            auto len = static_cast<unsigned short>(texts[i].size());
            std::memcpy(data, &len, 2);
            std::memcpy(data + 2, texts[i].data(), texts[i].size());
        } else if (auto n = std::get_if<int64_t>(&v)) {
            std::memcpy(data, n, 8);
        } else if (auto sc = std::get_if<Scaled>(&v)) {
            std::memcpy(data, &sc->value, 8);
        } else if (auto d = std::get_if<double>(&v)) {
            std::memcpy(data, d, 8);
        } else if (auto dt = std::get_if<Date>(&v)) {
            ISC_DATE enc = util->encodeDate(dt->year, dt->month, dt->day);
            std::memcpy(data, &enc, 4);
        } else if (auto ts = std::get_if<Timestamp>(&v)) {
            ISC_TIMESTAMP enc;
            enc.timestamp_date = util->encodeDate(ts->date.year, ts->date.month, ts->date.day);
            enc.timestamp_time = util->encodeTime(ts->hour, ts->minute, ts->second, ts->fraction);
            std::memcpy(data, &enc, 8);
        } else if (auto bo = std::get_if<bool>(&v)) {
            *data = *bo ? 1 : 0;
        } else {
            *null = -1;
        }
    }
    return msg;
}

// The rows of one statement's output message, decoded into values. Where each column lies in
// the message and how it is typed is asked of the metadata once, not again for every value.
class Reader {
public:
    Reader(const Connection::Impl& C, IMessageMetadata* meta, ITransaction* t) : C_(C), meta_(meta), t_(t) {
        Status st;
        const unsigned n = meta_->getCount(&st);
        fields_.reserve(n);
        for (unsigned i = 0; i < n; ++i)
            fields_.push_back({meta_->getType(&st, i) & ~1u, meta_->getScale(&st, i), meta_->getLength(&st, i),
                               meta_->getCharSet(&st, i), meta_->getSubType(&st, i), meta_->getOffset(&st, i),
                               meta_->getNullOffset(&st, i)});
    }

    std::vector<Column> describe() const {
        Status st;
        std::vector<Column> cols;
        for (unsigned i = 0; i < fields_.size(); ++i) {
            const Field& f = fields_[i];
            Column c;
            c.name = C_.codec.fromServerLenient(meta_->getAlias(&st, i));
            c.relation = C_.codec.fromServerLenient(meta_->getRelation(&st, i));
            c.field = C_.codec.fromServerLenient(meta_->getField(&st, i));
            c.nullable = meta_->isNullable(&st, i);
            switch (f.type) {
                case SQL_TEXT:
                case SQL_VARYING:
                    c.type = ColumnType::Text;
                    c.size = static_cast<int>(f.length) / C_.bytesPerChar(f.charset);
                    c.multiByte = C_.bytesPerChar(f.charset) > 1;
                    break;
                case SQL_SHORT:
                case SQL_LONG:
                case SQL_INT64:
                    c.type = f.scale < 0 ? ColumnType::Scaled : ColumnType::Integer;
                    c.scale = -f.scale;
                    break;
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_D_FLOAT: c.type = ColumnType::Float; break;
                case SQL_TYPE_DATE: c.type = ColumnType::Date; break;
                case SQL_TYPE_TIME: c.type = ColumnType::Time; break;
                case SQL_TIMESTAMP: c.type = ColumnType::Timestamp; break;
                case SQL_BOOLEAN: c.type = ColumnType::Boolean; break;
                case SQL_BLOB: c.type = ColumnType::Blob; break;
                default: c.type = ColumnType::Other;
            }
            cols.push_back(std::move(c));
        }
        return cols;
    }

    std::vector<Value> row(const unsigned char* buf) const {
        std::vector<Value> values;
        values.reserve(fields_.size());
        for (const Field& f : fields_) values.push_back(decode(f, buf));
        return values;
    }

private:
    // One column of the message: its type without the null flag, and where it lies.
    struct Field {
        unsigned type;
        int scale;
        unsigned length, charset;
        int subType;
        unsigned offset, nullOffset;
    };

    Value decode(const Field& f, const unsigned char* buf) const {
        if (*reinterpret_cast<const short*>(buf + f.nullOffset)) return std::monostate{};
        const unsigned char* data = buf + f.offset;
        IUtil* util = master()->getUtilInterface();
        auto integer = [&](int64_t v) -> Value {
            if (f.scale < 0) return Scaled{v, -f.scale};
            return v;
        };
        switch (f.type) {
            case SQL_TEXT: {
                std::string s = C_.readText(std::string(reinterpret_cast<const char*>(data), f.length), f.charset);
                while (!s.empty() && s.back() == ' ') s.pop_back();
                return s;
            }
            case SQL_VARYING: {
                unsigned short len;
                std::memcpy(&len, data, 2);
                return C_.readText(std::string(reinterpret_cast<const char*>(data + 2), len), f.charset);
            }
            case SQL_SHORT: { int16_t v; std::memcpy(&v, data, 2); return integer(v); }
            case SQL_LONG: { int32_t v; std::memcpy(&v, data, 4); return integer(v); }
            case SQL_INT64: { int64_t v; std::memcpy(&v, data, 8); return integer(v); }
            case SQL_FLOAT: { float v; std::memcpy(&v, data, 4); return static_cast<double>(v); }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: { double v; std::memcpy(&v, data, 8); return v; }
            case SQL_TYPE_DATE: {
                ISC_DATE d; std::memcpy(&d, data, 4);
                unsigned y, m, dd;
                util->decodeDate(d, &y, &m, &dd);
                return Date{static_cast<int>(y), static_cast<int>(m), static_cast<int>(dd)};
            }
            case SQL_TYPE_TIME: {
                ISC_TIME tm; std::memcpy(&tm, data, 4);
                unsigned h, mi, s, fr;
                util->decodeTime(tm, &h, &mi, &s, &fr);
                return two(static_cast<int>(h)) + ":" + two(static_cast<int>(mi)) + ":" + two(static_cast<int>(s));
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP ts; std::memcpy(&ts, data, 8);
                unsigned y, m, d, h, mi, s, fr;
                util->decodeDate(ts.timestamp_date, &y, &m, &d);
                util->decodeTime(ts.timestamp_time, &h, &mi, &s, &fr);
                return Timestamp{{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)},
                                 static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), static_cast<int>(fr)};
            }
            case SQL_BOOLEAN: return *data != 0;
            case SQL_BLOB: {
                ISC_QUAD id; std::memcpy(&id, data, sizeof id);
                std::string bytes = readBlob(id);
                // A text blob comes in the connection's set; other blobs are bytes.
                return f.subType == 1 ? C_.readText(std::move(bytes), f.charset) : bytes;
            }
            default: return std::monostate{};
        }
    }

    std::string readBlob(ISC_QUAD id) const {
        Status st;
        auto blob = hold(C_.att->openBlob(&st, t_, &id, 0, nullptr));
        std::string out;
        char buf[8192];
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(&st, sizeof buf, buf, &got);
            if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
            out.append(buf, got);
        }
        finish(blob, [](IBlob* b) { Status s; b->close(&s); });
        return out;
    }

    const Connection::Impl& C_;
    IMessageMetadata* meta_;
    ITransaction* t_;
    std::vector<Field> fields_;
};

}  // namespace

int64_t Query::execute() { return run(true); }

void Query::executeUncounted() { run(false); }

int64_t Query::run(bool countRows) {
    auto& I = *impl_;
    close();
    auto& C = I.conn.impl();
    if (C.statementCheck) C.statementCheck();
    I.translate();
    const bool ddl = isDdl(I.sqlText);
    if (ddl) C.releaseAll();
    return C.inTransaction([&](ITransaction* t) -> int64_t {
        return C.guard([&]() -> int64_t {
            auto prepared = C.prepare(t, I.sqlText, !ddl);
            IStatement* stmt = prepared.stmt;
            InputMessage in = buildInput(stmt, I.params, C, prepared.input);
            Status st;
            auto out = hold(stmt->getOutputMetadata(&st));
            std::vector<unsigned char> outBuf(out->getMessageLength(&st));
            stmt->execute(&st, t, in.meta, in.data(), out.get(), outBuf.data());
            int64_t affected = -1;
            if (!countRows) return affected;
            try {
                affected = static_cast<int64_t>(stmt->getAffectedRecords(&st));
            } catch (const FbException&) {
            }
            return affected;
        });
    });
}

namespace {

// The text columns of a read, by table and name ("STOCK_ITEM.STOCK_NAME").
std::string textColumns(const std::vector<Column>& columns) {
    std::string list;
    for (const Column& c : columns)
        if (c.type == ColumnType::Text || c.type == ColumnType::Blob)
            list += (list.empty() ? "" : ", ") + (c.relation.empty() ? c.name : c.relation + "." + c.field);
    return list;
}

}  // namespace

void Query::open() {
    try {
        fetchAll();
    } catch (const CharsetMismatch& e) {
        const std::string columns = textColumns(impl_->columns);
        if (columns.empty()) throw;
        std::string message = e.what();
        const auto end = message.find('\n');
        message.insert(end == std::string::npos ? message.size() : end, " The read's text columns: " + columns + ".");
        throw CharsetMismatch(message, e.sqlCode());
    }
}

void Query::fetchAll() {
    auto& I = *impl_;
    close();
    auto& C = I.conn.impl();
    if (C.statementCheck) C.statementCheck();
    I.translate();
    C.inTransaction([&](ITransaction* t) {
        C.guard([&] {
            auto prepared = C.prepare(t, I.sqlText, true);
            IStatement* stmt = prepared.stmt;
            InputMessage in = buildInput(stmt, I.params, C, prepared.input);
            Status st;
            auto out = hold(stmt->getOutputMetadata(&st));
            const Reader reader(C, out.get(), t);
            I.columns = reader.describe();
            std::vector<unsigned char> buf(out->getMessageLength(&st));
            const unsigned n = out->getCount(&st);
            const unsigned type = stmt->getType(&st);
            if (type != isc_info_sql_stmt_select && type != isc_info_sql_stmt_select_for_upd) {
                // A statement with a single output row (EXECUTE PROCEDURE, INSERT ... RETURNING).
                stmt->execute(&st, t, in.meta, in.data(), out.get(), buf.data());
                if (n) I.rows.push_back(reader.row(buf.data()));
                return;
            }
            auto rs = hold(stmt->openCursor(&st, t, in.meta, in.data(), out.get(), 0));
            while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) I.rows.push_back(reader.row(buf.data()));
            finish(rs, [](IResultSet* r) { Status s; r->close(&s); });
        });
    });
    I.open = true;
    I.pos = 0;
}

bool Query::isOpen() const { return impl_->open; }
bool Query::eof() const { return impl_->pos >= impl_->rows.size(); }
void Query::first() { impl_->pos = 0; }
void Query::next() {
    if (impl_->pos < impl_->rows.size()) ++impl_->pos;
}
size_t Query::rowCount() const { return impl_->rows.size(); }
size_t Query::columnCount() const { return impl_->columns.size(); }
const std::vector<Column>& Query::columns() const { return impl_->columns; }
const std::vector<std::vector<Value>>& Query::rows() const { return impl_->rows; }

int Query::columnIndex(const std::string& name) const {
    auto eq = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
                   return std::toupper(x) == std::toupper(y);
               });
    };
    for (size_t i = 0; i < impl_->columns.size(); ++i)
        if (eq(impl_->columns[i].name, name)) return static_cast<int>(i);
    for (size_t i = 0; i < impl_->columns.size(); ++i)
        if (eq(impl_->columns[i].field, name)) return static_cast<int>(i);
    return -1;
}

const Value& Query::value(int column) const {
    static const Value null;
    if (!impl_->open) throw Error("the statement is not open");
    if (column < 0 || static_cast<size_t>(column) >= impl_->columns.size())
        throw Error("column " + std::to_string(column) + " out of range");
    if (eof()) return null;
    return impl_->rows[impl_->pos][column];
}

const Value& Query::value(const std::string& column) const {
    int i = columnIndex(column);
    if (i < 0) throw Error("Field '" + column + "' not found");
    return value(i);
}

// ---------------------------------------------------------------------------------------------
// Database files and scripts

void createDatabase(const ConnectParams& params, bool forcedWrites, int pageSize, const std::string& defaultCharset) {
    struct stat st {};
    if (params.database.find(':') == std::string::npos && ::stat(params.database.c_str(), &st) == 0)
        throw Error("the database file " + params.database + " exists already");
    ConnectParams p = params;
    p.charset = "UTF8";
    auto att = guarded([&] { return attachWith(
        p,
        [&](ThrowStatusWrapper* st, IXpbBuilder* dpb) {
            dpb->insertString(st, isc_dpb_set_db_charset, defaultCharset.c_str());
            dpb->insertInt(st, isc_dpb_page_size, pageSize);
            dpb->insertInt(st, isc_dpb_sql_dialect, 3);
            dpb->insertInt(st, isc_dpb_force_write, forcedWrites ? 1 : 0);
        },
        [&](ThrowStatusWrapper* st, IProvider* prov, IXpbBuilder* dpb) {
            return prov->createDatabase(st, p.database.c_str(), dpb->getBufferLength(st), dpb->getBuffer(st));
        }); });
    guarded([&] { finish(att, [](IAttachment* a) { Status s; a->detach(&s); }); });
}

namespace {

// A script's COMMIT, as isql needs it: here every statement commits on its own already, and a
// COMMIT run as a statement would end the layer's own transaction under it.
bool isCommit(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n"), last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text == "COMMIT" || text == "COMMIT WORK";
}

}  // namespace

void runScript(Connection& c, const std::string& script) {
    std::string current;
    bool inQuote = false;
    auto flush = [&] {
        auto first = current.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && !isCommit(current)) c.execute(current);
        current.clear();
    };
    size_t i = 0;
    while (i < script.size()) {
        char ch = script[i];
        if (!inQuote && ch == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            size_t end = script.find('\n', i);
            i = end == std::string::npos ? script.size() : end + 1;
            current += '\n';
            continue;
        }
        if (ch == '\'') inQuote = !inQuote;
        if (!inQuote && ch == ';') {
            flush();
            ++i;
            continue;
        }
        current += ch;
        ++i;
    }
    flush();
}

namespace {

Query prepared(Connection& c, const std::vector<std::string>& lines, const std::vector<Value>& params) {
    Query q(c);
    for (const auto& line : lines) q.add(line);
    for (size_t i = 0; i < params.size(); ++i) q.setParam(static_cast<int>(i), params[i]);
    return q;
}

}  // namespace

Query open(Connection& c, const std::vector<std::string>& lines, const std::vector<Value>& params) {
    Query q = prepared(c, lines, params);
    q.open();
    return q;
}

int64_t execute(Connection& c, const std::vector<std::string>& lines, const std::vector<Value>& params) {
    return prepared(c, lines, params).execute();
}

}  // namespace sql
