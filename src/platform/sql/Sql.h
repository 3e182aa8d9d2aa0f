// SQL access layer over the Firebird client's C++ interface.
//
// A Connection is one attachment. It opens itself at the first statement and
// commits every statement on its own (automatic commit) unless a Transaction
// scope is active on it. A Query is the statement object of the plug-in: text
// lines, parameters bound by the position of their '?' markers, execute and open.
// Opening a read fetches every row into memory inside its own short transaction,
// so no open read ever holds a transaction or a cursor on the server; errors
// raised while rows are fetched surface from open().
//
// Prepared statements are cached per connection by their text, so a statement
// whose text is unchanged is not prepared again. Before any DDL statement runs,
// the cache is emptied, because Firebird refuses to drop a relation that a
// prepared statement still uses.
//
// Texts are UTF-8 on this side whatever character set the connection speaks (ServerCharSet):
// the layer converts statement texts and bound texts to it and read texts from it (iconv).
// Every handle of the client library is held so that it ends on every path, errors included.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace sql {

// Any error of the database or of this layer. The message is the server's text.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, int sqlCode = 0)
        : std::runtime_error(message), sqlCode_(sqlCode) {}
    int sqlCode() const { return sqlCode_; }
private:
    int sqlCode_;
};

// Rows a statement must change are held by another transaction (another user's), and were not
// free within the connection's lock timeout. The statement's transaction is to be rolled back.
class LockConflict : public Error {
public:
    using Error::Error;
};

// A text that the connection's character set cannot carry, in either direction: the message
// names the connection entry's ServerCharSet, the set the connection speaks, the database's
// own set and, for a read, its text columns.
class CharsetMismatch : public Error {
public:
    using Error::Error;
};

// The attachment is gone (a server killed or restarted, the network down, the engine shut
// down). The next statement of the connection attaches again.
class ConnectionLost : public Error {
public:
    using Error::Error;
};

// An attach did not finish within the connection's AttachTimeout: another program kept the
// database open all that time, the engine did not finish opening it, or the server did not
// answer. The message names the database, the lock folder and the programs that have the
// database open. An attach that never came back is left to a thread of its own, which may
// keep engine locks: the connection refuses further attaches at once while it is pending, and
// a program should end without the client's own exit handlers (std::_Exit).
class AttachTimeout : public Error {
public:
    using Error::Error;
};

// A calendar date.
struct Date {
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
};
struct Timestamp {
    Date date;
    int hour = 0, minute = 0, second = 0, fraction = 0;  // fraction in 1/10000 s
    bool operator==(const Timestamp&) const = default;
};
// An exact number: value / 10^scale (scale >= 0). NUMERIC and DECIMAL columns, integers (scale 0).
struct Scaled {
    int64_t value = 0;
    int scale = 0;
    double toDouble() const;
    bool operator==(const Scaled&) const = default;
};

// One value read or bound. monostate is null.
using Value = std::variant<std::monostate, int64_t, double, std::string, Scaled, Date, Timestamp, bool>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }
// The text of a value as the reports print it: null gives "", numbers in general text
// (up to 15 significant digits, no trailing zeros), dates "yyyy/mm/dd",
// timestamps "yyyy/mm/dd hh:mm:ss", booleans "True"/"False".
std::string toText(const Value& v);
// A value as a double; null and texts that are not numbers give std::nullopt.
std::optional<double> toDouble(const Value& v);

// Column metadata of a result.
enum class ColumnType { Text, Integer, Scaled, Float, Date, Time, Timestamp, Boolean, Blob, Other };
struct Column {
    std::string name;      // alias or field name, as the server reports it (upper case unless quoted)
    std::string relation;  // the table the column comes from, when the server says so
    std::string field;     // the column's own name in that table
    ColumnType type = ColumnType::Other;
    int size = 0;          // characters for Text (VARCHAR(n) and CHAR(n) give n)
    // Text: a character of the column may take more than one byte (a multi-byte set such as
    // UTF8 or BIG_5); false for NONE, OCTETS and single-byte sets, where size counts bytes.
    bool multiByte = false;
    int scale = 0;         // digits after the point for Scaled
    bool nullable = true;
};

