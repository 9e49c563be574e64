// Persistent classes used by the XML object tests: a plain object with every property
// kind, a list of them, a parameter list and a box that holds them.
#pragma once

#include "xml/object_list.h"

namespace ky::test {

enum TColor { clRed, clGreen, clBlue };
inline constexpr const char* kColorNames[] = {"clRed", "clGreen", "clBlue"};
enum TOption { opFirst, opSecond, opThird };
inline constexpr const char* kOptionNames[] = {"opFirst", "opSecond", "opThird"};
enum TMode { modeNone, modeFast, modeSafe };
inline constexpr const char* kModeNames[] = {"modeNone", "modeFast", "modeSafe"};

class TParam : public TXMLObject {
  KY_XML_CLASS(TParam, TXMLObject)
  std::string Name, Value;
};

class TParams : public TXMLParamList {
  KY_XML_CLASS(TParams, TXMLParamList)
  const TXMLClass& ParamClass() const override { return TParam::StaticClass(); }
};

class TEntry : public TXMLObject {
  KY_XML_CLASS(TEntry, TXMLObject)
  std::string ID, Name, Condition;
  std::int32_t Size = 0;
  bool Enabled = false;
  bool Log = true;  // starts true (also after every reset): written only when false
  TColor Color = clRed;
  TSet<TOption> Options;
  double Ratio = 0;
  std::int64_t Total = 0;
  TMode Mode = modeNone;  // written as "kind", prefix "mode"
  bool Transient = false;  // not published: transient entries are not written

  std::string GetLabel() const { return label_; }
  void SetLabel(const std::string& v) { label_ = v.empty() ? v : "[" + v + "]"; }

  void CreateSubLists() override {
    TXMLObject::CreateSubLists();
    Log = true;
  }
  bool CanWrite(const TXMLTag&) const override { return !Transient; }
  // Elements marked skip="1" are refused.
  bool CanRead(const TXMLTag& tag) const override { return tag.AttributeValue("skip") != "1"; }

private:
  std::string label_;
};

class TEntries : public TXMLObjectList {
  KY_XML_CLASS(TEntries, TXMLObjectList)
  TEntry* Entry(int i) const { return ItemAs<TEntry>(i); }
};

class TBox : public TXMLObject {
  KY_XML_CLASS(TBox, TXMLObject)
  std::string Title;
  std::unique_ptr<TEntries> Entries;
  std::unique_ptr<TParams> Params;
  std::unique_ptr<TEntry> Inner;
  std::unique_ptr<TXMLTag> Custom;
};

}  // namespace ky::test
