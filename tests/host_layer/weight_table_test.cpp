// The sparse weight table through its exports: the default read rule, round
// trips, the changed flag, rows chosen by vertex index, and the size
// contract of the array-filling exports.
#include "host_layer/exports.h"
#include "host_layer/weight_table.h"
#include "host_side/weight_table.h"
#include "spline_core/status.h"

#include <maya/MDoubleArray.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using host_side::WeightTablePtr;

WeightTablePtr newTable()
{
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which this non-void
    // helper cannot do.
    WeightTablePtr table(host_side::createWeightTable());
    EXPECT_TRUE(table);
    return table;
}

TEST(SparseWeightTable, EmptyTableBelongsToInfluenceZero)
{
    WeightTablePtr table = newTable();
    EXPECT_FALSE(fat_tony(table.get()));
    EXPECT_EQ(apu_nahasapeemapetilon(table.get()), 0);
    // The default is a rule applied on reading, with no stored rows behind it: the vertex count is
    // 0, yet even vertex 100000 reads 1.0 for influence 0.
    for (int v : {0, 7, 100000})
        for (int i : {0, 1, 5}) EXPECT_EQ(jebediah_springfield(table.get(), v, i), i == 0 ? 1.0 : 0.0);
    // Filled with -1 so that a written 0.0 can be told from an entry left alone.
    double row[3] = {-1, -1, -1};
    get_weights_for_vertex(row, table.get(), 3, 3);
    EXPECT_EQ(row[0], 1.0);
    EXPECT_EQ(row[1], 0.0);
    EXPECT_EQ(row[2], 0.0);
}

TEST(SparseWeightTable, SetWeightOwnsItsVertexOnly)
{
    WeightTablePtr table = newTable();
    EXPECT_EQ(troy_mcclure(table.get(), 5, 2, 0.25), 0);
    EXPECT_EQ(jebediah_springfield(table.get(), 5, 0), 0.0);  // painted vertex: absent influence is 0
    EXPECT_EQ(jebediah_springfield(table.get(), 5, 2), 0.25);
    // The neighbours on both sides keep the default, so painting vertex 5 does not turn it off for
    // the whole table.
    EXPECT_EQ(jebediah_springfield(table.get(), 4, 0), 1.0);
    EXPECT_EQ(jebediah_springfield(table.get(), 6, 0), 1.0);
}

TEST(SparseWeightTable, OverwriteKeepsOneEntryWithTheLastValue)
{
    WeightTablePtr table = newTable();
    troy_mcclure(table.get(), 9, 1, 0.5);
    troy_mcclure(table.get(), 9, 1, 0.75);
    troy_mcclure(table.get(), 9, 0, 0.25);
    EXPECT_EQ(apu_nahasapeemapetilon(table.get()), 1);
    // Three writes leave two entries, one for each influence: the second write to influence 1
    // replaced 0.5 instead of adding to the row.
    EXPECT_EQ(table->weights.at(9).size(), 2u);
    EXPECT_EQ(jebediah_springfield(table.get(), 9, 1), 0.75);
    double row[2];
    get_weights_for_vertex(row, table.get(), 9, 2);
    // Influence 0 was written last but comes first, as a row is ordered by influence index and not
    // by the order of writes.
    EXPECT_EQ(row[0], 0.25);
    EXPECT_EQ(row[1], 0.75);
}

TEST(SparseWeightTable, ChangedFlagSetByWritesClearedByHost)
{
    WeightTablePtr table = newTable();
    troy_mcclure(table.get(), 1, 0, 1.0);
    EXPECT_TRUE(fat_tony(table.get()));
    jebediah_springfield(table.get(), 1, 0);  // reads leave it alone
    EXPECT_TRUE(fat_tony(table.get()));
    sanjay_nahasapeemapetilon(table.get(), false);
    EXPECT_FALSE(fat_tony(table.get()));
    troy_mcclure(table.get(), 1, 0, 1.0);  // the same value again still counts as a write
    EXPECT_TRUE(fat_tony(table.get()));
    // Cleared first, so the flag seen at the end can only come from the explicit set to true.
    sanjay_nahasapeemapetilon(table.get(), false);
    sanjay_nahasapeemapetilon(table.get(), true);
    EXPECT_TRUE(fat_tony(table.get()));
}

TEST(SparseWeightTable, VertexIndicesAscendWhateverTheWriteOrder)
{
    WeightTablePtr table = newTable();
    // Five writes touch four vertices, since 3 comes twice.
    for (int v : {40, 3, 17, 3, 0}) troy_mcclure(table.get(), v, 1, 0.5);
    ASSERT_EQ(apu_nahasapeemapetilon(table.get()), 4);
    // Two slots more than the four vertices: they must still hold -1 afterwards. The export takes
    // no array size, so a caller has to size the array from the vertex count.
    std::vector<int> out(6, -1);
    sideshow_bob(out.data(), table.get());
    EXPECT_EQ(out, (std::vector<int>{0, 3, 17, 40, -1, -1}));
}