// Where and how to attach.
struct ConnectParams {
    std::string database;  // a file path (embedded), or host/port:path or host:path (server)
    std::string user;      // empty: ISC_USER from the environment, then SYSDBA
    std::string password;  // empty: ISC_PASSWORD from the environment
    std::string role;
    std::string charset;   // the set the connection speaks; empty: UTF8
    int pageBuffers = 0;   // 0: the configuration's default
    // Seconds a statement waits for rows another transaction holds before it fails with
    // LockConflict; 0: it fails at once.
    int lockTimeout = 30;
    // Seconds an attach may take, waiting for another program to let the database go included,
    // before it fails with AttachTimeout (at least 1).
    int attachTimeout = 30;
};

// Configure the client library for this process before the first attachment: a private
// configuration root with ServerMode Super and its page cache, and a lock folder of the
// process's own, so that the embedded engine works for any user without touching the system's
// files and no other process can leave its lock tables locked. Idempotent; sets FIREBIRD and
// FIREBIRD_LOCK in the environment, so call it before any thread of the caller's starts.
// Honours FIREBIRD and FIREBIRD_LOCK when the caller has set them.
void configureClient();
// The lock folder of the embedded engine in this process.
const std::string& lockFolder();

class Transaction;
class Query;

class Connection {
public:
    explicit Connection(ConnectParams params = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setParams(ConnectParams params);  // takes effect at the next open
    // When set, asked for the parameters at every open (a named entry read at each connect).
    void setParamsSource(std::function<ConnectParams()> source);
    // Put before the message of an error while attaching, whichever statement opened the
    // connection (e.g. "connection entry 'Orvane' (/host/connections.ini)"). Never the password.
    void setOpenErrorContext(std::string context);
    const ConnectParams& params() const;
    void open();           // no-op when open
    void close();          // releases every prepared statement, rolls back an open transaction
    bool isOpen() const;

    // Runs one statement without parameters (a convenience around Query).
    void execute(const std::string& text);

    // Explicit transactions: while one is active, statements of this connection run in it.
    bool inTransaction() const;
    void begin();
    void commit();
    void rollback();

    // Called before every statement of this connection runs (Query::execute and open); a check
    // that throws keeps the statement from running. An empty function removes it.
    void setStatementCheck(std::function<void()> check);
    // Called about every tenth of a second on the connection's thread while an attach waits: a
    // window keeps painting; an error it throws (a stop) ends the wait and reaches the caller.
    void setWaitCallback(std::function<void()> callback);

    // Cancels the statement that runs on this connection now; callable from any thread (a
    // signal watcher), a no-op when the connection is closed or a CancelShield stands. The
    // statement fails with the server's "operation was cancelled"; the connection stays usable.
    // When no statement runs, the server keeps the cancel for the next one.
    void cancelOperation();

    // Drops every cached prepared statement (done before DDL automatically).
    void releasePrepared();
    // Number of prepares done so far (for tests of statement reuse).
    uint64_t prepareCount() const;
    // The character set of the open connection as the server names it ("UTF8", "BIG_5").
    // Texts are UTF-8 on this side whatever it is: statement texts and bound texts are
    // converted to it, read texts from it.
    const std::string& charset() const;
    // The bytes a UTF-8 text takes in that set (its own length when the set lacks a character).
    size_t textBytes(const std::string& utf8) const;
    // Why a UTF-8 text cannot be sent in that set (the character it lacks); "" when it can.
    std::string textRefusal(const std::string& utf8) const;

    struct Impl;
    Impl& impl();
private:
    std::unique_ptr<Impl> impl_;
};

// While it lives, no cancel reaches the connection's statements: cancelOperation() sends
// none, a cancel sent before and kept by the server for the next statement is withdrawn, and
// the server refuses any other. A connection that was cancelled also lets go of its prepared
// statements, since a fetch cut short can leave one unusable ("request synchronization
// error"). For a cleanup after a stop, which must run to its end.
class CancelShield {
public:
    explicit CancelShield(Connection& c);
    ~CancelShield();
    CancelShield(const CancelShield&) = delete;
    CancelShield& operator=(const CancelShield&) = delete;
private:
    Connection& c_;
};

// Runs work, a cleanup that may follow a stop, behind a CancelShield; when it fails (the
// attachment lost, or holding what a statement cut short by the cancel used), runs it once more
// on a new attachment. An error of the last try reaches the caller. work must do no harm when
// run twice.
void runCleanup(Connection& c, const std::function<void()>& work);

// Commits on commit(), rolls back in the destructor otherwise.
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
    ~Transaction() { if (active_) { try { c_.rollback(); } catch (...) {} } }
    void commit() { c_.commit(); active_ = false; }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
private:
    Connection& c_;
    bool active_ = true;
};

