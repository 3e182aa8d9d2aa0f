/*
 * Makes a temporary folder with a database in it, and gives tests short calls for files, shell
 * commands and SQL. A TestDb first gets its database file, created here or by the sample program,
 * then connections.ini and the template link, and last the parameters of its own connection.
 * database_ is the name used both by that connection and by connections.ini, so whatever changes
 * it must update the two together. FakeRunContext turns its plain fields into the request of a
 * run.
 */
#include "support/TestDb.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so it needs a buffer of its own that can be
    // changed.
    std::string templ = (fs::temp_directory_path() / "vurido-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = templ + "/";
}

TempDir::~TempDir() {
    if (std::getenv("VURIDO_KEEP_TEST_DIRS")) return;
    std::error_code ec;
    // The top folder comes first, as the walk below cannot open it without rights. Errors go to ec
    // throughout, because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

CommandResult runCommand(const std::string& command) {
    CommandResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // pclose gives a raw wait status, in which an exit code of 3 is not simply 3; the macros below
    // take it apart.
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {
// The build's report templates, which a run's host folder must hold before it writes anything.
void linkTemplates(const std::string& dir) {
    std::filesystem::create_directory_symlink(std::filesystem::path(VURIDO_BIN_DIR) / "rtm",
                                              std::filesystem::path(dir) / "rtm");
}

// Writes the whole file anew, so a caller must pass the current database and character set each
// time, or the default UTF8 replaces an earlier choice.
void writeConnections(const std::string& dir, const std::string& database, const std::string& charset = "UTF8") {
    writeFile(dir + "connections.ini",
              "[Orvane]\nDatabase=" + database + "\nUser_Name=SYSDBA\nServerCharSet=" + charset + "\n");
}
}  // namespace

TestDb::TestDb(bool withSchema) {
    path_ = database_ = dir_.path() + "host.fdb";
    sql::createDatabase(params(), /*forcedWrites=*/false);
    writeConnections(dir_.path(), path_);
    linkTemplates(dir_.path());
    conn_.setParams(params());
    if (withSchema) {
        sql::runScript(conn_, readFile(VURIDO_SCHEMA_FILE));
        // Runs second, as the indexes need the tables of the schema script.
        sql::runScript(conn_, readFile(VURIDO_INDEX_FILE));
    }
}

TestDb::TestDb(SampleSeed seed) {
    path_ = database_ = dir_.path() + "host.fdb";
    const auto made = runCommand(std::string(VURIDO_BIN_DIR) + "/vurido-sampledb --size " + seed.size + " --seed " +
                                 std::to_string(seed.value) + " --charset " + seed.charset + " --client-charset " +
                                 seed.clientCharset + " '" + path_ + "' 2>&1");
    // Standard error was merged into the output above, so the exception carries the program's own
    // message.
    if (made.status != 0) throw std::runtime_error("vurido-sampledb failed: " + made.output);
    // The entry says UTF8 whatever character set the seed names; setServerCharSet() changes it
    // afterwards.
    writeConnections(dir_.path(), path_);
    linkTemplates(dir_.path());
    conn_.setParams(params());
}

// dir_ is declared before conn_ and so destroyed after it: the folder with the database file goes
// when the connection is already closed.
TestDb::~TestDb() { conn_.close(); }

sql::ConnectParams TestDb::params() const {
    sql::ConnectParams p;
    p.database = database_;
    p.user = "SYSDBA";
    return p;
}

void TestDb::useServer(const std::string& address) {
    conn_.close();
    database_ = address + ":" + path_;
    writeConnections(dir_.path(), database_, serverCharSet_);
    conn_.setParams(params());
}

sql::Connection& TestDb::conn() { return conn_; }
void TestDb::setServerCharSet(const std::string& charset) {
    serverCharSet_ = charset;
    writeConnections(dir_.path(), database_, charset);
}
void TestDb::exec(const std::string& statement) { conn_.execute(statement); }
void TestDb::script(const std::string& statements) { sql::runScript(conn_, statements); }

std::string TestDb::scalar(const std::string& select) {
    sql::Query q(conn_);
    q.setText(select);
    q.open();
    return q.eof() ? std::string() : q.text(0);
}

std::vector<std::vector<std::string>> TestDb::rows(const std::string& select) {
    sql::Query q(conn_);
    q.setText(select);
    q.open();
    std::vector<std::vector<std::string>> out;
    for (auto& r : q.rows()) {
        std::vector<std::string> row;
        for (auto& v : r) row.push_back(sql::toText(v));
        out.push_back(std::move(row));
    }
    return out;
}

bool TestDb::relationExists(const std::string& name) {
    // The name is compared as it is stored, and Firebird stores unquoted names in upper case, so
    // it must be given that way.
    return !scalar("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + name + "'").empty();
}

void TestDb::closeConn() { conn_.close(); }

namespace {
run::RunDate dateOf(const std::string& text) {
    try {
        return run::RunDate::parse(text);
    } catch (const run::InvalidDate&) {
        // A text that parse() refuses is passed on as a value instead of an exception, so a test
        // can hand a run a bad date.
        return run::RunDate::notADate(text);
    }
}
}  // namespace

run::ReportRequest FakeRunContext::request() const {
    run::ReportRequest r;
    // Any value of line other than Materials counts as Supermarket.
    r.BusinessLine = line == run::Materials ? run::Materials : run::Supermarket;
    r.CategoryLevel = level;
    r.SortOrder = sort;
    r.ShowZeroQty = showZero;
    r.NoCostReset = noReset;
    r.FromDate = dateOf(from);
    r.ToDate = dateOf(to);
    r.FromStockText = fromStock;
    r.ToStockText = toStock;
    return r;
}

}  // namespace testsupport
