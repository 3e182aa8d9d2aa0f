/*
 * Ties the connection's statement check to one object's lifetime.
 */
#include "run/Stop.h"

namespace run {

StopCheck::StopCheck(Session& s) : conn_(s.conn) {
    RunContext& ctx = s.ctx;
    // The check holds ctx by reference, so ctx must outlive it.
    conn_.setStatementCheck([&ctx] {
        if (ctx.stopRequested()) throw Interrupted();
    });
}

StopCheck::~StopCheck() { conn_.setStatementCheck({}); }

}  // namespace run
