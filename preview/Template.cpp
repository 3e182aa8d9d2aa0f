/*
 * Parses the line-based text of a report template into a Template and turns numbers into printed
 * text by the patterns such a template names. loadTemplate reads the file and hands parseTemplate
 * a reader for included parts; a Parser then goes through the lines, remembers the current section
 * and stores each key's value. A part's lines run through the same parseLine, so section_ carries
 * over in both directions. References between fields are checked after the last line, since
 * sections may come in any order. The first error ends the parse with a TemplateError, and no
 * partly filled Template is returned.
 */
#include "Template.h"

#include "platform/file/FileIo.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace preview {

namespace {

// The first line that is neither blank nor a comment must equal this after trimming. Parts have no
// such line; in one it would fail for want of a '='.
const char* const kMagic = "VURIDO-RTM 1";

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Field names are stored in upper case and columnIndex raises its argument too, so templates may
// write them in either case. The unsigned char matters: toupper is undefined for the negative
// chars that UTF-8 bytes can become.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// Empty parts are kept: "a||b" gives three and "" gives one. The callers that need exactly four or
// five parts count on this.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(trim(cur));
    return parts;
}

// Parses one template; every error names the file and line.
class Parser {
public:
    Parser(const std::string& fileName) : file_(fileName) {}

    Template run(const std::string& text, const IncludeReader& includes) {
        includes_ = includes;
        checkText(text, 0);
        std::istringstream in(text);
        std::string raw;
        int lineNo = 0;
        bool sawMagic = false;
        while (std::getline(in, raw)) {
            ++lineNo;
            // A byte order mark would otherwise make the header line differ from kMagic; trim does
            // not remove it.
            if (lineNo == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
            const std::string line = trim(raw);
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;
            if (!sawMagic) {
                if (line != kMagic)
                    fail(lineNo, std::string("檔頭應為 \"") + kMagic + "\" (wrong header line)");
                sawMagic = true;
                continue;
            }
            // Must come before parseLine, which would reject include as an unknown key, or as a
            // key outside a section.
            if (includeLine(lineNo, line)) continue;
            parseLine(lineNo, line);
        }
        if (!sawMagic) fail(0, "空的範本 (empty template)");
        if (t_.columns.empty()) fail(0, "沒有 [columns] 欄位定義 (no columns)");
        checkReferences();
        return t_;
    }

private:
    [[noreturn]] void fail(int line, const std::string& what) const {
        std::string where = file_;
        if (!included_.empty()) where += " (" + included_ + (line > 0 ? ":" + std::to_string(line) : "") + ")";
        else if (line > 0) where += ":" + std::to_string(line);
        throw TemplateError("報表範本錯誤 " + where + ": " + what);
    }

    void checkText(const std::string& text, int lineNo) const {
        // A NUL byte is valid UTF-8, so it needs a test of its own.
        if (text.find('\0') != std::string::npos || !utf8::isUtf8(text))
            fail(lineNo, "不是 UTF-8 文字檔 (not a UTF-8 text file)");
    }

    // One line of sections and keys, of the template or of a part it includes.
    void parseLine(int lineNo, const std::string& line) {
        // Both callers skip blank lines, which front() and back() need. A line that starts with
        // '[' and ends with ']' has two characters at least, so size() - 2 cannot wrap.
        if (line.front() == '[') {
            if (line.back() != ']') fail(lineNo, "區段名稱不完整 (unterminated section)");
            section_ = trim(line.substr(1, line.size() - 2));
            if (!knownSection(section_)) fail(lineNo, "未知的區段 [" + section_ + "]");
            return;
        }
        // Only the first '=' splits the line, so a value may hold more of them, as ratio does.
        const auto eq = line.find('=');
        if (eq == std::string::npos) fail(lineNo, "應為 key = value (expected key = value)");
        if (section_.empty()) fail(lineNo, "設定不在任何區段中 (key outside a section)");
        entry(lineNo, trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }

    // "include = NAME.rtmi": the lines of that part of the templates' folder, read here as if
    // written in its place, in the section that stands. A part includes nothing itself.
    bool includeLine(int lineNo, const std::string& line) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || trim(line.substr(0, eq)) != "include") return false;
        const std::string name = trim(line.substr(eq + 1));
        // loadTemplate appends the name to its folder as it stands, so a path separator or a
        // leading dot is refused.
        const bool plainName = !name.empty() && name.find_first_of("/\\") == std::string::npos && name[0] != '.';
        if (!plainName || name.size() < 6 || name.compare(name.size() - 5, 5, ".rtmi") != 0)
            fail(lineNo, "include 應為同一資料夾中的 NAME.rtmi (include takes a NAME.rtmi of the templates' folder)");
        if (!included_.empty()) fail(lineNo, "引入的檔案不可再引入 (a part includes nothing)");
        if (++includeCount_ > kMaxIncludes)
            fail(lineNo, "超過 " + std::to_string(kMaxIncludes) + " 個 include (more includes than a template may have)");
        if (!includes_) fail(lineNo, "無法引入 " + name + " (no folder to include from)");
        const std::string text = includes_(name);
        // Set only after the part was read: from here on, fail names the part and its own line
        // numbers, and a further include is refused.
        included_ = name;
        checkText(text, 0);
        std::istringstream in(text);
        std::string raw;
        for (int n = 1; std::getline(in, raw); ++n) {
            const std::string part = trim(raw);
            if (part.empty() || part[0] == '#' || part[0] == ';') continue;
            // Inside a part this call either fails, for an include line, or returns false for a
            // line that merely starts with "include", which parseLine then handles.
            if (part.rfind("include", 0) == 0 && includeLine(n, part)) continue;
            parseLine(n, part);
        }
        // Without this, later errors in the template would be blamed on the part and its next
        // include refused.
        included_.clear();
        return true;
    }

