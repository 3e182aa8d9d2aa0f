#include "output/Output.h"

namespace output {

run::RunOutcome runOutput(run::Session&, const run::RunValues&) { return run::RunOutcome::Produced; }

}  // namespace output
