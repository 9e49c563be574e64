// CallDLL's handling of its arguments, the parameter cells and the write-back, against a
// recording call target (the real library calls are tested in dllcall_win_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sys/dllcall.h"
#include "sys/errors.h"

namespace ky {
namespace {

// The fixture owns this record and the targets only refer to it, so it can still be read after
// CallDLL has destroyed its target.
struct Probe {
  int live = 0;      // targets not yet destroyed
  int opened = 0;
  int calls = 0;
  std::string library, function;
  // One machine word per parameter, in order: the number itself for values, an address for
  // reference cells and texts.
  std::vector<std::uintptr_t> pushed;
  std::vector<char> kinds;  // 'b', 'i', 'r', 't' per parameter, in order
  std::function<std::uintptr_t(const std::vector<std::uintptr_t>&)> body;
  bool missingFunction = false;
};

// Takes the place of a loaded library. It counts itself in and out of Probe::live, so a test can
// see that the target is released on error paths as well.
class RecordingTarget : public TztCallTarget {
public:
  explicit RecordingTarget(Probe& probe) : probe_(probe) { ++probe_.live; }
  ~RecordingTarget() override { --probe_.live; }
  void SetFunction(const std::string& name) override {
    if (probe_.missingFunction) throw Exception(kCallDllNoFunction);
    probe_.function = name;
  }
  TztCallDLLFunctionParam& AddBoolParam(bool value) override { return Add('b', value ? 1 : 0); }
  TztCallDLLFunctionParam& AddIntParam(std::int32_t value) override {
    // The cast through 32 unsigned bits keeps -5 as 0xFFFFFFFB; a direct conversion would extend
    // the sign where uintptr_t is wider.
    return Add('i', static_cast<std::uint32_t>(value));
  }
  TztCallDLLFunctionParam& AddRefParam(std::int32_t* cell) override {
    return Add('r', reinterpret_cast<std::uintptr_t>(cell));
  }
  TztCallDLLFunctionParam& AddTextParam(const char* text) override {
    return Add('t', reinterpret_cast<std::uintptr_t>(text));
  }
  std::uintptr_t Call() override {
    ++probe_.calls;
    // Without a body the call returns 0, which a run with result type "0" reports as the text "0".
    return probe_.body ? probe_.body(probe_.pushed) : 0;
  }

private:
  TztCallDLLFunctionParam& Add(char kind, std::uintptr_t value) {
    probe_.kinds.push_back(kind);
    probe_.pushed.push_back(value);
    // Each parameter is allocated on its own, so the reference handed back stays valid when the
    // list grows.
    params_.push_back(std::make_unique<TztCallDLLFunctionParam>());
    params_.back()->Value = value;
    return *params_.back();
  }
  Probe& probe_;
  TztCallDLLFunctionParams params_;
};

// Variables in a map; Booleans and integers as the model stores them ("1"/"0", decimal).
class MapVariables : public TCallDLLVariables {
public:
  std::map<std::string, std::string> values;
  std::vector<std::string> writes;  // "name=value" in order

  // A Boolean is read through its number, so any text that CallDLLNumber rejects falls back to 0
  // and counts as false.
  bool GetBool(const std::string& name) override { return GetInt(name) != 0; }
  std::int32_t GetInt(const std::string& name) override { return CallDLLNumber(GetText(name), 0); }
  std::string GetText(const std::string& name) override {
    auto it = values.find(name);
    // An unknown name reads as empty text without being added to the map, and therefore also as 0
    // and false.
    return it == values.end() ? std::string() : it->second;
  }
  // The setters all end in SetText, so each write-back leaves exactly one entry in writes,
  // whatever its type.
  void SetBool(const std::string& name, bool value) override { SetText(name, value ? "1" : "0"); }
  void SetInt(const std::string& name, std::int32_t value) override { SetText(name, std::to_string(value)); }
  void SetText(const std::string& name, const std::string& value) override {
    values[name] = value;
    writes.push_back(name + "=" + value);
  }
};

class CallDLLTest : public ::testing::Test {
protected:
  std::string Run(const std::vector<std::string>& arguments) {
    return CallDLL(arguments, vars, [this](const std::string& library) -> std::unique_ptr<TztCallTarget> {
      // Counted before the load can fail, so opened shows attempts: 0 means that CallDLL gave up
      // before asking for the library.
      ++probe.opened;
      if (library == "missing.dll") throw Exception(kCallDllCannotLoad + library);
      probe.library = library;
      return std::make_unique<RecordingTarget>(probe);
    });
  }
  // The error text of Run, or "" when it raised none.
  std::string ErrorOf(const std::vector<std::string>& arguments) {
    try {
      Run(arguments);
    } catch (const Exception& e) {
      return e.what();
    }
    return std::string();
  }

