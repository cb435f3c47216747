#include "core/KnownModels.h"

#include <gtest/gtest.h>

#include <map>

namespace pcat {
namespace {

struct ManualAddress {
  const char* radio;  // as its manual names it
  std::string_view shownAs;
  std::uint8_t address;
};

// The factory CI-V address of each radio as its manual gives it, written out
// here by hand and keyed by the model's entry in the configuration table, so
// that a slip in the program's table shows instead of being copied into the
// expectation.
// clang-format off
const std::map<int, ManualAddress> kManualAddresses = {
    {10, {"IC-7800", "IC7800", 0x6A}},
    {11, {"IC-7700", "IC7700", 0x74}},
    {12, {"IC-7600", "IC7600", 0x7A}},
    {13, {"IC-7400", "IC7400", 0x66}},
    {14, {"IC-7200", "IC7200", 0x76}},
    {15, {"IC-7000", "IC7000", 0x70}},
    {16, {"IC-756PROIII", "IC756PRO3", 0x6E}},
    {17, {"IC-756PROII", "IC756PRO2", 0x64}},
    {18, {"IC-756PRO", "IC756PRO", 0x5C}},
    {19, {"IC-706", "IC706MK2", 0x48}},  // the first IC-706, shown under the MKII's name
    {20, {"IC-7300", "IC7300", 0x94}},
    {21, {"IC-7610", "IC7610", 0x98}},
    {22, {"IC-705", "IC705", 0xA4}},
    {23, {"IC-9700", "IC9700", 0xA2}},
    {24, {"IC-7100", "IC7100", 0x88}},
    {25, {"IC-706MKII", "IC706MK2", 0x4E}},
    {26, {"IC-706MKIIG", "IC706MK2G", 0x58}},
    {27, {"IC-7410", "IC7410", 0x80}},
    {28, {"IC-9100", "IC9100", 0x7C}},
    {29, {"IC-7851", "IC7851", 0x8E}},
    {30, {"IC-7300MK2", "IC7300MK2", 0xB6}},
    {31, {"IC-905", "IC905", 0xAC}},
    {32, {"IC-7760", "IC7760", 0xB2}},
    {33, {"IC-718", "IC718", 0x5E}},
    {34, {"IC-746", "IC746", 0x56}},
    {35, {"IC-756", "IC756", 0x50}},
    {36, {"IC-910", "IC910", 0x60}},
    {37, {"IC-703", "IC703", 0x68}},
    {38, {"IC-R8600", "ICR8600", 0x96}},
};
// clang-format on

// Each of the 29 models the search knows answers at its radio's factory
// address, under the name the program shows for it; none is missing.
TEST(KnownModels, EachModelHasItsRadiosFactoryAddress) {
  std::map<int, const KnownModel*> inTable;
  for (const auto models : kModelPasses) {
    for (const KnownModel& model : models) inTable[model.entry] = &model;
  }
  EXPECT_EQ(inTable.size(), kManualAddresses.size());
  for (const auto& [entry, manual] : kManualAddresses) {
    SCOPED_TRACE(manual.radio);
    const auto found = inTable.find(entry);
    ASSERT_NE(found, inTable.end()) << "no model at entry " << entry;
    EXPECT_EQ(int{found->second->address}, int{manual.address});
    EXPECT_EQ(found->second->name, manual.shownAs);
  }
}

}  // namespace
}  // namespace pcat
