/*
 * Pairs a nothrow allocation of an empty weight table with its delete.
 */
#include "host_side/weight_table.h"

#include <new>

namespace host_side {

SparseWeightTable* createWeightTable()
{
    return new (std::nothrow) SparseWeightTable();
}

void destroyWeightTable(SparseWeightTable* table)
{
    delete table;
}

}  // namespace host_side
