// weight_table.h: the host-side layer's ownership of sparse weight tables. A
// deformer node keeps one table of painted weights for its lifetime: created
// empty (changed false) with the node, destroyed with it; in between only the
// library's weight-table exports touch it.
#pragma once

#include "host_layer/weight_table.h"

#include <memory>

namespace host_side {

// A new empty table, or null when it cannot be allocated.
SparseWeightTable* createWeightTable();
// Destroys a table made by createWeightTable; null is allowed.
void destroyWeightTable(SparseWeightTable* table);

struct WeightTableDeleter {
    void operator()(SparseWeightTable* table) const { destroyWeightTable(table); }
};
using WeightTablePtr = std::unique_ptr<SparseWeightTable, WeightTableDeleter>;

}  // namespace host_side
