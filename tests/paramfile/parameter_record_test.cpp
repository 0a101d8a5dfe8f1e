/*
 * Checks the byte layout of a single parameter record and the numbered table that holds such
 * records. Records are built as raw bytes, turned into objects, changed or stored, and then
 * compared as raw bytes again, so that a stray write outside the intended field shows up. The
 * table tests cover clearing, replacing and the slot bounds. Each test builds its own record or
 * table, so their order does not matter.
 */
#include "paramfile/parameter_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>

#include "paramfile/parameter_table.h"
#include "support/records.h"

namespace qelt {
namespace {

using test::Bytes;

// The span has a fixed extent and does not check the vector's length, so `bytes` must hold at
// least RecordSize bytes.
ParameterRecord FromBytes(const Bytes& bytes) {
  return ParameterRecord(std::span<const std::uint8_t, RecordSize>(bytes.data(), RecordSize));
}

Bytes ToBytes(const ParameterRecord& record) { return Bytes(record.bytes().begin(), record.bytes().end()); }

TEST(ParameterRecordTest, ReadsLittleEndianFieldsAtTheirOffsets) {
  // The two bytes of each number differ, so a swapped byte order would show: 0x0102 would read as
  // 0x0201.
  Bytes bytes = test::Record(0x0102, 0x0304, "Zulauf");
  const ParameterRecord record = FromBytes(bytes);
  EXPECT_EQ(record.index(), 0x0102);
  EXPECT_EQ(record.group(), 0x0304);
  EXPECT_EQ(record.name(), "Zulauf");
}

TEST(ParameterRecordTest, NameLongerThanItsFieldReadsAsThirtyCharacters) {
  Bytes bytes = test::Record(1, 1, std::string(30, 'x'));
  // Byte 4 holds the name's length and the characters start at byte 5; a length of 200 must be cut
  // to the field's 30.
  bytes[4] = 200;  // a length byte no file of ours holds
  EXPECT_EQ(FromBytes(bytes).name(), std::string(30, 'x'));
}

// Each setter writes exactly the bytes it names and leaves all others as they were.
struct FieldWrite {
  const char* what;
  std::function<void(ParameterRecord&)> write;
  std::size_t first;  // the changed bytes: [first, first + expected.size())
  Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FieldWrite.
void PrintTo(const FieldWrite& field, std::ostream* out) { *out << field.what; }

class ParameterRecordFieldWriteTest : public ::testing::TestWithParam<FieldWrite> {};

TEST_P(ParameterRecordFieldWriteTest, ChangesOnlyItsOwnBytes) {
  const FieldWrite& field = GetParam();
  const Bytes before = test::Record(7, 9, "Gesamtzulauf m\xB3", 3);
  ParameterRecord record = FromBytes(before);
  field.write(record);
  const Bytes after = ToBytes(record);

  // Walks the whole record, not just the field: for the tag, bytes 66 to 74 must match `expected`
  // and all others `before`.
  for (std::size_t i = 0; i < RecordSize; ++i) {
    if (i >= field.first && i < field.first + field.expected.size()) {
      EXPECT_EQ(after[i], field.expected[i - field.first]) << field.what << ": byte " << i;
    } else {
      EXPECT_EQ(after[i], before[i]) << field.what << ": byte " << i << " must stay";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ParameterRecordFieldWriteTest,
    ::testing::Values(FieldWrite{"index", [](ParameterRecord& r) { r.set_index(0x01B5); }, 0, {0xB5, 0x01}},
                      FieldWrite{"group", [](ParameterRecord& r) { r.set_group(0x0264); }, 2, {0x64, 0x02}},
                      // "frei" over "Gesamtzulauf m³": length 4, four characters, the old tail stays.
                      FieldWrite{
                          "name", [](ParameterRecord& r) { r.set_name("frei"); }, 4, {4, 'f', 'r', 'e', 'i'}},
                      FieldWrite{"tag",
                                 [](ParameterRecord& r) { r.set_tag("Jahresb."); },
                                 66,
                                 {8, 'J', 'a', 'h', 'r', 'e', 's', 'b', '.'}},
                      FieldWrite{"flag_126", [](ParameterRecord& r) { r.set_flag_126(0); }, 126, {0}},
                      FieldWrite{"flag_177", [](ParameterRecord& r) { r.set_flag_177(1); }, 177, {1}}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(ParameterRecordTest, ShorterNameKeepsTheOldNamesTail) {
  ParameterRecord record = FromBytes(test::Record(182, 4, "Gesamtzulauf m\xB3"));
  record.set_name("frei");
  EXPECT_EQ(record.name(), "frei");
  const Bytes bytes = ToBytes(record);
  // The length at byte 4 and "frei" at 5 to 8 replace "Gesa"; the eleven old characters at 9 to 19
  // remain.
  EXPECT_EQ(std::string(bytes.begin() + 9, bytes.begin() + 20), "mtzulauf m\xB3");
}

TEST(ParameterTableTest, ClearLeavesNoByteOfEarlierRecords) {
  ParameterTable table;
  for (std::uint16_t number : {1, 100, 253}) table.Store(FromBytes(test::Record(number, 5, "alt", 9)));
  table.Clear();

  // An empty slot is all zeros except for its index, 512, stored low byte first as 0x00, 0x02.
  Bytes empty(RecordSize, 0);
  empty[0] = 0x00;
  empty[1] = 0x02;  // 512
  for (std::size_t i = 1; i <= TableSlots; ++i) {
    ASSERT_TRUE(table.IsEmpty(i)) << i;
    ASSERT_EQ(ToBytes(table.Slot(i)), empty) << "slot " << i;
  }
}

TEST(ParameterTableTest, StoreCopiesTheWholeRecordAndReplaces) {
  ParameterTable table;
  table.Store(FromBytes(test::Record(42, 1, "erst", 1)));
  const Bytes second = test::Record(42, 2, "zweit", 2);
  table.Store(FromBytes(second));
  EXPECT_FALSE(table.IsEmpty(42));
  EXPECT_EQ(ToBytes(table.Slot(42)), second);
  // The neighbouring slot stays empty, which would fail if slot numbers, counted from 1, were off
  // by one.
  EXPECT_TRUE(table.IsEmpty(41));
}

TEST(ParameterTableTest, SlotNumbersOutsideTheTableAreRefused) {
  ParameterTable table;
  EXPECT_THROW(table.Slot(0), std::out_of_range);
  EXPECT_THROW(table.Slot(TableSlots + 1), std::out_of_range);
  // Store takes the slot from the record's own index, so 254 is refused there too.
  EXPECT_THROW(table.Store(FromBytes(test::Record(254, 1))), std::out_of_range);
  EXPECT_NO_THROW(table.Slot(TableSlots));
}

}  // namespace
}  // namespace qelt
