/*
 * Converts texts between UTF-8 and a connection's character set through two iconv descriptors, one
 * for each direction. The constructor maps the server's name of the set to iconv's and opens both;
 * a set whose bytes pass as they are gets no converter, and each conversion then returns its
 * input. The conversions share one loop that reports the offset where it stopped, which the
 * callers turn into an error or a replacement character. The descriptors carry shift state, so one
 * codec must not convert on two threads at once.
 */
#include "platform/sql/Charset.h"

#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <regex>

#include "platform/sql/Sql.h"
#include "platform/text/Utf8.h"

namespace sql {

namespace {

// Firebird's name of a set to the name iconv knows it by. Big5 is read as Microsoft's code page
// 950, which is what the Traditional Chinese hosts of this system write.
std::string iconvName(const std::string& set) {
    static const struct {
        const char* firebird;
        const char* iconv;
    } kNames[] = {
        {"BIG_5", "CP950"},        {"GB_2312", "GB2312"},    {"GBK", "GBK"},         {"GB18030", "GB18030"},
        {"SJIS_0208", "SHIFT_JIS"}, {"EUCJ_0208", "EUC-JP"}, {"KSC_5601", "EUC-KR"}, {"KOI8R", "KOI8-R"},
        {"KOI8U", "KOI8-U"},       {"TIS620", "TIS-620"},    {"CP943C", "IBM-943"},
    };
    for (const auto& n : kNames)
        if (set == n.firebird) return n.iconv;
    // The patterns cover the numbered families: WIN1252 becomes CP1252, DOS437 CP437 and ISO8859_1
    // ISO-8859-1. A name that nothing matches is returned as it is, and iconv_open decides.
    std::smatch m;
    static const std::regex windows(R"(WIN(\d+))"), dos(R"(DOS(\d+))"), iso(R"(ISO8859_(\d+))");
    if (std::regex_match(set, m, windows) || std::regex_match(set, m, dos)) return "CP" + m[1].str();
    if (std::regex_match(set, m, iso)) return "ISO-8859-" + m[1].str();
    return set;
}

bool passesAsUtf8(const std::string& set) {
    return set == "UTF8" || set == "UNICODE_FSS" || set == "NONE" || set == "OCTETS" || set == "ASCII";
}

// Stops at the end of s, so fewer than count bytes may show; the cast to unsigned char keeps a
// byte such as A4 from printing sign-extended.
std::string hexBytes(const std::string& s, size_t at, size_t count) {
    std::string out;
    for (size_t i = at; i < s.size() && i < at + count; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", static_cast<unsigned char>(s[i]));
        out += b;
    }
    return out;
}

}  // namespace

// The two iconv descriptors of a set, closed with the codec.
struct TextCodec::Converter {
    // -1 is iconv's mark of a failed open, so the destructor closes only what did open, also when
    // the constructor throws with one of the two open.
    iconv_t toServer = reinterpret_cast<iconv_t>(-1), fromServer = reinterpret_cast<iconv_t>(-1);
    ~Converter() {
        if (toServer != reinterpret_cast<iconv_t>(-1)) iconv_close(toServer);
        if (fromServer != reinterpret_cast<iconv_t>(-1)) iconv_close(fromServer);
    }
};

TextCodec::TextCodec(const std::string& firebirdSet) : set_(firebirdSet) {
    if (passesAsUtf8(set_)) return;
    const std::string name = iconvName(set_);
    auto c = std::make_unique<Converter>();
    c->toServer = iconv_open(name.c_str(), "UTF-8");
    c->fromServer = iconv_open("UTF-8", name.c_str());
    if (c->toServer == reinterpret_cast<iconv_t>(-1) || c->fromServer == reinterpret_cast<iconv_t>(-1))
        throw Error("the character set " + set_ + " cannot be used: this system has no converter for it (iconv " +
                    name + ")");
    converter_ = std::move(c);
}

// Defaulted here, where Converter is complete, as unique_ptr needs to destroy it.
TextCodec::~TextCodec() = default;
TextCodec::TextCodec(TextCodec&&) noexcept = default;
TextCodec& TextCodec::operator=(TextCodec&&) noexcept = default;

namespace {

// Runs one whole conversion; answers false and the offset of the input where it stopped.
bool convert(iconv_t cd, const std::string& in, std::string& out, size_t& stoppedAt) {
    // Puts the descriptor back to its initial state, since an earlier conversion may have stopped
    // midway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.assign(in.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    // The input, then the shift back to the initial state (which stateless sets do not need).
    for (bool flushing = false;;) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        const size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &dstLeft) : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = out.size() - dstLeft;
        // Output full: iconv has moved src and srcLeft past what it converted, so the loop goes on
        // from there with twice the room. dst is worked out anew from used because resize can move
        // the buffer.
        if (r == static_cast<size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (r == static_cast<size_t>(-1)) {
            stoppedAt = in.size() - srcLeft;
            return false;
        }
        if (flushing) break;
        flushing = true;
    }
    out.resize(used);
    return true;
}

}  // namespace

std::string TextCodec::toServer(const std::string& utf8) const {
    if (!converter_) return utf8;
    std::string out;
    size_t at = 0;
    if (convert(converter_->toServer, utf8, out, at)) return out;
    const long cp = utf8::codePointAt(utf8, at);
    char code[24];
    std::snprintf(code, sizeof code, "U+%04lX", cp < 0 ? 0L : cp);
    const std::string character = cp < 0 ? hexBytes(utf8, at, 4) : std::string(code) + " '" + utf8.substr(at, utf8::charLength(utf8, at)) + "'";
    throw Error("the character " + character + " of the text \"" + utf8 + "\" has no place in the connection's character set " + set_);
}

std::string TextCodec::fromServer(const std::string& bytes) const {
    if (!converter_) return bytes;
    std::string out;
    size_t at = 0;
    if (convert(converter_->fromServer, bytes, out, at)) return out;
    throw Error("a text from the database is not " + set_ + " (bytes " + hexBytes(bytes, at, 2) + " at byte " +
                std::to_string(at + 1) + "): is ServerCharSet the set the database's texts were written in?");
}

std::string TextCodec::fromServerLenient(const std::string& bytes) const {
    if (!converter_) return bytes;
    // Whatever converts, converted; each byte that does not, as U+FFFD.
    std::string out, part;
    for (size_t from = 0; from < bytes.size();) {
        const std::string rest = bytes.substr(from);
        size_t stop = 0, ignored = 0;
        if (convert(converter_->fromServer, rest, part, stop)) return out + part;
        std::string head;
        // Converted again up to the stop because a failed convert leaves its output untrimmed. For
        // 41 FF 42 with FF invalid, the rounds give A, U+FFFD, then B.
        convert(converter_->fromServer, rest.substr(0, stop), head, ignored);
        out += head + "\xEF\xBF\xBD";
        from += stop + 1;
    }
    return out;
}

}  // namespace sql