    // A new section needs an entry here and a branch in entry(), which has no final else: keys of
    // a section listed here alone would be dropped without an error.
    static bool knownSection(const std::string& s) {
        static const char* names[] = {"report", "page", "header", "columns", "sums",
                                      "totals", "signatures", "footer", "chart"};
        return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return s == n; });
    }

    template <class T>
    void append(int n, std::vector<T>& list, T entry, const std::string& what, const std::string& english) const {
        const std::string most = std::to_string(kMaxListEntries);
        if (list.size() >= kMaxListEntries)
            fail(n, "超過 " + most + " 個" + what + " (more than " + most + " " + english + ", the most a template may have)");
        list.push_back(std::move(entry));
    }

    double number(int lineNo, const std::string& v, double lo, double hi) const {
        try {
            size_t used = 0;
            const double d = std::stod(v, &used);
            // stod stops at the first character it cannot use, so used must reach the end: "12mm"
            // is refused. A NaN fails both range tests.
            if (used == v.size() && d >= lo && d <= hi) return d;
        } catch (const std::exception&) {
        }
        fail(lineNo, "數值不正確: \"" + v + "\"");
    }

    // Single settings are overwritten, so the last one wins and a template can change what a part
    // set by repeating the key after the include. Lists (line, column, sum, ratio) grow with each
    // repeat.
    void entry(int n, const std::string& key, const std::string& v) {
        const std::string s = section_;
        auto unknown = [&] { fail(n, "區段 [" + s + "] 沒有 \"" + key + "\" 設定"); };
        if (s == "report") {
            if (key == "name") t_.name = v;
            else if (key == "file_name") t_.fileName = v;
            else unknown();
        } else if (s == "page") {
            pageEntry(n, key, v, unknown);
        } else if (s == "header") {
            if (key == "title") t_.title = v;
            else if (key == "caption") t_.caption = v;
            else if (key == "line") append(n, t_.headerLines, v, "表頭行", "header lines");
            else unknown();
        } else if (s == "columns") {
            if (key == "column") append(n, t_.columns, column(n, v), "欄位", "columns"); else unknown();
        } else if (s == "sums") {
            sumsEntry(n, key, v, unknown);
        } else if (s == "totals") {
            if (key == "line") append(n, t_.totalsLines, v, "合計行", "totals lines"); else unknown();
        } else if (s == "signatures") {
            if (key == "line") append(n, t_.signatureLines, v, "簽名行", "signature lines"); else unknown();
        } else if (s == "footer") {
            if (key == "left") t_.footerLeft = v;
            else if (key == "right") t_.footerRight = v;
            else unknown();
        } else if (s == "chart") {
            if (key == "title") t_.chartTitle = v;
            else if (key == "label") t_.chartLabel = upper(v);
            else if (key == "value") t_.chartValue = upper(v);
            else if (key == "top") t_.chartTop = static_cast<int>(number(n, v, 1, 100));
            else if (key == "others") t_.chartOthers = v;
            else unknown();
        }
    }

    template <class F>
    void pageEntry(int n, const std::string& key, const std::string& v, F unknown) {
        if (key == "size") {
            static const char* sizes[] = {"A3", "A4", "A5", "B4", "B5", "Letter", "Legal"};
            if (std::none_of(std::begin(sizes), std::end(sizes), [&](const char* z) { return v == z; }))
                fail(n, "未知的紙張大小 \"" + v + "\"");
            t_.pageSize = v;
        } else if (key == "orientation") {
            if (v != "portrait" && v != "landscape") fail(n, "方向應為 portrait 或 landscape");
            t_.landscape = v == "landscape";
        } else if (key == "margins") {
            const auto p = split(v, ',');
            if (p.size() != 4) fail(n, "margins 應為四個數值 (left, top, right, bottom)");
            t_.marginLeft = number(n, p[0], 0, 100);
            t_.marginTop = number(n, p[1], 0, 100);
            t_.marginRight = number(n, p[2], 0, 100);
            t_.marginBottom = number(n, p[3], 0, 100);
        } else if (key == "font") {
            t_.fontSize = number(n, v, 4, 30);
        } else {
            unknown();
        }
    }

    template <class F>
    void sumsEntry(int n, const std::string& key, const std::string& v, F unknown) {
        if (key == "sum") {
            for (const auto& f : split(v, ','))
                if (!f.empty()) append(n, t_.sumFields, upper(f), "加總欄位", "summed fields");
        } else if (key == "ratio") {
            // ratio = PROFIT = PROFIT_AMT / SAL_AMT
            const auto eq = v.find('=');
            // v is what follows the first '=' of the line, here "PROFIT = PROFIT_AMT / SAL_AMT".
            // Refusing a '/' before the '=' keeps slash - eq - 1 from wrapping. Empty names pass
            // here and fail in checkReferences, as no column has an empty name.
            const auto slash = v.find('/');
            if (eq == std::string::npos || slash == std::string::npos || slash < eq)
                fail(n, "ratio 應為 FIELD = NUMERATOR / DENOMINATOR");
            append(n, t_.ratios,
                   Ratio{upper(trim(v.substr(0, eq))), upper(trim(v.substr(eq + 1, slash - eq - 1))),
                         upper(trim(v.substr(slash + 1)))},
                   "比率", "ratios");
        } else if (key == "subtotal_by") {
            t_.subtotalBy = upper(v);
        } else if (key == "subtotal_label") {
            t_.subtotalLabel = v;
        } else if (key == "total_label") {
            t_.totalLabel = v;
        } else {
            unknown();
        }
    }

    Column column(int n, const std::string& v) {
        const auto p = split(v, '|');
        if (p.size() != 5) fail(n, "column 應為 FIELD | 標題 | 寬度 | 對齊 | 格式");
        Column c;
        c.field = upper(p[0]);
        if (c.field.empty()) fail(n, "欄位名稱空白");
        c.heading = p[1];
        c.width = number(n, p[2], 1, 1000);
        if (p[3] == "left") c.align = Align::Left;
        else if (p[3] == "center") c.align = Align::Center;
        else if (p[3] == "right") c.align = Align::Right;
        else fail(n, "對齊應為 left, center 或 right");
        // parseNumberFormat knows nothing of files, so its error is caught and thrown again with
        // the file and line.
        try {
            c.format = parseNumberFormat(p[4]);
        } catch (const TemplateError& e) {
            fail(n, e.what());
        }
        return c;
    }

    // Builder::sumRow relies on these rules: it uses columnIndex of each summed field without a
    // test and takes numerator and denominator from the sums. subtotal_by is not looked up here,
    // because it need not be a printed column; buildModel looks for it in the detail set.
    void checkReferences() const {
        for (const auto& f : t_.sumFields)
            if (t_.columnIndex(f) < 0 || t_.columns[t_.columnIndex(f)].format.isText)
                fail(0, "sum 欄位 " + f + " 不是數值欄 (not a numeric column)");
        for (const auto& r : t_.ratios)
            for (const auto* f : {&r.field, &r.numerator, &r.denominator})
                if (t_.columnIndex(*f) < 0 || t_.columns[t_.columnIndex(*f)].format.isText)
                    fail(0, "ratio 欄位 " + *f + " 不是數值欄 (not a numeric column)");
        for (const auto& r : t_.ratios)
            for (const auto* f : {&r.numerator, &r.denominator})
                if (std::find(t_.sumFields.begin(), t_.sumFields.end(), *f) == t_.sumFields.end())
                    fail(0, "ratio 欄位 " + *f + " 必須列在 sum 中 (must be summed)");
        if (!t_.subtotalBy.empty() && t_.subtotalLabel.empty())
            fail(0, "subtotal_by 需要 subtotal_label");
    }

    std::string file_;
    std::string section_;
    std::string included_;  // the part being read, "" in the template itself
    int includeCount_ = 0;
    IncludeReader includes_;
    Template t_;
};

}  // namespace

