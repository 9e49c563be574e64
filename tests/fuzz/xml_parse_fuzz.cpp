// Parser fuzz target: any text either parses or raises TXMLParserError. A parsed tree is
// written back and the written text must reach a fixed point, and the tree is read into a
// small persistent object so the property machinery sees arbitrary attributes and elements;
// saving, reading and saving that object again must give the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "xml/object_list.h"
#include "xml/tag.h"

namespace {

enum TFuzzKind { fkNone, fkOne, fkTwo };
constexpr const char* kFuzzKindNames[] = {"fkNone", "fkOne", "fkTwo"};

class TFuzzItem : public ky::TXMLObject {
  KY_XML_CLASS(TFuzzItem, ky::TXMLObject)
  std::string Name;
  std::int32_t Size = 0;
  bool Flag = false;
  TFuzzKind Kind = fkNone;
  ky::TSet<TFuzzKind> Kinds;
  double Ratio = 0;
  std::int64_t Total = 0;
  std::unique_ptr<ky::TXMLTag> Extra;
};

class TFuzzList : public ky::TXMLObjectList {
  KY_XML_CLASS(TFuzzList, ky::TXMLObjectList)
  std::unique_ptr<TFuzzItem> Head;
};

KY_XML_PROPERTIES(TFuzzItem) {
  return {KY_PROP(Name), KY_PROP(Size), KY_PROP(Flag), KY_PROP(Kind, kFuzzKindNames).Prefix("fk"),
          KY_PROP(Kinds, kFuzzKindNames).Prefix("fk"), KY_PROP(Ratio), KY_PROP(Total), KY_PROP(Extra)};
}
KY_XML_PROPERTIES(TFuzzList) { return {KY_PROP(Head), ky::ItemElement<TFuzzItem>("item")}; }

// Nesting depth of the tree. Written text grows with the square of the depth (one TAB per
// level on every line), so very deep trees are only parsed, not written.
int Depth(const ky::TXMLTag& root) {
  int deepest = 0;
  std::vector<std::pair<const ky::TXMLTag*, int>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [tag, depth] = pending.back();
    pending.pop_back();
    if (depth > deepest) deepest = depth;
    for (const auto& child : tag->Children) pending.push_back({child.get(), depth + 1});
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ky::TXMLTag tag;
  try {
    tag.Parse(text);
  } catch (const ky::TXMLParserError&) {
    return 0;  // the partial tree stays in `tag` and is freed with it
  }
  if (Depth(tag) > 256) return 0;
  // The writer's output is always well formed (no exception expected). The first write may
  // still normalise (text runs that a skipped instruction or a blank comment separated are
  // joined when read back); its output must then parse and write to the same text.
  ky::TXMLTag again, third;
  again.Parse(tag.AsString());
  const std::string written = again.AsString();
  third.Parse(written);
  if (third.AsString() != written) std::abort();

  // The first save may still normalise (a blank comment leaves an empty element pair); from
  // then on reading and writing an object must reproduce the same text.
  auto list = TFuzzList::Create();
  list->Assign(tag);
  auto copy = TFuzzList::Create();
  copy->LoadFromString(list->SaveToString("list"), "list");
  const std::string saved = copy->SaveToString("list");
  auto again_list = TFuzzList::Create();
  again_list->LoadFromString(saved, "list");
  if (again_list->SaveToString("list") != saved) std::abort();
  return 0;
}
