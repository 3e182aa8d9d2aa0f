// The attach within AttachTimeout, and new database files: each attach runs on a thread of its
// own that the connection's thread waits for until a deadline, tried again while another process
// has the database file open, and given up on, naming who holds the database, when it does not
// come back in time.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <sys/stat.h>
#include <thread>

#include "platform/signals/StopSignals.h"
#include "platform/sql/ConnectionImpl.h"
#include "platform/sql/Holders.h"

namespace sql {

using namespace fb;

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

// One attach on a thread of its own, which the connection's thread waits for until a deadline:
// an attach can wait for good (on a lock table that a killed process left locked, on a server
// that does not answer), and the connection's thread must come back to say so. An attach given
// up on is left to its thread, which detaches it should it ever finish.
struct PendingAttach {
    std::mutex m;
    std::condition_variable done;
    bool finished = false, abandoned = false;
    bool conflict = false;  // another process has the database file open
    IAttachment* made = nullptr;
    std::exception_ptr error;
};

namespace {

std::atomic<int> attachesGivenUp{0};  // abandoned attaches whose thread has not come back

std::string listOr(const std::vector<std::string>& items, const std::string& none) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
    return out.empty() ? none : out;
}

}  // namespace

bool onServer(const std::string& database) {
    const auto colon = database.find(':');
    return colon != std::string::npos && colon > 1;
}

void Connection::Impl::open() {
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

void Connection::Impl::attach() {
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

std::shared_ptr<PendingAttach> Connection::Impl::startAttach() const {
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

bool Connection::Impl::awaitAttach(PendingAttach& p, Clock::time_point deadline) {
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

void Connection::Impl::giveUp(PendingAttach& p) {
    p.abandoned = true;
    ++attachesGivenUp;
}

bool Connection::Impl::pause(Clock::time_point deadline) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waitCallback) waitCallback();
    return Clock::now() < deadline;
}

std::string Connection::Impl::attachTimeoutText(bool conflict) const {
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

bool attachStillHung() { return attachesGivenUp.load() > 0; }

// ---------------------------------------------------------------------------------------------
// Database files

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

}  // namespace sql