int Template::columnIndex(const std::string& field) const {
    const std::string f = upper(field);
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == f) return static_cast<int>(i);
    return -1;
}

// Accepts "text", or 0 with an optional "#,##" before it and up to six decimals after it.
// "#,##0.00" loses "#,##", then "0"; of ".00" all but the point count, so decimals is 2. A bare
// "0." is refused.
NumberFormat parseNumberFormat(const std::string& text) {
    NumberFormat f;
    f.pattern = text;
    if (text == "text") return f;
    std::string rest = text;
    f.isText = false;
    if (rest.rfind("#,##", 0) == 0) {
        f.grouped = true;
        rest.erase(0, 4);
    }
    if (rest.empty() || rest[0] != '0') throw TemplateError("未知的數字格式 \"" + text + "\"");
    rest.erase(0, 1);
    if (!rest.empty()) {
        if (rest[0] != '.' || rest.size() < 2 || rest.size() > 7 ||
            rest.find_first_not_of('0', 1) != std::string::npos)
            throw TemplateError("未知的數字格式 \"" + text + "\"");
        f.decimals = static_cast<int>(rest.size() - 1);
    }
    return f;
}

namespace {

// The digits of |v| rounded to `decimals` places, halves away from zero, reading the value as
// its shortest 15-digit decimal (so 1.005 is a half, as a user reads it, not 1.00499...).
std::string roundedDigits(double v, int decimals) {
    char buf[64];
    const double a = std::fabs(v);
    if (a >= 1e15 || (a != 0 && a < 1e-5)) {
        // Up to 309 digits before the point: sized by a first call, never cut.
        std::string digits(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, a)), '\0');
        std::snprintf(digits.data(), digits.size() + 1, "%.*f", decimals, a);
        return digits;
    }
    std::snprintf(buf, sizeof buf, "%.15g", a);
    std::string text = buf;
    const auto point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string frac = point == std::string::npos ? "" : text.substr(point + 1);
    // Only the first dropped digit decides: 1.005 to two places has frac "005", frac[2] is '5',
    // and "100" becomes "101", so 1.01. resize then cuts longer fractions and pads shorter ones
    // with zeros.
    const bool roundUp = frac.size() > static_cast<size_t>(decimals) && frac[decimals] >= '5';
    frac.resize(decimals, '0');
    std::string digits = whole + frac;
    if (roundUp) {
        // The point is left out, so a carry runs from the decimals into the whole part: 9.996 to
        // two places gives "999", then "000", then "1000", printed as 10.00.
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        if (i < 0) digits.insert(digits.begin(), '1');
        else ++digits[i];
    }
    const size_t wholeLen = digits.size() - decimals;
    return decimals > 0 ? digits.substr(0, wholeLen) + "." + digits.substr(wholeLen) : digits;
}

}  // namespace

