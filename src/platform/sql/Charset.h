// The character set a connection speaks, and the conversion of texts between it and the UTF-8
// that the program keeps inside. The SQL layer converts at its boundary and nowhere else:
// statement texts and bound texts on the way out, read texts, names and error messages on the
// way in. The conversion is the C library's iconv.
#pragma once

#include <memory>
#include <string>

namespace sql {

class TextCodec {
public:
    // The codec of a Firebird character set name (as the server spells it: "BIG_5", "WIN1252").
    // UTF8 and UNICODE_FSS are UTF-8 already; NONE, OCTETS and ASCII pass bytes as they are.
    // Throws sql::Error naming the set when this system has no converter for it.
    explicit TextCodec(const std::string& firebirdSet = "UTF8");
    ~TextCodec();
    TextCodec(TextCodec&&) noexcept;
    TextCodec& operator=(TextCodec&&) noexcept;

    const std::string& set() const { return set_; }
    bool passesBytes() const { return !converter_; }

    // UTF-8 to the connection's set; throws sql::Error naming the character the set lacks.
    std::string toServer(const std::string& utf8) const;
    // The connection's set to UTF-8; throws sql::Error when the bytes are not of the set.
    std::string fromServer(const std::string& bytes) const;
    // As fromServer, but gives the bytes back unchanged where they do not convert (error messages).
    std::string fromServerLenient(const std::string& bytes) const;

private:
    struct Converter;
    std::string set_;
    std::unique_ptr<Converter> converter_;
};

}  // namespace sql
