// What a rewrite drops, found from the file's bytes: the cases by kind, and the line the
// operator reads.

#include "app/dropped_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/installation.h"

namespace qelt {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the record's
// own namespace, outside the unnamed one. A failed comparison then prints a record as "Satz 250
// (Nr. 12)".
void PrintTo(const DroppedRecord& record, std::ostream* out) {
  *out << "Satz " << record.position << " (Nr. " << record.number << ")";
}

namespace {

using test::Bytes;
using Records = std::vector<DroppedRecord>;

// A file of records with these numbers, in this order, and `trailing` bytes after them.
Bytes FileOf(const std::vector<std::uint16_t>& numbers, std::size_t trailing = 0) {
  Bytes file;
  for (const std::uint16_t number : numbers) {
    const ParameterRecord record = test::PlantRecord(number, 1);
    file.insert(file.end(), record.bytes().begin(), record.bytes().end());
  }
  // The filler is appended last, so the records before it keep their positions.
  file.insert(file.end(), trailing, 0xEE);
  return file;
}

// Both ends are included, so Count(1, 249) gives 249 numbers. The counter is wider than the
// numbers, so the loop would also end for a last of 65535.
std::vector<std::uint16_t> Count(std::uint16_t first, std::uint16_t last) {
  std::vector<std::uint16_t> numbers;
  for (std::uint32_t n = first; n <= last; ++n) numbers.push_back(static_cast<std::uint16_t>(n));
  return numbers;
}

std::vector<std::uint16_t> Join(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct DropCase {
  const char* what;
  Bytes file;
  Records beyond_read_limit;
  Records earlier_duplicates;
  Records above_write_limit;
  std::size_t trailing_bytes;
};

// Positions count from 1 and include empty records: after 249 records, {12, 0, 240} stand at 250,
// 251 and 252, and 251 is left out. In the repeated number's case, 5 records, 5 more and the 239
// from 10 to 248 make 249, so number 5 stands at 1 and 6 within the limit and at 250 and 251 past
// it. Position 6 is the copy read last, which leaves 1 as the earlier duplicate.
TEST(DroppedRecords, FoundByKind) {
  const std::vector<DropCase> cases = {
      {"an empty file", {}, {}, {}, {}, 0},
      {"249 distinct records", FileOf(Count(1, 249)), {}, {}, {}, 0},
      {"only trailing bytes", FileOf({}, 177), {}, {}, {}, 177},
      {"records past the 249th, empty ones not named",
       FileOf(Join(Count(1, 249), {12, 0, 240})),
       {{250, 12}, {252, 240}},
       {},
       {},
       0},
      // A repeat past the 249th is never read, so it does not push out the copy read last.
      {"a number twice among the records read and twice past them",
       FileOf(Join(Join({5}, Count(6, 9)), Join({5, 1, 2, 3, 4}, Join(Count(10, 248), {5, 5})))),
       {{250, 5}, {251, 5}},
       {{1, 5}},
       {},
       0},
      {"numbers 250 to 253 named once each, also when repeated",
       FileOf({1, 251, 253, 251, 250, 2}),
       {},
       {},
       {{2, 251}, {3, 253}, {4, 251}, {5, 250}},
       0},
      {"empty records and numbers past the table are not named", FileOf({0, 254, 3, 0}, 1), {}, {}, {}, 1},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DroppedRecords dropped = FindDroppedRecords(c.file);
    EXPECT_EQ(dropped.beyond_read_limit, c.beyond_read_limit);
    EXPECT_EQ(dropped.earlier_duplicates, c.earlier_duplicates);
    EXPECT_EQ(dropped.above_write_limit, c.above_write_limit);
    EXPECT_EQ(dropped.trailing_bytes, c.trailing_bytes);
    // Trailing bytes alone must make the result non-empty, as in the case with 177 of them.
    EXPECT_EQ(dropped.empty(), c.beyond_read_limit.empty() && c.earlier_duplicates.empty() &&
                                   c.above_write_limit.empty() && c.trailing_bytes == 0);
  }
}

TEST(DroppedRecords, DescribedInOneLine) {
  DroppedRecords dropped;
  EXPECT_EQ(DescribeDroppedRecords(dropped), "");
  // The same object is filled step by step, so each text shows what the newly set field adds.
  // Kinds without records leave no heading, and the trailing bytes come last, after a semicolon.
  dropped.trailing_bytes = 1;
  EXPECT_EQ(DescribeDroppedRecords(dropped), "1 Byte am Ende");
  dropped.above_write_limit = {{4, 250}, {9, 253}};
  EXPECT_EQ(DescribeDroppedRecords(dropped),
            "Nummer über 249: Satz 4 (Nr. 250), Satz 9 (Nr. 253); 1 Byte am Ende");
}

}  // namespace
}  // namespace qelt