std::string formatNumber(double v, const NumberFormat& f) {
    if (!std::isfinite(v)) return "";
    std::string s = roundedDigits(v, f.decimals);
    const bool negative = v < 0 && s.find_first_not_of("0.") != std::string::npos;  // no "-0.00"
    if (f.grouped) {
        const auto point = s.find('.');
        std::string whole = s.substr(0, point), frac = point == std::string::npos ? "" : s.substr(point);
        std::string grouped;
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // at i = 1 (six left) and i = 4 (three left). The test on i avoids ",123". The sign is
        // added later, so it is not counted as a digit.
        for (size_t i = 0; i < whole.size(); ++i) {
            if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
            grouped += whole[i];
        }
        s = grouped + frac;
    }
    return negative ? "-" + s : s;
}

Template parseTemplate(const std::string& text, const std::string& fileName, const IncludeReader& includes) {
    return Parser(fileName).run(text, includes);
}

Template loadTemplate(const std::string& path) {
    std::optional<std::string> text;
    try {
        text = fileio::readIfPresent(path, fileio::kTextFileLimit, "report template");
    } catch (const fileio::FileError& e) {
        throw TemplateError("無法讀取報表範本 (cannot read the report template): " + std::string(e.what()));
    }
    if (!text) throw TemplateError("找不到報表範本 (report template not found): " + path);
    // "rtm/a.rtm" gives "rtm/". Without a '/', npos + 1 is 0 and the folder is empty, so parts are
    // looked for in the current directory. Backslashes are not separators here; the path that
    // readHandOff supplies has gone through localPath.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    // Captures by reference, which holds because the Parser that keeps a copy ends with the call
    // below.
    const IncludeReader includes = [&](const std::string& name) {
        std::optional<std::string> part;
        try {
            part = fileio::readIfPresent(folder + name, fileio::kTextFileLimit, "report template part");
        } catch (const fileio::FileError& e) {
            throw TemplateError("無法讀取報表範本 (cannot read the report template): " + std::string(e.what()));
        }
        if (!part) throw TemplateError("找不到報表範本 " + path + " 引入的 " + folder + name +
                                       " (the part the template includes is missing)");
        return *part;
    };
    return parseTemplate(*text, path, includes);
}

}  // namespace preview