// Whether an attach that was given up on (AttachTimeout, or a stop while it waited) has still
// not come back: its thread may hold engine locks that the client's exit handlers would wait
// for, so a program then ends with std::_Exit.
bool attachStillHung();

// Creates a new database file (refuses an existing one) with the given default character set.
// forcedWrites=false switches synchronous writes off (only for scratch databases of tests/tools).
void createDatabase(const ConnectParams& params, bool forcedWrites = true, int pageSize = 8192,
                    const std::string& defaultCharset = "UTF8");

// Runs a script of statements separated by ';' (no procedures), each committed on its own
// (a COMMIT of the script, as isql needs it, is passed over). Lines starting with "--" are
// comments.
void runScript(Connection& c, const std::string& script);

// The statement object: closed and cleared, given text lines, parameters bound, executed or opened.
class Query {
public:
    explicit Query(Connection& c);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;

    Connection& connection() const;

    void close();                        // forgets the rows of an open read
    void clear();                        // clears the text and the parameters
    void add(const std::string& line);   // appends one text line
    void setText(const std::string& text);
    std::string text() const;            // lines joined by '\n'

    // Parameters by position: 0-based, in the order of the '?' markers. Every marker takes a
    // value (a null is sql::Value{}); a statement run with fewer fails.
    void setParam(int index, Value v);

    // Runs a statement that returns no rows; answers the rows affected (-1 when unknown).
    int64_t execute();
    // The same without asking for the rows affected: through a server that question is a
    // round trip of its own, as long as the statement's.
    void executeUncounted();
    // Runs a read and fetches all its rows; positioned on the first.
    void open();
    bool isOpen() const;

    // Reading: the current row.
    bool eof() const;
    void first();
    void next();
    size_t rowCount() const;
    size_t columnCount() const;
    const std::vector<Column>& columns() const;
    int columnIndex(const std::string& name) const;  // case-insensitive; -1 when absent
    // On eof the readers give null / "".
    const Value& value(int column) const;
    const Value& value(const std::string& column) const;  // throws sql::Error when absent
    std::string text(int column) const { return toText(value(column)); }
    std::string text(const std::string& column) const { return toText(value(column)); }
    // All rows, for multi-row reads (the client data set path).
    const std::vector<std::vector<Value>>& rows() const;

private:
    int64_t run(bool countRows);
    void fetchAll();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// StatementRunner, the one way the runs' statements reach the database: one statement in one
// call, its text lines (joined as add() joins them) and its parameters bound in the order of
// their markers. open() answers the opened read with its rows fetched; execute() answers the
// rows affected (-1 when unknown). The statement is a local value of the caller.
Query open(Connection& c, const std::vector<std::string>& lines, const std::vector<Value>& params = {});
int64_t execute(Connection& c, const std::vector<std::string>& lines, const std::vector<Value>& params = {});

}  // namespace sql
