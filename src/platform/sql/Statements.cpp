// Statements: the cache of prepared statements of a connection, Query (its text and bound values,
// execute and open with every row fetched), and the one-call helpers sql::open and sql::execute.
#include <algorithm>
#include <cctype>

#include "platform/sql/Messages.h"

namespace sql {

using namespace fb;

namespace {

// Skips white space and whole "--" lines, then collects letters up to the first other character:
// "-- note\n create table T" gives "CREATE". Text with no leading word gives an empty string,
// which matches no entry in isDdl.
std::string upperFirstWord(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) { ++i; continue; }
        if (text.compare(i, 2, "--") == 0) {
            // Leaves i on the line break itself, which the white space test skips on the next
            // pass.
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

}  // namespace

// ---------------------------------------------------------------------------------------------
// The statement cache

void Connection::Impl::releaseAll() noexcept {
    // byText holds iterators into lru, so the two are emptied together. Statement and input
    // pointers handed out by prepare for cached entries end here.
    byText.clear();
    lru.clear();
}

// Returns a statement for the text, from the cache when allowed. For a cached one the result only
// borrows pointers into the lru entry; they last until that entry is evicted or releaseAll runs.
// An uncached statement is owned by the result through own.
Connection::Impl::Prepared Connection::Impl::prepare(ITransaction* t, const std::string& text, bool cache) {
    Prepared p;
    if (cache) {
        auto it = byText.find(text);
        if (it != byText.end()) {
            // Moves the entry to the front as most recently used. splice relinks the list node
            // without copying it, so the iterator in byText and pointers into the entry stay
            // valid.
            lru.splice(lru.begin(), lru, it->second);
            p.stmt = it->second->stmt.get();
            p.input = &it->second->input;
            return p;
        }
    }
    // The cache key is the text as the caller gave it; only the server sees the converted form.
    const std::string serverText = codec.toServer(text);
    auto stmt = guard([&] {
        Status st;
        return hold(att->prepare(&st, t, 0, serverText.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA));
    });
    // Counts real prepares only; a cache hit has returned before this.
    ++prepares;
    p.stmt = stmt.get();
    if (!cache) {
        p.own = std::move(stmt);
        return p;
    }
    lru.push_front({text, std::move(stmt), {}});
    byText[text] = lru.begin();
    p.input = &lru.front().input;
    // The new entry is already at the front, so the one dropped is the least recently used. byText
    // is erased first because its key is read from the entry that pop_back destroys.
    if (lru.size() > kCacheSize) {
        byText.erase(lru.back().text);
        lru.pop_back();
    }
    return p;
}

// ---------------------------------------------------------------------------------------------
// Query

struct Query::Impl {
    // A reference, so the connection must outlive the Query.
    Connection& conn;
    std::string sqlText;  // the text lines joined by '\n'
    size_t lines = 0;
    std::vector<Value> params;  // by marker position

    bool open = false;
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    // Index of the current row; a value equal to rows.size() means past the last row.
    size_t pos = 0;

    explicit Impl(Connection& c) : conn(c) {}

    // Drops the result of the former text but leaves params alone, so values bound before a later
    // add() survive.
    void textChanged() {
        open = false;
        rows.clear();
        columns.clear();
    }
};

Query::Query(Connection& c) : impl_(std::make_unique<Impl>(c)) {}
Query::~Query() = default;
// A moved-from Query has no Impl left: it may only be assigned to or destroyed.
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
    impl_->sqlText.clear();
    impl_->lines = 0;
    impl_->params.clear();
}

void Query::add(const std::string& line) {
    // Counts lines instead of testing for empty text, so an empty first line is kept: add("") then
    // add("select 1") gives "\nselect 1".
    if (impl_->lines++ > 0) impl_->sqlText += '\n';
    impl_->sqlText += line;
    impl_->textChanged();
}

void Query::setText(const std::string& text) {
    impl_->sqlText = text;
    // The whole text counts as one line, so a following add() starts on a new line.
    impl_->lines = 1;
    impl_->params.clear();
    impl_->textChanged();
}

std::string Query::text() const { return impl_->sqlText; }

void Query::setParam(int index, Value v) {
    if (index < 0) throw Error("negative parameter index");
    // Values may be bound in any order: setting index 2 first grows the list to three, with 0 and
    // 1 left as default Values.
    if (static_cast<size_t>(index) >= impl_->params.size()) impl_->params.resize(index + 1);
    impl_->params[index] = std::move(v);
}

int64_t Query::execute() { return run(true); }

void Query::executeUncounted() { run(false); }

// Runs the statement inside a transaction and returns the affected row count, or -1 when it was
// not asked for or could not be read. Earlier rows are dropped first, so they are gone even if the
// statement fails.
int64_t Query::run(bool countRows) {
    auto& I = *impl_;
    close();
    auto& C = I.conn.impl();
    if (C.statementCheck) C.statementCheck();
    const bool ddl = isDdl(I.sqlText);
    // A metadata change empties the cache first and is then prepared uncached, so its own
    // statement is released as soon as the call ends.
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
            // The statement has already executed here, so a failure to read the count is swallowed
            // and leaves -1.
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
    // A column without a table, such as a computed one, is listed by its name alone.
    for (const Column& c : columns)
        if (c.type == ColumnType::Text || c.type == ColumnType::Blob)
            list += (list.empty() ? "" : ", ") + (c.relation.empty() ? c.name : c.relation + "." + c.field);
    return list;
}

}  // namespace

