// Variables, comma lists of a variable and line lists.
//
// A line list is a text of lines, each ended by CR LF. Reading it, a LF is ignored wherever
// it stands, a CR ends the current line (an empty one too) and a last line without CR counts
// as well. The reading functions take the list itself; the changing ones take the name of
// the variable that holds it, rebuild the whole text (every line followed by CR LF) and store
// it there.
#include "functions/families.h"
#include "expr/substitute.h"
#include "sys/textcase.h"
#include "xml/text.h"

namespace ky::builtins {

namespace {

std::vector<std::string> Lines(const std::string& list) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // characters since the last CR
  for (char ch : list) {
    if (ch == '\n') continue;
    if (ch == '\r') {
      lines.push_back(std::move(line));
      line.clear();
      open = false;
    } else {
      line += ch;
      open = true;
    }
  }
  if (open) lines.push_back(std::move(line));
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

bool ValidIndex(int32_t index, const std::vector<std::string>& lines) {
  return index >= 0 && static_cast<size_t>(index) < lines.size();
}

// The pieces of a comma list; an empty text has none.
std::vector<std::string> Items(const std::string& list) {
  std::vector<std::string> items;
  if (list.empty()) return items;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// Rebuilds the line list held by the variable named by the first argument after `change`.
template <class Change>
void ChangeList(TkyCall& c, const Change& change) {
  const std::string& name = c.Text(0);
  std::vector<std::string> lines = Lines(c.Variable(name));
  change(lines);
  c.SetVariable(name, JoinLines(lines));
}

}  // namespace

void GetVar(TkyCall& c) { c.Result = c.Variable(c.Text(0)); }

void SetVar(TkyCall& c) {
  c.SetVariable(c.Text(0), c.Text(1));
  c.Result = c.Text(1);
}

void ParseText(TkyCall& c) {
  c.Result = ky::ParseText(c.Context.Database, c.Context.PluginContext, c.Text(0), false, true, c.Bool(1));
}

void Iif(TkyCall& c) { c.Result = c.Bool(0) ? c.Text(1) : c.Text(2); }

void Include(TkyCall& c) {
  const std::string& name = c.Text(0);
  const std::string& item = c.Text(1);
  const std::string list = xmltext::Trim(c.Variable(name));
  for (const std::string& present : Items(list))
    if (SystemSameText(present, item)) return;
  c.SetVariable(name, list.empty() ? item : list + "," + item);
}

void Exclude(TkyCall& c) {
  const std::string& name = c.Text(0);
  const std::string& item = c.Text(1);
  std::string rest;
  bool first = true;
  for (const std::string& present : Items(xmltext::Trim(c.Variable(name)))) {
    if (SystemSameText(present, item)) continue;
    if (!first) rest += ',';
    rest += present;
    first = false;
  }
  c.SetVariable(name, rest);
}

void GetListCount(TkyCall& c) { c.SetInt(static_cast<int64_t>(Lines(c.Text(0)).size())); }

void GetListStr(TkyCall& c) {
  std::vector<std::string> lines = Lines(c.Text(0));
  const int32_t index = c.Int(1);
  if (ValidIndex(index, lines)) c.Result = std::move(lines[static_cast<size_t>(index)]);
}

void FindListStr(TkyCall& c) {
  const std::vector<std::string> lines = Lines(c.Text(0));
  const std::string& text = c.Text(1);
  const bool ignoreCase = c.Bool(2);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (ignoreCase ? SystemSameText(lines[i], text) : lines[i] == text) {
      c.SetInt(static_cast<int64_t>(i));
      return;
    }
  }
  c.SetInt(-1);
}

void AddListStr(TkyCall& c) {
  const std::string& name = c.Text(0);
  c.SetVariable(name, c.Variable(name) + c.Text(1) + "\r\n");
}

void SetListStr(TkyCall& c) {
  const int32_t index = c.Int(1);
  ChangeList(c, [&](std::vector<std::string>& lines) {
    if (ValidIndex(index, lines)) lines[static_cast<size_t>(index)] = c.Text(2);
  });
}

void InsertListStr(TkyCall& c) {
  const int32_t index = c.Int(1);
  ChangeList(c, [&](std::vector<std::string>& lines) {
    if (ValidIndex(index, lines)) lines.insert(lines.begin() + index, c.Text(2));
  });
}

void DeleteListStr(TkyCall& c) {
  const int32_t index = c.Int(1);
  ChangeList(c, [&](std::vector<std::string>& lines) {
    if (ValidIndex(index, lines)) lines.erase(lines.begin() + index);
  });
}

}  // namespace ky::builtins
