// weight_table.cpp: the sparse table of painted deformer weights.
#include "host_layer/weight_table.h"

#include "host_layer/exports.h"
#include "host_layer/host_entry.h"
#include "spline_core/status.h"

#include <maya/MDoubleArray.h>

#include <stddef.h>

namespace {

using Row = std::map<int, double>;

// The stored row of a vertex, or null when it has none.
const Row* findRow(const SparseWeightTable* table, int vertex)
{
    if (!table)
        return nullptr;
    // find is used rather than operator[], which would insert an empty row and so turn an
    // unpainted vertex into a painted one.
    auto it = table->weights.find(vertex);
    return it == table->weights.end() ? nullptr : &it->second;
}

double rowWeight(const Row* row, int influence)
{
    // A missing row and a missing entry read differently: without a row influence 0 gets 1.0, but
    // a row holding only influence 3 gives 0.0 for influence 0.
    if (!row)
        return influence == 0 ? 1.0 : 0.0;
    auto it = row->find(influence);
    return it == row->end() ? 0.0 : it->second;
}

}  // namespace

double sparseWeight(const SparseWeightTable& table, int vertex, int influence)
{
    return rowWeight(findRow(&table, vertex), influence);
}

void sanjay_nahasapeemapetilon(SparseWeightTable* table, bool flag)
{
    if (table)
        table->changed = flag;
}

bool fat_tony(const SparseWeightTable* table)
{
    return table && table->changed;
}

int troy_mcclure(SparseWeightTable* table, int vertex, int influence, double weight)
{
    if (!table)
        return STATUS_MISSING_INPUT;
    const int status = guardHostEntry([&] {
        table->weights[vertex][influence] = weight;
        return STATUS_OK;
    });
    if (status != STATUS_OK) {
        // operator[] inserts nothing when its node cannot be allocated; an
        // empty row left behind by the inner insert reads as all zeros, so it
        // goes again.
        auto it = table->weights.find(vertex);
        // Only an empty row is removed; one that already held weights keeps them.
        if (it != table->weights.end() && it->second.empty())
            table->weights.erase(it);
        return status;
    }
    // The flag is set after the write has succeeded, even if the new weight equals the old one.
    table->changed = true;
    return STATUS_OK;
}

double jebediah_springfield(const SparseWeightTable* table, int vertex, int influence)
{
    return rowWeight(findRow(table, vertex), influence);
}

void get_weights_for_vertex(double* out, const SparseWeightTable* table, int vertex, int count)
{
    if (!out || count < 1)
        return;
    // The row is looked up once and reused for every influence.
    const Row* row = findRow(table, vertex);
    for (int i = 0; i < count; ++i)
        out[i] = rowWeight(row, i);
}

int apu_nahasapeemapetilon(const SparseWeightTable* table)
{
    return table ? static_cast<int>(table->weights.size()) : 0;
}

int lenny_leonard(MDoubleArray& out, const SparseWeightTable* table, int influence, int vertexCount)
{
    // Testing this first also keeps a negative count away from the unsigned cast below.
    if (vertexCount < 1)
        return STATUS_OK;
    if (out.length() < static_cast<unsigned int>(vertexCount))
        return STATUS_SIZE_MISMATCH;
    // Vertices without a row are written too, so the column for influence 0 shows 1.0 there.
    for (int v = 0; v < vertexCount; ++v)
        out[static_cast<unsigned int>(v)] = rowWeight(findRow(table, v), influence);
    return STATUS_OK;
}

void sideshow_bob(int* out, const SparseWeightTable* table)
{
    if (!out || !table)
        return;
    size_t k = 0;
    // The map iterates in ascending key order, which gives the sorted output.
    for (const auto& entry : table->weights)
        out[k++] = entry.first;
}

void jimbo_jones(double* out, const SparseWeightTable* table, int influenceCount, const int* vertices,
                 int vertexCount)
{
    if (!out || !vertices || vertexCount < 1 || influenceCount < 1)
        return;
    const size_t stride = static_cast<size_t>(influenceCount);
    for (int j = 0; j < vertexCount; ++j) {
        const int v = vertices[j];
        if (v < 0)
            continue;  // no row before the first
        const Row* row = findRow(table, v);
        // Rows go to the vertex's own place, not to its position in the list: with 4 influences,
        // vertex 3 fills out[12] to out[15]. Rows of unlisted vertices keep their contents, and a
        // vertex listed twice is written twice with the same values.
        double* dest = out + static_cast<size_t>(v) * stride;
        for (int i = 0; i < influenceCount; ++i)
            dest[i] = rowWeight(row, i);
    }
}
