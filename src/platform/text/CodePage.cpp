#include "platform/text/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "platform/text/Utf8.h"

namespace codepage {
namespace {

// One converter per thread, opened at first use.
class Cp950Converter {
public:
    Cp950Converter() {
        cd_ = iconv_open("CP950", "UTF-8");
        if (cd_ == reinterpret_cast<iconv_t>(-1)) cd_ = iconv_open("BIG5", "UTF-8");
    }
    ~Cp950Converter() {
        if (usable()) iconv_close(cd_);
    }
    Cp950Converter(const Cp950Converter&) = delete;
    Cp950Converter& operator=(const Cp950Converter&) = delete;

    // Bytes of one UTF-8 character in CP950; 2 when the code page lacks it.
    size_t bytesOf(const char* ch, size_t len) {
        if (!usable()) return 2;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char out[8];
        char* in = const_cast<char*>(ch);
        size_t inLeft = len;
        char* outPtr = out;
        size_t outLeft = sizeof out;
        if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
            return 2;
        return sizeof out - outLeft;
    }

private:
    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

Cp950Converter& converter() {
    thread_local Cp950Converter c;
    return c;
}

// Length of the UTF-8 character starting at s[i]; 1 for a byte that starts no valid character.
size_t charLength(const std::string& s, size_t i) { return std::max<size_t>(utf8::charLength(s, i), 1); }

// CP950 bytes of the character at s[i] of UTF-8 length len.
size_t cpBytes(const std::string& s, size_t i, size_t len) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    if (len == 1) return 2;  // a stray byte: counted like a character the code page lacks
    return converter().bytesOf(s.data() + i, len);
}

}  // namespace

size_t cp950Bytes(const std::string& utf8) {
    size_t total = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t len = charLength(utf8, i);
        total += cpBytes(utf8, i, len);
        i += len;
    }
    return total;
}

std::string cutToCp950Bytes(const std::string& utf8, size_t maxBytes) {
    size_t total = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t len = charLength(utf8, i);
        const size_t bytes = cpBytes(utf8, i, len);
        if (total + bytes > maxBytes) break;
        total += bytes;
        i += len;
    }
    return utf8.substr(0, i);
}

}  // namespace codepage
