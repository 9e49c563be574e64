/*
 * Runs functions that return, raise or fault through CallGuarded and CallEventProcGuarded, and
 * checks that a structured exception comes back as false plus its code instead of ending the
 * process. The head of the x86 handler chain, kept at fs:[0], has to be the same after a call as
 * before it. Further tests link a handler by hand to see that frames are unwound, and nest one
 * guard in another to see which one catches.
 */
#include "plugins/sehguard_win.h"

#include "sys/win.h"

#include <gtest/gtest.h>
#include <intrin.h>

namespace ky {
namespace {

// RaiseException clears bit 28 of the code it is given. That bit is already clear here, so the
// code arrives unchanged and can be compared directly.
constexpr DWORD kTestException = 0xE0001234;

void Normal(void* arg) { *static_cast<int*>(arg) = 1; }
void Raises(void*) { RaiseException(kTestException, 0, 0, nullptr); }
void RaisesNonContinuable(void*) { RaiseException(kTestException, EXCEPTION_NONCONTINUABLE, 0, nullptr); }
void Faults(void*) {
  // Both the pointer and its target are volatile, so the compiler can neither drop the write nor
  // reason from the pointer being null.
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

struct GuardCase {
  const char* label;
  void (*fn)(void*);
  bool ok;
  uint32_t code;
};

// GoogleTest finds this by argument lookup and prints the label for a failing row instead of the
// raw bytes of the struct.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.label; }

class Guard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(Guard, ContainsStructuredExceptionsAndRestoresTheChain) {
  const GuardCase& c = GetParam();
  // Taken once before the loop, so a record left behind by any round shows up as a difference.
  DWORD chain = __readfsdword(0);
  for (int round = 0; round < 50; ++round) {  // repeated: nothing piles up
    int flag = 0;
    uint32_t code = 0;
    EXPECT_EQ(CallGuarded(c.fn, &flag, &code), c.ok);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(__readfsdword(0), chain);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Guard,
                         ::testing::Values(GuardCase{"normal", Normal, true, 0},
                                           GuardCase{"raise", Raises, false, kTestException},
                                           GuardCase{"noncontinuable", RaisesNonContinuable, false, kTestException},
                                           GuardCase{"access violation", Faults, false, EXCEPTION_ACCESS_VIOLATION}));

// A plug-in's own handler: it sees the unwind of its frame when the exception leaves it.
struct OwnRecord {
  // The system walks these records itself: the link must come first and the handler second.
  OwnRecord* previous;
  void* handler;
};
int gUnwound = 0;

extern "C" EXCEPTION_DISPOSITION __cdecl CountUnwind(EXCEPTION_RECORD* r, void*, CONTEXT*, void*) {
  // The handler is called once in the search for a taker and again in the unwind. The flag is set
  // only in the unwind, so the search is not counted.
  if (r->ExceptionFlags & EXCEPTION_UNWINDING) ++gUnwound;
  return ExceptionContinueSearch;
}

// The record has to lie on the stack and be the head of the chain when the exception is raised.
// The exception leaves this function with the record still linked, so it is up to the guard to
// take it out.
__attribute__((noinline)) void PluginWithCleanup(void*) {
  OwnRecord record{reinterpret_cast<OwnRecord*>(__readfsdword(0)), reinterpret_cast<void*>(&CountUnwind)};
  __writefsdword(0, reinterpret_cast<DWORD>(&record));
  RaiseException(kTestException, 0, 0, nullptr);
  __writefsdword(0, reinterpret_cast<DWORD>(record.previous));  // not reached
}

TEST(Guard, UnwindsThePluginsFramesBeforeReturning) {
  gUnwound = 0;
  EXPECT_FALSE(CallGuarded(PluginWithCleanup, nullptr));
  EXPECT_EQ(gUnwound, 1);
}

// A plug-in that handles its own exception: the outer guard never sees it.
void HandlesItsOwn(void* arg) {
  uint32_t code = 0;
  // The inner guard takes the exception and this function returns normally, so the outer call
  // reports true. The number 2 shows that the inner one saw the right code.
  bool inner = CallGuarded(Raises, nullptr, &code);
  *static_cast<int*>(arg) = (!inner && code == kTestException) ? 2 : -1;
}

TEST(Guard, NestedGuardsCatchInTheInnermost) {
  int result = 0;
  EXPECT_TRUE(CallGuarded(HandlesItsOwn, &result));
  EXPECT_EQ(result, 2);
}

// Returns the sum of its numbers so that a lost or swapped-in argument shows: 1 + 10 + 100 gives
// 111.
KyInt32 KY_STDCALL Answer(KyInt32 message, const char*, KyInt32 params, KyInt32 result) {
  if (message == 99) RaiseException(kTestException, 0, 0, nullptr);
  return message + params + result;
}

TEST(Guard, EventProc) {
  int32_t answer = -1;
  EXPECT_TRUE(CallEventProcGuarded(Answer, 1, "EV_LOAD", 10, 100, answer));
  EXPECT_EQ(answer, 111);
  uint32_t code = 0;
  EXPECT_FALSE(CallEventProcGuarded(Answer, 99, "X", 0, 0, answer, &code));
  // The 111 of the earlier call must not survive a failed one; the answer is reset to 0.
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(code, kTestException);
}

}  // namespace
}  // namespace ky
