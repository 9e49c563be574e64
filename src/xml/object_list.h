// Persistent lists: a TXMLObject that owns an ordered list of items. Items are read from
// child elements whose name ItemClass() knows (from the ItemElement<T>("name") entries of the
// table by default), appended in document order, and written in list order under
// ItemTagName(). Comments that follow item n are kept under the key "#n" and move with
// their items on Delete and Insert.
#pragma once

#include <functional>

#include "xml/object.h"

namespace ky {

class TXMLObjectList : public TXMLObject {
  KY_XML_CLASS(TXMLObjectList, TXMLObject)

  virtual int Count() const { return static_cast<int>(items_.size()); }
  virtual TXMLObject* Items(int index) const;  // raises ky::Exception when out of range
  template <class T>
  T* ItemAs(int index) const { return dynamic_cast<T*>(Items(index)); }
  const std::vector<std::unique_ptr<TXMLObject>>& ItemList() const { return items_; }

  // Defaults: exact match of the element name with an ItemElement<T>() entry; exactly T's class.
  virtual const TXMLClass* ItemClass(const std::string& elementName) const;
  virtual std::string ItemTagName(const TXMLClass& itemClass) const;
  virtual bool SameItem(const TXMLObject& item, const TXMLObject& other) const { return false; }

  virtual int Add(std::unique_ptr<TXMLObject> item);  // sets the item's Owner; the index
  virtual void Delete(int index);
  virtual void Exchange(int index1, int index2);
  virtual TXMLObject* First() const { return Items(0); }
  virtual TXMLObject* Last() const { return Items(Count() - 1); }
  virtual int IndexOf(const TXMLObject* item) const;
  virtual void Insert(int index, std::unique_ptr<TXMLObject> item);
  virtual void Move(int from, int to);
  // `compare` answers <0, 0 or >0; equal items keep their order.
  virtual void Sort(const std::function<int(const TXMLObject&, const TXMLObject&)>& compare);

  // Creates an item of class T owned by the list, appends it and returns it.
  template <class T>
  T* AddNew() {
    auto item = T::Create(this);
    T* raw = item.get();
    Add(std::move(item));
    return raw;
  }

  void Clear();
  int Remove(const TXMLObject* item);  // the index it had, or -1
  // First item whose property matches: integer properties compare numerically (a value
  // that is no 32-bit integer matches nothing), string properties exactly or ignoring case;
  // other kinds never match.
  TXMLObject* FindByProp(const std::string& propName, const std::string& value, bool caseSensitive) const;
  TXMLObject* FindByID(const std::string& id) const { return FindByProp("ID", id, false); }

  bool ReadElement(const TXMLTag& tag) override;
  void ReadComments(const TXMLTag& tag) override;
  void WriteElements(TXMLTag& tag) const override;
  void ClearProperties() override;

protected:
  std::vector<std::unique_ptr<TXMLObject>> items_;

private:
  void ShiftItemComments(int from, int delta);
  void CheckIndex(int index, int limit) const;
};

// A list of name/value items ("Name" and "Value" properties of the items).
class TXMLParamList : public TXMLObjectList {
  KY_XML_CLASS(TXMLParamList, TXMLObjectList)

  // The class of the items SetParam creates.
  virtual const TXMLClass& ParamClass() const { return TXMLObject::StaticClass(); }
  virtual TXMLObject* FindByName(const std::string& name) const { return FindByProp("Name", name, false); }
  // Sets "Value" of the first item whose "Name" equals `name` (ignoring case), creating the
  // item when there is none; "Name" takes the letter case passed. Returns the item.
  TXMLObject* SetParam(const std::string& name, const std::string& value);
  TXMLObject* SetParam(const std::string& name, std::int32_t value);
};

}  // namespace ky
