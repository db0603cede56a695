// weight_table.h: the sparse table of painted deformer weights.
//
// Only vertices that were given a weight have an entry, and under a vertex
// only the influences that were set. Read rule for (vertex v, influence i):
// the stored weight when both have an entry; 0.0 when v has an entry but i
// has none; for a v without entry 1.0 when i = 0, else 0.0 (an unpainted
// vertex belongs wholly to influence 0). Entries are never erased: weights
// accumulate until the table is destroyed.
//
// The host-side layer creates the table (changed false, weights empty) and
// destroys it, so the record's layout is shared with that layer; the library
// reaches a table only through the nine exports (host_layer/exports.h):
//   sanjay_nahasapeemapetilon  sets `changed`
//   fat_tony                   reads `changed`
//   troy_mcclure               writes one weight, sets `changed`; 0, or 1 when
//                              the entry cannot be allocated (nothing changes)
//   jebediah_springfield       reads one weight by the rule
//   get_weights_for_vertex     out[i], i < count: the vertex's row
//   apu_nahasapeemapetilon     number of vertices with an entry
//   lenny_leonard              out[v], v < vertexCount: one influence's column
//   sideshow_bob               the vertex indices with an entry, ascending
//   jimbo_jones                rows of listed vertices, placed by vertex index
//
// Size contract (no export writes outside the sizes it is given):
//  - get_weights_for_vertex writes out[0 .. count - 1] and nothing for
//    count < 1;
//  - lenny_leonard writes through the array's element access and refuses an
//    array shorter than vertexCount: it then writes nothing and returns 43
//    (0 otherwise, also for vertexCount < 1, which writes nothing);
//  - sideshow_bob writes exactly apu_nahasapeemapetilon entries;
//  - jimbo_jones writes out[v * influenceCount + i] for each listed v >= 0 and
//    i < influenceCount, so out holds (largest listed index + 1) x
//    influenceCount doubles; negative listed indices are skipped, nothing is
//    written for vertexCount < 1 or influenceCount < 1.
// A null table reads as an empty one and is never written (troy_mcclure 39).
//
// Threads: no locking; the table must not be written while another thread
// reads it. Ownership: the table is the host-side layer's; outputs are the
// caller's.
#pragma once

#include <map>

struct SparseWeightTable {
    bool changed = false;                         // set by every write; the host-side layer clears it
    std::map<int, std::map<int, double>> weights;  // vertex -> influence -> weight
};

// The weight of (vertex, influence) by the read rule.
double sparseWeight(const SparseWeightTable& table, int vertex, int influence);
