#include "app/SingleCopy.h"

#include <gtest/gtest.h>

namespace pcat {
namespace {

// The name when the file system gives no ID: from the folder's path.
std::string NameOfPath(const std::u16string& folder) { return SingleCopyMutexName(std::nullopt, folder); }

struct FolderPair {
  std::u16string first, second;
};

// Paths that lead to one folder give one name: the folder's identity decides,
// not its spelling.
TEST(SingleCopyMutexName, OneFolderIdentityGivesOneNameWhateverThePath) {
  const FolderIdentity folder{0x1F0C2A33, 0x0001000000004A2Bu};
  const std::u16string paths[] = {u"C:\\Ham\\PCat", u"X:\\", u"\\\\station\\ham\\PCat", u"C:\\HAM~1\\PCAT",
                                  u"C:\\Users\\op\\Junction\\PCat"};
  for (const std::u16string& path : paths) {
    EXPECT_EQ(SingleCopyMutexName(folder, path), "Global\\PCat.OneCopy.1F0C2A33.0001000000004A2B");
  }
}

TEST(SingleCopyMutexName, OtherFolderIdentitiesGiveOtherNames) {
  const std::u16string path = u"C:\\Ham\\PCat";
  const std::string name = SingleCopyMutexName(FolderIdentity{0x1F0C2A33, 0x4A2B}, path);
  EXPECT_NE(SingleCopyMutexName(FolderIdentity{0x1F0C2A34, 0x4A2B}, path), name) << "another volume";
  EXPECT_NE(SingleCopyMutexName(FolderIdentity{0x1F0C2A33, 0x4A2C}, path), name) << "another folder";
  EXPECT_NE(SingleCopyMutexName(FolderIdentity{0x4A2B, 0x1F0C2A33}, path), name) << "the halves swapped";
  EXPECT_NE(NameOfPath(path), name) << "the same folder without an ID";
}

// Without an ID, spellings that Windows resolves to the same folder share the name.
TEST(SingleCopyMutexName, WithoutAnIdOneFolderInAnySpellingGivesOneName) {
  const FolderPair sameFolder[] = {
      {u"C:\\Program Files\\PCat", u"c:\\program files\\pcat"},
      {u"C:\\Program Files\\PCat", u"C:/Program Files/PCat"},
      {u"C:\\Program Files\\PCat", u"C:\\Program Files\\PCat\\"},
      {u"C:\\", u"C:"},
  };
  for (const FolderPair& pair : sameFolder) {
    EXPECT_EQ(NameOfPath(pair.first), NameOfPath(pair.second));
  }
}

TEST(SingleCopyMutexName, WithoutAnIdDifferentFoldersGetDifferentNames) {
  const FolderPair otherFolder[] = {
      {u"C:\\Program Files\\PCat", u"C:\\Program Files\\PCat2"},
      {u"C:\\Program Files\\PCat", u"D:\\Program Files\\PCat"},
      {u"C:\\Ham\\PCat", u"C:\\Ham\\PCat\\Old"},
      {u"C:\\Ham\\ДУНМИР", u"C:\\Ham\\ДУНМИП"},
      {u"C:\\ab", u"C:\\ba"},
  };
  for (const FolderPair& pair : otherFolder) {
    EXPECT_NE(NameOfPath(pair.first), NameOfPath(pair.second));
  }
}

// The name is fixed by the rule, not by the compiler: copies built apart still
// meet. Expected values worked out independently (FNV-1a 64 over the UTF-16LE
// bytes of the upper-cased folder).
TEST(SingleCopyMutexName, WithoutAnIdIsTheFnv1aHashOfTheFolderInUtf16) {
  EXPECT_EQ(NameOfPath(u"C:\\Program Files\\PCat"), "Global\\PCat.OneCopy.C7823C1357C396E3");
  EXPECT_EQ(NameOfPath(u"C:\\Ham\\ДУНМИР"), "Global\\PCat.OneCopy.CEE594172BD8A066");
}

// A mutex this user may not open is another user's copy in the same folder:
// this copy must not run beside it. A failure of any other kind shows no copy.
TEST(SingleCopyGuard, OnlyACreatedMutexOrAnUnexplainedFailureLetsTheCopyRun) {
  const struct {
    MutexOutcome outcome;
    bool runs;
  } cases[] = {
      {MutexOutcome::Created, true},
      {MutexOutcome::AlreadyExisted, false},
      {MutexOutcome::AccessDenied, false},
      {MutexOutcome::Failed, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsFirstCopy(c.outcome), c.runs) << static_cast<int>(c.outcome);
  }
}

}  // namespace
}  // namespace pcat