  Probe probe;
  MapVariables vars;
};

TEST_F(CallDLLTest, ArgumentCountMustBeThreePlusPairs) {
  // The counts are 0, 1, 2, 4 and 6: either fewer than the three fixed arguments, or a parameter
  // type left without its value.
  const std::vector<std::vector<std::string>> bad = {
      {}, {"a.dll"}, {"a.dll", "f"}, {"a.dll", "f", "0", "2"}, {"a.dll", "f", "0", "2", "1", "2"}};
  for (const auto& arguments : bad) {
    EXPECT_EQ(ErrorOf(arguments), kCallDllInsufficient) << arguments.size() << " arguments";
  }
  EXPECT_EQ(probe.opened, 0);

  EXPECT_EQ(Run({"a.dll", "f", "0"}), "0");
  EXPECT_EQ(probe.library, "a.dll");
  EXPECT_EQ(probe.function, "f");
  EXPECT_TRUE(probe.pushed.empty());
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.live, 0);
}

// The arguments carry several mistakes at once: result type "9" and parameter type "7" are both
// invalid. Whichever message appears therefore shows which check ran first.
TEST_F(CallDLLTest, ErrorsArriveInTheirOrder) {
  // The library first, then the export, then the result type, then each parameter type.
  EXPECT_EQ(ErrorOf({"missing.dll", "f", "9", "7", "x"}), "Cannot load missing.dll");
  probe.missingFunction = true;
  EXPECT_EQ(ErrorOf({"a.dll", "nosuch", "9", "7", "x"}), kCallDllNoFunction);
  probe.missingFunction = false;
  for (const char* type : {"2", "-1", "x", "", " 0"})
    EXPECT_EQ(ErrorOf({"a.dll", "f", type, "7", "x"}), kCallDllBadResultType) << "result type '" << type << "'";
  // Even with a good library and function, a bad result type stops the work before any parameter
  // is added.
  EXPECT_TRUE(probe.pushed.empty());
  EXPECT_EQ(probe.live, 0);
}

TEST_F(CallDLLTest, BadParameterTypeCallsNothingAndChangesNoVariable) {
  vars.values = {{"B", "1"}, {"N", "5"}, {"T", "abc"}};
  // The bad type comes last, behind three valid references, so the failure strikes when those
  // variables have already been accepted. Still nothing may be called or written back.
  for (const char* type : {"6", "-1", "x", "", "1.0"}) {
    probe.pushed.clear();
    EXPECT_EQ(ErrorOf({"a.dll", "f", "0", "1", "B", "3", "N", "5", "T", type, "v"}), kCallDllBadParamType)
        << "type '" << type << "'";
  }
  EXPECT_EQ(probe.calls, 0);
  EXPECT_TRUE(vars.writes.empty());
  EXPECT_EQ(probe.live, 0);
}

TEST_F(CallDLLTest, ValueParametersArePushedAsTheTableSays) {
  struct Case {
    const char* type;
    const char* value;
    char kind;
    std::uintptr_t pushed;
  };
  // Booleans take "10" as true but "true" as false. Integers must fit 32 bits: 2147483648 is one
  // above the maximum and gives 0, as does a leading blank. The type itself may carry a sign, so
  // "+2" acts as 2.
  const Case cases[] = {
      {"0", "1", 'b', 1},   {"0", "10", 'b', 1}, {"0", "true", 'b', 0}, {"0", "", 'b', 0},
      {"0", "0", 'b', 0},   {"2", "12", 'i', 12}, {"2", "-5", 'i', 0xFFFFFFFBu}, {"2", "abc", 'i', 0},
      {"2", " 5", 'i', 0},  {"2", "2147483648", 'i', 0}, {"+2", "7", 'i', 7},
  };
  for (const Case& c : cases) {
    probe = Probe{};
    Run({"a.dll", "f", "0", c.type, c.value});
    // Stops the test when the count is wrong, because the next lines index element 0.
    ASSERT_EQ(probe.kinds.size(), 1u);
    EXPECT_EQ(probe.kinds[0], c.kind) << c.type << " " << c.value;
    EXPECT_EQ(probe.pushed[0], c.pushed) << c.type << " '" << c.value << "'";
  }

  // A text by value: the address of the argument's own NUL-terminated text.
  probe = Probe{};
  std::string seen;
  probe.body = [&](const std::vector<std::uintptr_t>& p) {
    // The text is copied during the call, because the argument vector is a temporary that ends
    // with the Run statement.
    seen = reinterpret_cast<const char*>(p[0]);
    return std::uintptr_t{0};
  };
  Run({"a.dll", "f", "0", "4", "some text"});
  EXPECT_EQ(probe.kinds, std::vector<char>{'t'});
  EXPECT_EQ(seen, "some text");
  EXPECT_TRUE(vars.writes.empty());
}

TEST_F(CallDLLTest, ReferenceCellsCarryVariablesInAndOut) {
  vars.values = {{"Flag", "1"}, {"Off", "0"}, {"Count", "41"}, {"Name", "abc"}};
  std::vector<std::int32_t> seen;
  std::string seenText;
  probe.body = [&](const std::vector<std::uintptr_t>& p) {
    // The words follow the order of the type and value pairs, so p[0] is the cell of Flag and p[3]
    // the buffer of Name.
    auto* flag = reinterpret_cast<std::int32_t*>(p[0]);
    auto* off = reinterpret_cast<std::int32_t*>(p[1]);
    auto* count = reinterpret_cast<std::int32_t*>(p[2]);
    char* name = reinterpret_cast<char*>(p[3]);
    seen = {*flag, *off, *count};
    seenText = name;
    *flag = 0;
    *off = 2;  // any non-zero value makes the variable true
    *count = -7;
    name[0] = 'X';
    return std::uintptr_t{0};
  };
  Run({"a.dll", "f", "0", "1", "Flag", "1", "Off", "3", "Count", "5", "Name"});
  // A true variable enters its cell as -1, with all bits set, not as the 1 that a Boolean passed
  // by value gives. On the way back, the 2 left in Off is stored as "1".
  EXPECT_EQ(seen, (std::vector<std::int32_t>{-1, 0, 41}));
  EXPECT_EQ(seenText, "abc");
  // The write-back follows the parameter order, one write for each reference.
  EXPECT_EQ(vars.writes, (std::vector<std::string>{"Flag=0", "Off=1", "Count=-7", "Name=Xbc"}));
}

TEST_F(CallDLLTest, TextReferenceBufferHoldsTheTextAndItsNulOnly) {
  vars.values = {{"Name", "abcdef"}, {"Empty", ""}};
  probe.body = [&](const std::vector<std::uintptr_t>& p) {
    char* name = reinterpret_cast<char*>(p[0]);
    char* empty = reinterpret_cast<char*>(p[1]);
    EXPECT_EQ(std::strlen(name), 6u);
    name[2] = 0;               // the text ends at the first NUL the function left
    EXPECT_EQ(empty[0], 0);
    empty[0] = 'Z';            // no NUL left inside the buffer: the text stops at its end
    return std::uintptr_t{0};
  };
  Run({"a.dll", "f", "0", "5", "Name", "5", "Empty"});
  EXPECT_EQ(vars.values["Name"], "ab");
  EXPECT_EQ(vars.values["Empty"], "Z");
}

// A function that writes a long text (a path) into the buffer of a short or empty variable
// stays inside the buffer: it has room for at least 64 KB.
TEST_F(CallDLLTest, TextReferenceBufferHasRoomForWhatAFunctionWrites) {
  vars.values = {{"Path", "x"}};
  // The three characters of the drive prefix and the filler make kCallDllMinTextBuffer - 1
  // characters. With the terminating NUL the copy fills exactly the guaranteed minimum.
  const std::string path = "C:\\" + std::string(kCallDllMinTextBuffer - 4, 'p');
  probe.body = [&](const std::vector<std::uintptr_t>& p) {
    std::memcpy(reinterpret_cast<char*>(p[0]), path.c_str(), path.size() + 1);
    // "Empty" is not in the map, so this buffer starts from an empty text and must offer the same
    // room as the one-character "Path".
    std::memcpy(reinterpret_cast<char*>(p[1]), path.c_str(), path.size() + 1);
    return std::uintptr_t{0};
  };
  Run({"a.dll", "f", "0", "5", "Path", "5", "Empty"});
  EXPECT_EQ(vars.values["Path"], path);
  EXPECT_EQ(vars.values["Empty"], path);
}

// Every parameter takes a word of the stack at once: beyond the bound the call is refused
// before the library is opened.
TEST_F(CallDLLTest, TooManyParametersAreRefused) {
  std::vector<std::string> arguments = {"a.dll", "f", "0"};
  // Exactly kCallDllMaxParams pairs: the bound itself is still accepted, and every parameter
  // arrives.
  for (size_t i = 0; i < kCallDllMaxParams; ++i) arguments.insert(arguments.end(), {"2", "7"});
  EXPECT_EQ(Run(arguments), "0");
  EXPECT_EQ(probe.pushed.size(), kCallDllMaxParams);
  // Clears the counts of the accepted call, so the zeros checked at the end speak for the refused
  // ones alone.
  probe = Probe();
  // One pair too many tests the edge. The large count would need some 2.4 million bytes of stack
  // at four bytes a word, so it must be refused before anything is pushed.
  for (size_t extra : {size_t{1}, size_t{600000}}) {
    std::vector<std::string> more = arguments;
    for (size_t i = 0; i < extra; ++i) more.insert(more.end(), {"2", "7"});
    EXPECT_EQ(ErrorOf(more), kCallDllTooManyParams) << extra;
  }
  EXPECT_EQ(probe.opened, 0);
  EXPECT_EQ(probe.calls, 0);
}

TEST_F(CallDLLTest, MissingVariablesStartEmptyAndAreCreated) {
  std::vector<std::int32_t> seen;
  probe.body = [&](const std::vector<std::uintptr_t>& p) {
    seen = {*reinterpret_cast<std::int32_t*>(p[0]), *reinterpret_cast<std::int32_t*>(p[1])};
    return std::uintptr_t{0};
  };
  // The function leaves its cells alone, yet all three variables are written: write-back does not
  // depend on a change, and that is what creates missing variables.
  Run({"a.dll", "f", "0", "1", "NoBool", "3", "NoInt", "5", "NoText"});
  EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(vars.writes, (std::vector<std::string>{"NoBool=0", "NoInt=0", "NoText="}));
}

TEST_F(CallDLLTest, ResultTypes) {
  static const char kText[] = "returned text";
  struct Case {
    const char* resultType;
    std::uintptr_t returned;
    std::string expected;
  };
  // Type "0" reads the returned word as a signed 32-bit number, so 0xFFFFFFFF becomes -1. Type "1"
  // takes it as the address of a NUL-terminated text, and a null address gives an empty text.
  const std::vector<Case> cases = {
      {"0", 0, "0"},
      {"0", 0xFFFFFFFFu, "-1"},
      {"0", 0x80000000u, "-2147483648"},
      {"0", 123456, "123456"},
      {"1", reinterpret_cast<std::uintptr_t>(kText), "returned text"},
      {"1", 0, ""},
  };
  for (const Case& c : cases) {
    probe.body = [&](const std::vector<std::uintptr_t>&) { return c.returned; };
    EXPECT_EQ(Run({"a.dll", "f", c.resultType}), c.expected);
  }
}

TEST_F(CallDLLTest, FaultInTheFunctionWritesNothingBackAndFreesTheLibrary) {
  vars.values = {{"Count", "3"}, {"Name", "abc"}};
  // The return type is spelled out because the body only throws: it would otherwise be deduced as
  // void and would not fit probe.body.
  probe.body = [&](const std::vector<std::uintptr_t>& p) -> std::uintptr_t {
    *reinterpret_cast<std::int32_t*>(p[0]) = 99;
    // This message must not come through: CallDLL reports its own fixed text in its place.
    throw Exception("External exception C0000005");
  };
  EXPECT_EQ(ErrorOf({"a.dll", "f", "0", "3", "Count", "5", "Name"}),
            "Exception during CallDLL execution.\rCheck function parameters.");
  // The cell already held 99 when the call failed, but variables are stored only after a call that
  // returned, so Count keeps 3.
  EXPECT_TRUE(vars.writes.empty());
  EXPECT_EQ(vars.values["Count"], "3");
  EXPECT_EQ(probe.live, 0);
}

// The second argument is the fallback for a text that is not entirely a 32-bit decimal number.
// Using -1 tells a rejected text from a real 0; one above INT32_MAX is rejected, not wrapped.
TEST(CallDLLNumber, ReadsWholeDecimalTexts) {
  EXPECT_EQ(CallDLLNumber("0", -1), 0);
  EXPECT_EQ(CallDLLNumber("-2147483648", 0), INT32_MIN);
  EXPECT_EQ(CallDLLNumber("2147483647", 0), INT32_MAX);
  EXPECT_EQ(CallDLLNumber("2147483648", -1), -1);
  EXPECT_EQ(CallDLLNumber("-", -1), -1);
  EXPECT_EQ(CallDLLNumber("1x", -1), -1);
  EXPECT_EQ(CallDLLNumber("$10", -1), -1);
}

}  // namespace
}  // namespace ky
