// A run asked to stop from outside (a stop signal in the programs): it stops at its next
// statement. The error unwinds the run like any other: the day in progress of a cost reset
// rolls back, the days done stay journaled, the scratch objects are dropped, and no file is
// left half written.
#pragma once

#include <stdexcept>

#include "run/Session.h"

namespace run {

class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("the run was interrupted") {}
};

// While it lives, every statement on the session's connection first asks the run context
// whether to stop, and throws Interrupted instead of running when it should. Made after the
// run's scratch objects, so that it is gone when they are dropped on the way out.
class StopCheck {
public:
    explicit StopCheck(Session& s);
    ~StopCheck();
    StopCheck(const StopCheck&) = delete;
    StopCheck& operator=(const StopCheck&) = delete;

private:
    sql::Connection& conn_;
};

}  // namespace run
