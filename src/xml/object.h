// Persistent XML objects: the published properties of a class (its property table, see
// property.h) are its XML form. Simple properties are attributes, object-typed properties
// child elements; values equal to a fresh instance's are left out; attributes and elements
// are written in alphabetical order of property names; comments read from a file are kept
// under the name of the element they follow and written back there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xml/persistent.h"
#include "xml/property.h"
#include "xml/tag.h"

namespace ky {

class TXMLObject : public TPersistent {
public:
  static const TXMLClass& StaticClass();
  virtual const TXMLClass& ClassType() const { return StaticClass(); }
  static std::unique_ptr<TXMLObject> Create(TXMLObject* owner = nullptr);
  static std::vector<TXMLProp> DeclareProperties() { return {}; }

  ~TXMLObject() override = default;
  TXMLObject(const TXMLObject&) = delete;
  TXMLObject& operator=(const TXMLObject&) = delete;

  bool Merging = false;               // true only while MergeFrom runs
  std::vector<std::string> Comments;  // "key=text" lines recorded while reading
  TXMLObject* Owner = nullptr;        // not owned; none for a top-level object
  std::int32_t Column = 0;            // position of the element last read from
  std::int32_t Line = 0;

  std::string ClassName() const override { return ClassType().Name(); }
  bool InheritsFrom(const TXMLClass& cls) const { return ClassType().InheritsFrom(cls); }

  // From a TXMLTag: reads the element (after resetting the object, unless merging). From
  // another TXMLObject: through its XML form. Anything else: EConvertError.
  void Assign(const TPersistent& source) override;
  // Into a TXMLTag (named by the caller): attributes, leading comments, child elements.
  void AssignTo(TPersistent& dest) const override;

  virtual void ReadAttribute(const std::string& line);
  virtual bool ReadElement(const TXMLTag& tag);
  virtual void ReadComments(const TXMLTag& tag);
  virtual void WriteAttributes(TXMLTag& tag) const;
  virtual void WriteAttribute(const std::string& propName, TXMLTag& tag, const TXMLObject* defaults) const;
  virtual void WriteElements(TXMLTag& tag) const;
  virtual void WriteComments(TXMLTag& tag, const std::string& key) const;
  virtual void BeforeRead(const TXMLTag& tag) {}
  virtual void BeforeWrite(TXMLTag& tag) const {}
  // Defaults: the table's .Xml() names, otherwise the names unchanged.
  virtual std::string XMLNameToProp(const std::string& name, bool isElement) const;
  virtual std::string PropToXMLName(const std::string& propName, bool isElement) const;
  // Default: the table's .Prefix() of the property.
  virtual std::string EnumPrefix(const std::string& propName) const;
  virtual bool CanRead(const TXMLTag& tag) const { return true; }
  virtual bool CanWrite(const TXMLTag& tag) const { return true; }
  // Simple properties from the empty string; owned values destroyed (Comments kept).
  virtual void ClearProperties();
  // Creates every missing list-typed property value.
  virtual void CreateSubLists();
  // Reads `tag` into the object without resetting it; lists append.
  virtual void MergeFrom(const TXMLTag& tag);

  // False when the file cannot be read, its root element is missing or is not called
  // `rootName` (ignoring case; an empty rootName accepts any). Parse errors propagate.
  bool LoadFromFile(const std::string& fileName, const std::string& rootName);
  // False for an empty rootName or when the file cannot be written.
  bool SaveToFile(const std::string& fileName, const std::string& rootName) const;
  // Reads `text` when its root element fits `rootName` as for LoadFromFile.
  void LoadFromString(const std::string& text, const std::string& rootName);
  // The XML text of the object under the root element `rootName`.
  std::string SaveToString(const std::string& rootName) const;
  void Reset();  // ClearProperties, then CreateSubLists

  // By property name (ignoring case); unknown properties and missing accessors are ignored
  // (or give the empty string).
  void SetPropAsString(const std::string& propName, const std::string& value, const std::string& prefix = "");
  std::string GetPropAsString(const std::string& propName, const std::string& prefix = "") const;
  const TXMLProp* FindProp(const std::string& propName) const { return ClassType().FindProp(propName); }

protected:
  explicit TXMLObject(TXMLObject* owner) : Owner(owner) {}
  static TXMLObject* XmlNew(TXMLObject* owner) { return new TXMLObject(owner); }

private:
  void ReadFromTag(const TXMLTag& tag);
};

}  // namespace ky
