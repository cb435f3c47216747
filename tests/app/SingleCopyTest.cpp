#include "app/SingleCopy.h"

#include <gtest/gtest.h>

namespace pcat {
namespace {

std::string NameOf(const std::u16string& folder) { return SingleCopyMutexName(folder); }

struct FolderPair {
  std::u16string first, second;
};

// Spellings that Windows resolves to the same folder share the name.
TEST(SingleCopyMutexName, OneFolderInAnySpellingGivesOneName) {
  const FolderPair sameFolder[] = {
      {u"C:\\Program Files\\PCat", u"c:\\program files\\pcat"},
      {u"C:\\Program Files\\PCat", u"C:/Program Files/PCat"},
      {u"C:\\Program Files\\PCat", u"C:\\Program Files\\PCat\\"},
      {u"C:\\", u"C:"},
  };
  for (const FolderPair& pair : sameFolder) {
    EXPECT_EQ(NameOf(pair.first), NameOf(pair.second));
  }
}

TEST(SingleCopyMutexName, DifferentFoldersGetDifferentNames) {
  const FolderPair otherFolder[] = {
      {u"C:\\Program Files\\PCat", u"C:\\Program Files\\PCat2"},
      {u"C:\\Program Files\\PCat", u"D:\\Program Files\\PCat"},
      {u"C:\\Ham\\PCat", u"C:\\Ham\\PCat\\Old"},
      {u"C:\\Ham\\ДУНМИР", u"C:\\Ham\\ДУНМИП"},
      {u"C:\\ab", u"C:\\ba"},
  };
  for (const FolderPair& pair : otherFolder) {
    EXPECT_NE(NameOf(pair.first), NameOf(pair.second));
  }
}

// The name is fixed by the rule, not by the compiler: copies built apart still
// meet. Expected values worked out independently (FNV-1a 64 over the UTF-16LE
// bytes of the upper-cased folder).
TEST(SingleCopyMutexName, IsTheFnv1aHashOfTheFolderInUtf16) {
  EXPECT_EQ(NameOf(u"C:\\Program Files\\PCat"), "Global\\PCat.OneCopy.C7823C1357C396E3");
  EXPECT_EQ(NameOf(u"C:\\Ham\\ДУНМИР"), "Global\\PCat.OneCopy.CEE594172BD8A066");
}

}  // namespace
}  // namespace pcat
