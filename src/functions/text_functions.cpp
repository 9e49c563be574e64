// Strings, versions, dates, rounding and path texts.
#include <chrono>
#include <cmath>
#include <limits>

#include "functions/families.h"
#include "sys/datetime.h"
#include "sys/numbers.h"
#include "sys/paths.h"
#include "sys/textcase.h"
#include "sys/version.h"

namespace ky::builtins {

namespace {

int CurrentYear() {
  // The system clock counts in UTC, so around New Year this can differ from the local year.
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

double DateArgument(const std::string& text) {
  double days = 0;
  if (!ReadDateTimeText(text, CurrentYear(), days))
    throw TztEvaluatorError("'" + text + "' is not a valid date and time");
  return ChronologicalDays(days);
}

int Sign(double value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The nearest integer, halves to the even neighbour (whatever rounding mode the processor
// was left in).
double RoundHalfEven(double value) {
  // floor goes downwards for negative numbers too, so the fraction is never negative: -2.5 gives
  // -3 and 0.5, and since -3 is odd the result is -2, while 2.5 gives 2.
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace

void SubStr(TkyCall& c) {
  const std::string& text = c.Text(0);
  int32_t from = c.Int(1, 1);
  const int32_t count = c.Int(2, 0);
  if (from < 1) from = 1;
  // A negative count must stop here, since the cast below would turn it into a huge length. A
  // count running past the end is cut by substr: "abcdef", 5, 9 gives "ef".
  if (static_cast<size_t>(from) > text.size() || count < 0) return;
  c.Result = text.substr(static_cast<size_t>(from) - 1, static_cast<size_t>(count));
}

void FindSubStr(TkyCall& c) {
  const std::string& text = c.Text(0);
  const std::string& sub = c.Text(1);
  int32_t from = c.Int(2, 1);
  if (from < 1) from = 1;
  size_t pos = std::string::npos;
  if (!text.empty() && !sub.empty())
    pos = SystemUpperCase(text).find(SystemUpperCase(sub), static_cast<size_t>(from) - 1);
  // Positions count from 1, so 0 is free to mean "not found"; a start behind the end of the text
  // also ends up there.
  c.SetInt(pos == std::string::npos ? 0 : static_cast<int64_t>(pos) + 1);
}

void Length(TkyCall& c) { c.SetInt(static_cast<int64_t>(c.Text(0).size())); }

void CompareText(TkyCall& c) { c.SetInt(SystemCompareText(c.Text(0), c.Text(1))); }

void ReplaceStr(TkyCall& c) {
  const std::string& text = c.Text(0);
  const std::string& from = c.Text(1);
  const std::string& to = c.Text(2);
  // An empty search text would be found at the same position forever, because the loop moves on by
  // the needle's length.
  if (from.empty()) {
    c.Result = text;
    return;
  }
  // The folded copies keep every position of the originals.
  const bool ignoreCase = c.Bool(3);
  const std::string haystack = ignoreCase ? SystemUpperCase(text) : text;
  const std::string needle = ignoreCase ? SystemUpperCase(from) : from;
  std::string out;
  size_t start = 0;
  for (size_t hit = haystack.find(needle); hit != std::string::npos; hit = haystack.find(needle, start)) {
    // Pieces are cut from the original text, so its case survives a search without regard to case.
    // Inserted text is not searched again: "aaa" with "aa" replaced by "b" gives "ba".
    out.append(text, start, hit - start);
    out += to;
    start = hit + needle.size();
  }
  out.append(text, start, std::string::npos);
  c.Result = std::move(out);
}

void CompareVersion(TkyCall& c) { c.SetInt(CompareVersionText(c.Text(0), c.Text(1))); }

void CompareDate(TkyCall& c) {
  const double a = DateArgument(c.Text(0));
  const double b = DateArgument(c.Text(1));
  c.SetInt(Sign(a - b));
}

void Round(TkyCall& c) {
  double value = 0;
  // An overflowing number becomes infinity, skips the rounding and is then refused by the range
  // test.
  if (ReadNumber(c.Text(0), value) == TNumberRead::Overflow) value = std::numeric_limits<double>::infinity();
  const double rounded = std::isfinite(value) ? RoundHalfEven(value) : value;
  // The range applies to the rounded value: 2147483647.4 passes, 2147483647.5 rounds up to
  // 2147483648 and raises the error. The negated form refuses NaN as well.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
    throw TztEvaluatorError("'" + c.Text(0) + "' cannot be rounded to a 32-bit integer.");
  c.SetInt(static_cast<int64_t>(rounded));
}

void FilePath(TkyCall& c) { c.Result = ky::RemoveBackslash(ExtractFilePath(c.Text(0))); }

void FileName(TkyCall& c) { c.Result = ExtractFileName(c.Text(0)); }

// The ky:: prefix is needed, because the plain name would find this very function, which hides the
// path helper.
void NormalPath(TkyCall& c) { c.Result = ky::NormalPath(c.Text(0)); }

void RemoveBackslash(TkyCall& c) { c.Result = ky::RemoveBackslash(c.Text(0)); }

}  // namespace ky::builtins
