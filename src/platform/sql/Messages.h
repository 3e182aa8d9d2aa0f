// The messages of a statement (internal to src/platform/sql): the input message built from the
// values bound to it, and the reader that decodes the rows of its output message.
#pragma once

#include <string>
#include <vector>

#include "platform/sql/ConnectionImpl.h"

namespace sql {

// An input message built from the bound values: the statement's own description with each
// parameter's type replaced by the type of the value bound to it. Texts go in the connection's
// set. The description is built again only when the kinds or sizes of the values changed since
// the statement last ran.
using InputLayout = Connection::Impl::InputLayout;

struct InputMessage {
    InputLayout fresh;  // the layout of a statement that keeps none
    fb::IMessageMetadata* meta = nullptr;
    std::vector<unsigned char> buffer;
    unsigned char* data() { return buffer.empty() ? nullptr : buffer.data(); }
};

// The message of the values for stmt: in kept, the layout of a cached statement, or in the
// message's own when kept is null.
InputMessage buildInput(fb::IStatement* stmt, const std::vector<Value>& values, const Connection::Impl& C,
                        InputLayout* kept);

// The rows of one statement's output message, decoded into values. Where each column lies in
// the message and how it is typed is asked of the metadata once, not again for every value.
class Reader {
public:
    Reader(const Connection::Impl& C, fb::IMessageMetadata* meta, fb::ITransaction* t);
    std::vector<Column> describe() const;
    std::vector<Value> row(const unsigned char* buf) const;

private:
    // One column of the message: its type without the null flag, and where it lies.
    struct Field {
        unsigned type;
        int scale;
        unsigned length, charset;
        int subType;
        unsigned offset, nullOffset;
    };

    Value decode(const Field& f, const unsigned char* buf) const;
    std::string readBlob(ISC_QUAD id) const;

    const Connection::Impl& C_;
    fb::IMessageMetadata* meta_;
    fb::ITransaction* t_;
    std::vector<Field> fields_;
};

}  // namespace sql