// Adds the text columns to a charset error. fetchAll describes the columns before it reads a row,
// so they are known when a row fails; if none are known, the original error passes on unchanged.
void Query::open() {
    try {
        fetchAll();
    } catch (const CharsetMismatch& e) {
        const std::string columns = textColumns(impl_->columns);
        if (columns.empty()) throw;
        std::string message = e.what();
        // Inserts at the end of the first line, keeping any further lines of the message after it.
        const auto end = message.find('\n');
        message.insert(end == std::string::npos ? message.size() : end, " The read's text columns: " + columns + ".");
        throw CharsetMismatch(message, e.sqlCode());
    }
}

// Reads the whole result into rows within the transaction, so moving through it later needs no
// cursor.
void Query::fetchAll() {
    auto& I = *impl_;
    close();
    auto& C = I.conn.impl();
    if (C.statementCheck) C.statementCheck();
    C.inTransaction([&](ITransaction* t) {
        C.guard([&] {
            auto prepared = C.prepare(t, I.sqlText, true);
            IStatement* stmt = prepared.stmt;
            InputMessage in = buildInput(stmt, I.params, C, prepared.input);
            Status st;
            auto out = hold(stmt->getOutputMetadata(&st));
            const Reader reader(C, out.get(), t);
            I.columns = reader.describe();
            // One buffer serves every row: each fetch overwrites it, so the row is turned into
            // Values before the next.
            std::vector<unsigned char> buf(out->getMessageLength(&st));
            const unsigned n = out->getCount(&st);
            const unsigned type = stmt->getType(&st);
            if (type != isc_info_sql_stmt_select && type != isc_info_sql_stmt_select_for_upd) {
                // A statement with a single output row (EXECUTE PROCEDURE, INSERT ... RETURNING).
                stmt->execute(&st, t, in.meta, in.data(), out.get(), buf.data());
                // With no output columns there is no row to read, and the result stays empty.
                if (n) I.rows.push_back(reader.row(buf.data()));
                return;
            }
            auto rs = hold(stmt->openCursor(&st, t, in.meta, in.data(), out.get(), 0));
            while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) I.rows.push_back(reader.row(buf.data()));
            finish(rs, [](IResultSet* r) { Status s; r->close(&s); });
        });
    });
    // Set only after the transaction block returns, so a failed read leaves the query not open.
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

// Compares without regard to case. All names are tried before any field: with name/field pairs X/A
// and A/B, "A" gives 1, not 0. The first of several equal names wins, and -1 means not found.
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
    // Past the last row, or with no rows, every valid column reads as the shared empty Value
    // instead of failing.
    if (eof()) return null;
    return impl_->rows[impl_->pos][column];
}

const Value& Query::value(const std::string& column) const {
    // close() clears the columns, so on a closed query this reports the field as not found before
    // the open check is reached.
    int i = columnIndex(column);
    if (i < 0) throw Error("Field '" + column + "' not found");
    return value(i);
}

// ---------------------------------------------------------------------------------------------
// One statement in one call

namespace {

// Only builds the Query: params[i] is bound to marker i, and nothing reaches the server until open
// or execute.
Query prepared(Connection& c, const std::vector<std::string>& lines, const std::vector<Value>& params) {
    Query q(c);
    for (const auto& line : lines) q.add(line);
    for (size_t i = 0; i < params.size(); ++i) q.setParam(static_cast<int>(i), params[i]);
    return q;
}

}  // namespace

// The returned Query already holds every row, but still refers to c.
Query open(Connection& c, const std::vector<std::string>& lines, const std::vector<Value>& params) {
    Query q = prepared(c, lines, params);
    q.open();
    return q;
}

int64_t execute(Connection& c, const std::vector<std::string>& lines, const std::vector<Value>& params) {
    return prepared(c, lines, params).execute();
}

}  // namespace sql
