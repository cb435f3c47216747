#include "app/SingleCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <vector>

namespace pcat {
namespace {

// The name when the file system gives no ID: from the folder's path.
std::string NameOfPath(const std::u16string& folder) { return SingleCopyMutexName(std::nullopt, folder); }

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

// Without an ID, spellings that Windows resolves to the same folder share the
// name, and other folders get other names.
TEST(SingleCopyMutexName, WithoutAnIdTheFolderInAnySpellingGivesItsOwnName) {
  const struct {
    std::u16string first, second;
    bool sameFolder;
  } pairs[] = {
      {u"C:\\Program Files\\PCat", u"c:\\program files\\pcat", true},
      {u"C:\\Program Files\\PCat", u"C:/Program Files/PCat", true},
      {u"C:\\Program Files\\PCat", u"C:\\Program Files\\PCat\\", true},
      {u"C:\\", u"C:", true},
      {u"C:\\Program Files\\PCat", u"C:\\Program Files\\PCat2", false},
      {u"C:\\Program Files\\PCat", u"D:\\Program Files\\PCat", false},
      {u"C:\\Ham\\PCat", u"C:\\Ham\\PCat\\Old", false},
      {u"C:\\Ham\\ДУНМИР", u"C:\\Ham\\ДУНМИП", false},
      {u"C:\\ab", u"C:\\ba", false},
  };
  for (const auto& pair : pairs) {
    if (pair.sameFolder) {
      EXPECT_EQ(NameOfPath(pair.first), NameOfPath(pair.second));
    } else {
      EXPECT_NE(NameOfPath(pair.first), NameOfPath(pair.second));
    }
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

// One look at the copy that holds the folder's mutex decides, asks for
// another, or past the limit asks the user.
TEST(SingleCopyGuard, EachLookHandsOverStartsLooksAgainOrAsks) {
  using enum SecondCopyMove;
  const struct {
    const char* what;
    HolderLook look;
    SecondCopyMove move;
  } cases[] = {
      {"a running copy's window", {.mainWindowShown = true, .holderEnded = false, .waitedMs = 0}, HandOver},
      {"a window on the screen, the mutex come free",
       {.mainWindowShown = true, .holderEnded = true, .waitedMs = 0},
       HandOver},
      {"the holder ended at once", {.mainWindowShown = false, .holderEnded = true, .waitedMs = 0}, StartAsFirstCopy},
      {"a closed copy ended after Wine's exit",
       {.mainWindowShown = false, .holderEnded = true, .waitedMs = 1950},
       StartAsFirstCopy},
      {"the holder ended on the last look",
       {.mainWindowShown = false, .holderEnded = true, .waitedMs = 5000},
       StartAsFirstCopy},
      {"no window yet, or none any more", {.mainWindowShown = false, .holderEnded = false, .waitedMs = 0}, LookAgain},
      {"still nothing just before the limit",
       {.mainWindowShown = false, .holderEnded = false, .waitedMs = 4999},
       LookAgain},
      {"nothing at the limit: the user is told",
       {.mainWindowShown = false, .holderEnded = false, .waitedMs = 5000},
       AskUser},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextMove(c.look), c.move) << c.what;
  }
}

// The copy holding the mutex as a second copy meets it over time, on a
// clock that each look's wait and each answer to the box move on.
struct SimulatedHolder {
  int windowShownFromMs = INT_MAX;  // never, unless given
  int endsAtMs = INT_MAX;           // the mutex comes free then; never, unless given
};

// The user at the box: Retry for each entry, then Cancel; each answer takes
// its time.
struct SimulatedUser {
  std::vector<int> retriesAfterMs;
  int cancelsAfterMs = 0;
};

struct Settled {
  SecondCopyMove move;
  int atMs;
  std::vector<int> askedAtMs;  // when the box came up
};

class SimulatedWatch : public HolderWatch {
 public:
  SimulatedWatch(const SimulatedHolder& holder, const SimulatedUser& user) : holder_(holder), user_(user) {}

  void StartWaiting() override { waitStartedMs_ = nowMs_; }

  HolderLook Look(int waitMs) override {
    // Far past any bound: looking on and on fails here instead of hanging.
    if (++looks_ > 10'000) throw std::runtime_error("still looking after 10 000 looks");
    const bool ends = holder_.endsAtMs <= nowMs_ + waitMs;
    nowMs_ = ends ? std::max(nowMs_, holder_.endsAtMs) : nowMs_ + waitMs;
    // A copy's window is gone before its process ends.
    const bool shown = nowMs_ >= holder_.windowShownFromMs && nowMs_ < holder_.endsAtMs;
    return HolderLook{.mainWindowShown = shown, .holderEnded = ends, .waitedMs = nowMs_ - waitStartedMs_};
  }

  bool AskToWaitAgain() override {
    askedAtMs_.push_back(nowMs_);
    const std::size_t answer = askedAtMs_.size() - 1;
    const bool retry = answer < user_.retriesAfterMs.size();
    nowMs_ += retry ? user_.retriesAfterMs[answer] : user_.cancelsAfterMs;
    return retry;
  }

  Settled Settle() {
    const SecondCopyMove move = SettleWithHolder(*this);
    return {move, nowMs_, askedAtMs_};
  }

 private:
  SimulatedHolder holder_;
  SimulatedUser user_;
  int nowMs_ = 0, waitStartedMs_ = 0, looks_ = 0;
  std::vector<int> askedAtMs_;
};

// A copy started right after a close waits for the closing copy to end and
// then runs; one started beside a running or starting copy hands over to its
// window as soon as that is on the screen. A holder that does neither within
// the bound brings up the box: Retry waits as long again, Cancel ends this
// copy, and nothing ever starts beside a holder that has not ended.
TEST(SingleCopyGuard, ASecondCopyWaitsForAClosingCopyAndHandsOverToARunningOne) {
  using enum SecondCopyMove;
  const struct {
    const char* what;
    SimulatedHolder holder;
    SimulatedUser user;
    Settled expected;  // at the look that decides
  } cases[] = {
      {"a running copy", {.windowShownFromMs = 0}, {}, {HandOver, 0, {}}},
      {"a copy that ended just before", {.endsAtMs = 0}, {}, {StartAsFirstCopy, 0, {}}},
      {"a copy closed 0.2 s before, ending with Wine's exit", {.endsAtMs = 1800}, {}, {StartAsFirstCopy, 1800, {}}},
      {"a copy that shows its window 1.2 s later", {.windowShownFromMs = 1200}, {}, {HandOver, 1200, {}}},
      {"a hung copy, Cancel at once", {}, {}, {EndUnstarted, 5000, {5000}}},
      {"a hung copy, Retry twice, then Cancel",
       {},
       {.retriesAfterMs = {3000, 1000}, .cancelsAfterMs = 2000},
       {EndUnstarted, 21000, {5000, 13000, 19000}}},
      {"a copy that ends in the wait after Retry", {.endsAtMs = 9000}, {{1000}}, {StartAsFirstCopy, 9000, {5000}}},
      {"a copy that ended while the box was up", {.endsAtMs = 12000}, {{30000}}, {StartAsFirstCopy, 35000, {5000}}},
      {"a slow copy whose window comes after Retry", {.windowShownFromMs = 8000}, {{1000}}, {HandOver, 8000, {5000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Settled settled = SimulatedWatch(c.holder, c.user).Settle();
    EXPECT_EQ(settled.move, c.expected.move);
    EXPECT_EQ(settled.atMs, c.expected.atMs);
    EXPECT_EQ(settled.askedAtMs, c.expected.askedAtMs);
  }
}

// The box names the holder's process, where it was found, so that the user
// can find it in Task Manager, and says what Retry and Cancel do.
TEST(SingleCopyGuard, TheStillEndingBoxNamesTheHolderAndTheWayOut) {
  const std::string withId = StillEndingMessage(4242);
  EXPECT_NE(withId.find("still ending (process ID 4242)."), std::string::npos) << withId;
  EXPECT_NE(withId.find("end process 4242 in Task Manager (Details tab)"), std::string::npos) << withId;
  EXPECT_NE(withId.find("Retry"), std::string::npos) << withId;
  EXPECT_NE(withId.find("Cancel closes this copy."), std::string::npos) << withId;
  const std::string withoutId = StillEndingMessage(std::nullopt);
  EXPECT_EQ(withoutId.find("process"), std::string::npos) << withoutId;
  EXPECT_NE(withoutId.find("end PCat in Task Manager"), std::string::npos) << withoutId;
}

}  // namespace
}  // namespace pcat
