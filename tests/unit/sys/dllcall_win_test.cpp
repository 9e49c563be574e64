// Real calls into kycalldll.dll: the calling conventions, every parameter and result kind of
// CallDLL, faults inside the called function, and the quiet loader.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sys/dllcall_win.h"
#include "sys/errors.h"
#include "sys/fileutils.h"
#include "sys/paths.h"
#include "sys/win.h"

namespace ky {
namespace {

// ExtractFilePath keeps the closing backslash, so file names can be appended directly.
std::string BinFolder() { return ExtractFilePath(ProgramPath()); }
std::string TestDll() { return BinFolder() + "kycalldll.dll"; }

// GetModuleHandleA adds no reference to the module, so asking cannot itself keep the library
// loaded.
bool TestDllLoaded() { return GetModuleHandleA("kycalldll.dll") != nullptr; }

// Reads the x87 control word, which holds the rounding, precision and exception mask settings of
// the current thread and which a library may change while it loads.
std::uint16_t ControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
void SetControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// One direct call with the given convention.
std::int32_t CallOnce(const std::string& function, std::uint8_t convention, const std::vector<std::int32_t>& args) {
  // The object lives for this one call, so the library is loaded and released again each time.
  TztCallDLLFunction call(TestDll());
  call.SetFunction(function);
  call.Convention = convention;
  for (std::int32_t a : args) call.AddIntParam(a);
  return static_cast<std::int32_t>(call.Call());
}

TEST(CallDLLFunction, ConventionsPlaceTheParametersAndKeepTheStack) {
  const std::vector<std::int32_t> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  struct Case {
    const char* function;
    std::uint8_t convention;
    std::vector<std::int32_t> args;
    std::int32_t expected;
  };
  // The numbers show the order in which parameters arrive. Digits3 reads 1, 2, 3 as 123, and as
  // 321 when pascal reverses them. Weighted12 multiplies each parameter by its position: 1*1 + 2*2
  // up to 12*12 is 650, while the reversed order 1*12 + 2*11 up to 12*1 gives 364.
  const std::vector<Case> cases = {
      {"NoArgs", kConventionStdcall, {}, 42},
      {"NoArgs", kConventionPascal, {}, 42},
      {"NoArgs", kConventionCdecl, {}, 42},
      {"Digits3", kConventionStdcall, {1, 2, 3}, 123},
      {"Digits3", kConventionPascal, {1, 2, 3}, 321},
      {"Digits3C", kConventionCdecl, {1, 2, 3}, 123},
      // A convention that does not match the function's own leaves the caller's stack intact.
      {"Digits3", kConventionCdecl, {1, 2, 3}, 123},
      {"Digits3C", kConventionStdcall, {1, 2, 3}, 123},
      {"Digits3C", kConventionPascal, {1, 2, 3}, 321},
      {"Weighted12", kConventionStdcall, twelve, 650},
      {"Weighted12", kConventionPascal, twelve, 364},
      {"Weighted12C", kConventionCdecl, twelve, 650},
      {"Weighted12C", kConventionStdcall, twelve, 650},
      // Too many parameters for the function: it removes its own, the rest are dropped too.
      {"Digits3", kConventionStdcall, {1, 2, 3, 4, 5}, 123},
      {"FirstParamAlignment", kConventionStdcall, {0}, 0},
      {"FirstParamAlignment", kConventionStdcall, {0, 0, 0}, 0},
  };
  // Taken before the other calls as a reference for the stack position; the repeat at the end
  // comes from the same function frame, so the two addresses are comparable.
  const std::int32_t before = CallOnce("ParamAddress", kConventionStdcall, {0});
  // Repeating all the cases lets even a small shift of the stack per call add up to something
  // visible.
  for (int round = 0; round < 5; ++round)
    for (const Case& c : cases)
      ASSERT_EQ(CallOnce(c.function, c.convention, c.args), c.expected)
          << c.function << " convention " << int(c.convention) << " round " << round;
  // The parameter area lies exactly where it lay before: no call moved the caller's stack.
  EXPECT_EQ(CallOnce("ParamAddress", kConventionStdcall, {0}), before);
}

TEST(CallDLLFunction, ParameterKindsReachTheFunction) {
  TztCallDLLFunction call(TestDll());
  call.SetFunction("Mixed");
  std::int32_t boolCell = -1, intCell = 41;
  char buffer[] = "xyz";
  call.AddBoolParam(true);
  call.AddRefParam(&boolCell);
  call.AddIntParam(7);
  call.AddRefParam(&intCell);
  call.AddTextParam("four");
  call.AddTextParam(buffer);
  EXPECT_EQ(call.Params.size(), 6u);
  // A Boolean passed by value is 1 for true, whereas the reference cell above uses -1.
  EXPECT_EQ(call.Params[0]->Value, 1u);
  // The expected sum is 400711: each kind of parameter adds in its own decimal place, the integer
  // 7 giving 700 and the text "four" 400000, so a parameter that is lost or out of place changes
  // the result.
  EXPECT_EQ(static_cast<std::int32_t>(call.Call()), 1 + 10 + 700 + 400000);
  // The function's writes land directly in the caller's variables: the cells change to 0 and 42,
  // and the first character of the buffer is replaced.
  EXPECT_EQ(boolCell, 0);
  EXPECT_EQ(intCell, 42);
  EXPECT_STREQ(buffer, "#yz");
}

// The call object is created inside the action, so errors of its constructor are caught too, and
// it is destroyed before the text is returned.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return std::string();
}

TEST(CallDLLFunction, Errors) {
  // Loading happens in the constructor, so a missing library fails before a function can be named.
  EXPECT_EQ(ErrorOf([] { TztCallDLLFunction call("no\\such\\library.dll"); }), "Cannot load no\\such\\library.dll");
  EXPECT_EQ(ErrorOf([] {
              TztCallDLLFunction call(TestDll());
              call.SetFunction("NoSuchExport");
            }),
            "Function is not exist");
  EXPECT_EQ(ErrorOf([] {
              TztCallDLLFunction call(TestDll());
              call.Call();
            }),
            "Function name is not set");
  // Faults and structured exceptions of the function end only the call.
  for (const char* function : {"Fault", "Raise"}) {
    std::int32_t cell = 0;
    const std::string error = ErrorOf([&] {
      TztCallDLLFunction call(TestDll());
      call.SetFunction(function);
      call.AddRefParam(&cell);
      call.Call();
    });
    // Any text will do for a direct call; the fixed message belongs to CallDLL and is checked in
    // its own test.
    EXPECT_FALSE(error.empty()) << function;
  }
  // An ordinary call right after the faults shows that the thread can go on calling functions.
  EXPECT_EQ(CallOnce("Digits3", kConventionStdcall, {4, 5, 6}), 456);
  EXPECT_FALSE(TestDllLoaded());
}

// Project variables in a map, as the model keeps them.
class MapVariables : public TCallDLLVariables {
public:
  std::map<std::string, std::string> values;
  bool GetBool(const std::string& name) override { return GetInt(name) != 0; }
  std::int32_t GetInt(const std::string& name) override { return CallDLLNumber(GetText(name), 0); }
  // The count check keeps a mere read from inserting an empty entry through operator[], which
  // would upset the comparison of whole maps below.
  std::string GetText(const std::string& name) override { return values.count(name) ? values[name] : ""; }
  void SetBool(const std::string& name, bool value) override { values[name] = value ? "1" : "0"; }
  void SetInt(const std::string& name, std::int32_t value) override { values[name] = std::to_string(value); }
  void SetText(const std::string& name, const std::string& value) override { values[name] = value; }
};

TEST(CallDLL, EveryParameterAndResultKind) {
  struct Case {
    std::vector<std::string> arguments;  // after the library
    std::string expected;
    std::map<std::string, std::string> after;  // variables after the call (empty: unchanged)
  };
  const std::map<std::string, std::string> start = {
      {"B", "1"}, {"F", "0"}, {"N", "41"}, {"T", "abc"}, {"Long", "abcdef"}};
  // A row holds the function, the result type and then type and value pairs. SwapCell on N returns
  // the old 41 and leaves the new 99. With F it stores 3, which comes back as "1" because the
  // reference is Boolean. "1abc" counts as true when passed as a Boolean, although it is not a
  // number as a whole.
  const std::vector<Case> cases = {
      {{"NoArgs", "0"}, "42", {}},
      {{"AllBits", "0"}, "-1", {}},
      {{"Echo", "0", "0", "1"}, "1", {}},
      {{"Echo", "0", "0", "true"}, "0", {}},
      {{"Echo", "0", "0", "1abc"}, "1", {}},
      {{"Echo", "0", "2", "-17"}, "-17", {}},
      {{"Echo", "0", "2", "seven"}, "0", {}},
      {{"Digits3", "0", "2", "1", "2", "2", "2", "3"}, "123", {}},
      // A cdecl function called through CallDLL (which stays stdcall) works as well.
      {{"Digits3C", "0", "2", "1", "2", "2", "2", "3"}, "123", {}},
      {{"TextLength", "0", "4", "hello"}, "5", {}},
      {{"TextLength", "0", "4", ""}, "0", {}},
      {{"Greeting", "1"}, "Hello from kycalldll", {}},
      {{"NoText", "1"}, "", {}},
      {{"SwapCell", "0", "3", "N", "2", "99"}, "41", {{"N", "99"}}},
      {{"SwapCell", "0", "1", "B", "2", "0"}, "-1", {{"B", "0"}}},
      {{"SwapCell", "0", "1", "F", "2", "3"}, "0", {{"F", "1"}}},
      {{"SwapCell", "0", "3", "Missing", "2", "5"}, "0", {{"Missing", "5"}}},
      {{"Upper", "1", "5", "T"}, "ABC", {{"T", "ABC"}}},
      {{"Cut", "0", "5", "Long", "2", "2"}, "2", {{"Long", "ab"}}},
      {{"Mixed", "0", "0", "1", "1", "B", "2", "3", "3", "N", "4", "four", "5", "T"}, "400311",
       {{"B", "0"}, {"N", "42"}, {"T", "#bc"}}},
  };
  for (const Case& c : cases) {
    MapVariables vars;
    vars.values = start;
    std::vector<std::string> arguments = {TestDll()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(CallDLL(arguments, vars), c.expected) << c.arguments[0];
    // The expectation is the starting set overlaid with the row's changes. Comparing the whole map
    // also catches writes to variables the call did not name.
    std::map<std::string, std::string> expected = start;
    for (const auto& [name, value] : c.after) expected[name] = value;
    EXPECT_EQ(vars.values, expected) << c.arguments[0];
    EXPECT_FALSE(TestDllLoaded()) << c.arguments[0];
  }
}

TEST(CallDLL, ErrorsInTheirOrder) {
  MapVariables vars;
  vars.values = {{"N", "3"}};
  auto error = [&](std::vector<std::string> arguments) {
    return ErrorOf([&] { CallDLL(arguments, vars); });
  };
  const std::string dll = TestDll();
  EXPECT_EQ(error({dll, "NoArgs"}), "Insufficient parameters in CallDLL");
  EXPECT_EQ(error({dll, "Echo", "0", "2"}), "Insufficient parameters in CallDLL");
  // The result type "7" is wrong as well, but the load error wins; the next line shows the same
  // for a missing export.
  EXPECT_EQ(error({"nosuch.dll", "NoArgs", "7"}), "Cannot load nosuch.dll");
  EXPECT_EQ(error({dll, "NoSuchExport", "7"}), "Function is not exist");
  EXPECT_EQ(error({dll, "NoArgs", "2"}), "Incorrect result type in CallDLL");
  EXPECT_EQ(error({dll, "NoArgs", "one", "6", "x"}), "Incorrect result type in CallDLL");
  // The reference to N is valid and comes first, yet the bad second type prevents the call, so N
  // is still 3 afterwards.
  EXPECT_EQ(error({dll, "SwapCell", "0", "3", "N", "6", "1"}), "Incorrect parameter type in CallDLL");
  EXPECT_EQ(vars.values["N"], "3");
  // The function writes its cell and then faults: the variable keeps its value.
  EXPECT_EQ(error({dll, "Fault", "0", "3", "N"}), "Exception during CallDLL execution.\rCheck function parameters.");
  EXPECT_EQ(error({dll, "Raise", "0"}), "Exception during CallDLL execution.\rCheck function parameters.");
  EXPECT_EQ(vars.values["N"], "3");
  EXPECT_FALSE(TestDllLoaded());
}

// A function that returns a number where a text was promised: the text is read under the
// call's guard, so it is the CallDLL error, not a fault of the process.
TEST(CallDLL, ANumberReturnedForATextIsAnError) {
  MapVariables vars;
  for (const char* function : {"GetCurrentProcessId", "GetCurrentThreadId"})
    EXPECT_EQ(ErrorOf([&] { CallDLL({"kernel32.dll", function, "1"}, vars); }),
              "Exception during CallDLL execution.\rCheck function parameters.")
        << function;
}

TEST(LoadLibraryQuiet, KeepsTheControlWordAndTheErrorMode) {
  const std::uint16_t word = ControlWord();
  // SetErrorMode returns the previous mode, so this line both sets a known mode and saves the old
  // one for the end.
  const UINT mode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  {
    // The scope unloads the library again. Were it still loaded, the plain load that follows would
    // only add a reference, its start-up code would not run, and the control word would stay as it
    // is.
    ModuleHandle lib(LoadLibraryQuiet(TestDll(), 0));
    ASSERT_TRUE(lib);
    EXPECT_EQ(ControlWord(), word);
    // Reads the mode back by setting the same value once more: the return value is what
    // LoadLibraryQuiet left behind.
    EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), static_cast<UINT>(SEM_NOOPENFILEERRORBOX));
  }
  {
    // The library really changes it when loaded plainly.
    ModuleHandle lib(LoadLibraryA(TestDll().c_str()));
    ASSERT_TRUE(lib);
    EXPECT_NE(ControlWord(), word);
    // Puts the control word back, so that later floating-point work in this process runs with the
    // usual settings.
    SetControlWord(word);
  }
  // A failed load is reported as a null handle, not as an exception.
  EXPECT_EQ(LoadLibraryQuiet(BinFolder() + "nosuch.dll", 0), nullptr);
  SetErrorMode(mode);
}

TEST(LoadLibraryQuiet, ModeOneFindsDependenciesBesideTheLibrary) {
  const std::string top = BinFolder() + "depdll\\kydeptop.dll";
  ASSERT_TRUE(FileExists(top));
  // The file exists, as just checked, so the null result comes from a dependency that the normal
  // search does not find. Mode 1 loads the same path.
  EXPECT_EQ(LoadLibraryQuiet(top, 0), nullptr);
  ModuleHandle lib(LoadLibraryQuiet(top, 1));
  ASSERT_TRUE(lib);
  using Fn = int(__cdecl*)();
  // The step through void* avoids compiler warnings about casting between unlike function types.
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib.get(), "TopValue")));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 42);
}

}  // namespace
}  // namespace ky