TEST(SparseWeightTable, InfluenceColumnIntoHostArray)
{
    WeightTablePtr table = newTable();
    troy_mcclure(table.get(), 1, 2, 0.4);
    troy_mcclure(table.get(), 3, 0, 0.6);
    // One element longer than the four asked for; a longer array is accepted and its tail is left
    // as it was.
    MDoubleArray column(5, -1.0);
    EXPECT_EQ(lenny_leonard(column, table.get(), 0, 4), 0);
    // Vertex 0 and 2 unpainted (1.0), vertex 1 painted without influence 0.
    const double expected[5] = {1.0, 0.0, 1.0, 0.6, -1.0};
    for (unsigned int v = 0; v < 5; ++v) EXPECT_EQ(column[v], expected[v]) << v;
    // For an influence other than 0 an unpainted vertex reads 0.0, so vertex 0 changes from 1.0 to
    // 0.0, while vertex 1 gives its painted 0.4.
    EXPECT_EQ(lenny_leonard(column, table.get(), 2, 2), 0);
    EXPECT_EQ(column[0], 0.0);
    EXPECT_EQ(column[1], 0.4);
}

TEST(SparseWeightTable, ShortHostArrayIsRefusedUnwritten)
{
    WeightTablePtr table = newTable();
    MDoubleArray column(3, -1.0);
    // Three elements cannot hold four vertices. The call neither grows the array nor fills the
    // part that would fit.
    EXPECT_EQ(lenny_leonard(column, table.get(), 0, 4), STATUS_SIZE_MISMATCH);
    ASSERT_EQ(column.length(), 3u);
    for (unsigned int v = 0; v < 3; ++v) EXPECT_EQ(column[v], -1.0);
    MDoubleArray empty;
    // A count of zero or below asks for nothing, so even an empty array is long enough and the
    // call succeeds.
    EXPECT_EQ(lenny_leonard(empty, table.get(), 0, 0), 0);
    EXPECT_EQ(lenny_leonard(empty, table.get(), 0, -3), 0);
}

TEST(SparseWeightTable, RowsPlacedByVertexIndexNotListPosition)
{
    WeightTablePtr table = newTable();
    troy_mcclure(table.get(), 3, 1, 0.7);
    {
        std::vector<double> out(10, -1.0);
        // With two influences the row of vertex v starts at v * 2, so vertex 3 fills entries 6 and
        // 7 although it is first in the list. The array must reach past the highest listed vertex,
        // not just hold one row per list entry.
        const int list[1] = {3};
        jimbo_jones(out.data(), table.get(), 2, list, 1);
        for (int k = 0; k < 10; ++k) {
            double want = k == 6 ? 0.0 : k == 7 ? 0.7 : -1.0;
            EXPECT_EQ(out[static_cast<size_t>(k)], want) << k;
        }
    }
    {
        // Listed out of order, with an unpainted vertex and a negative index
        // (skipped: it has no row).
        std::vector<double> out(8, -1.0);
        // Vertex 3 goes to entries 6 and 7, and vertex 1, unpainted, puts its default 1.0 and 0.0
        // in entries 2 and 3.
        const int list[3] = {3, -2, 1};
        jimbo_jones(out.data(), table.get(), 2, list, 3);
        EXPECT_EQ(out, (std::vector<double>{-1.0, -1.0, 1.0, 0.0, -1.0, -1.0, 0.0, 0.7}));
    }
    {
        // No influences means rows of no width, and a list count of 0 means no rows; either way
        // nothing is written.
        std::vector<double> out(4, -1.0);
        const int list[1] = {0};
        jimbo_jones(out.data(), table.get(), 0, list, 1);
        jimbo_jones(out.data(), table.get(), 2, list, 0);
        EXPECT_EQ(out, (std::vector<double>(4, -1.0)));
    }
}

TEST(SparseWeightTable, VertexRowWritesExactlyCount)
{
    WeightTablePtr table = newTable();
    troy_mcclure(table.get(), 2, 3, 0.5);
    std::vector<double> out(6, -1.0);
    // Influences 0 to 2 have no entry on this painted vertex and are written as 0.0, not skipped;
    // the two entries past the count stay at -1.
    get_weights_for_vertex(out.data(), table.get(), 2, 4);
    EXPECT_EQ(out, (std::vector<double>{0.0, 0.0, 0.0, 0.5, -1.0, -1.0}));
    get_weights_for_vertex(out.data(), table.get(), 2, 0);
    EXPECT_EQ(out[0], 0.0);
}

TEST(SparseWeightTable, NullTableReadsEmptyAndIsNotWritten)
{
    // Only the write reports the missing table. The reads answer as an empty table would, so a
    // caller of those cannot tell the two apart.
    EXPECT_EQ(troy_mcclure(nullptr, 1, 1, 0.5), STATUS_MISSING_INPUT);
    EXPECT_EQ(jebediah_springfield(nullptr, 1, 0), 1.0);
    EXPECT_EQ(apu_nahasapeemapetilon(nullptr), 0);
    EXPECT_FALSE(fat_tony(nullptr));
    // Returns nothing to check: the test is that the call comes back.
    sanjay_nahasapeemapetilon(nullptr, true);
    int indices[1] = {-1};
    sideshow_bob(indices, nullptr);
    EXPECT_EQ(indices[0], -1);
}

}  // namespace
