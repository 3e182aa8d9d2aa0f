#include "costing/CostReset.h"

namespace costing {

void bsSkinButton3Click(run::Session&) {}

}  // namespace costing
