// Property tables of persistent XML classes.
//
// The XML form of a persistent object is the set of its published properties. There is no
// language reflection, so every persistent class declares them in a table, and the generic
// machinery of TXMLObject (object.h) works only from those tables: attributes for simple
// properties, child elements for object-typed ones, list items by element name.
//
// Declaring a class (header):
//
//   class TkyVariable : public TkyInstallationItem {
//     KY_XML_CLASS(TkyVariable, TkyInstallationItem)   // first thing in the class body
//    public:
//     std::string Name, Value;
//     TkyVarType VarType = vtNormal;      // enum: a names array is given in the table
//     TSet<TkyFlag> Flags;                // set of an enumeration (members 0 to 31)
//     std::int32_t Size = 0;  bool Main = false;  double Ratio = 0;  std::int64_t DataSize = 0;
//     std::unique_ptr<TkyVariables> Variables;  // object-typed: owned, none until read
//     std::unique_ptr<TXMLTag> CustomConfig;    // a free XML tree
//   };
//
// and its table (one .cpp, or inline in the header):
//
//   KY_XML_PROPERTIES(TkyVariable) {
//     return {
//         KY_PROP(Name),
//         KY_PROP(Value),
//         KY_PROP(Flags, kFlagNames),
//         KY_PROP(VarType, kVarTypeNames).Xml("type").Prefix("vt"),
//     };
//   }
//
// * KY_PROP(Member[, names]) declares the property "Member" bound to the data member of the
//   same name; its kind follows the member's type: std::string (string), std::int32_t
//   (32-bit integer), bool, double (float), std::int64_t (Comp: whole number written as a
//   float), an enumeration plus its names array (enumeration), TSet<E> plus the names of E
//   (set), std::unique_ptr<T> with T a TXMLObject class (object) or TXMLTag (tag).
// * Prop("Name", &Class::Member[, names]) does the same with an explicit name, and
//   Prop("Name", &Class::Getter, &Class::Setter[, names]) binds accessor methods
//   (T Getter() const; void Setter(T) or Setter(const T&)); pass nullptr as the setter for a
//   read-only property.
// * .Xml("type") writes and reads the property under another XML name; .Prefix("vt") is the
//   enumeration prefix removed when writing ("vtReg" -> "reg") and added when reading.
// * ItemElement<TItem>("var") (list classes) makes TItem the class of the item element "var":
//   ItemClass("var") gives TItem's class and ItemTagName(TItem's class) gives "var".
// * Names arrays are static arrays of the full value names in ordinal order, for example
//   inline constexpr const char* kVarTypeNames[] = {"vtNormal", "vtReg", "vtIni", "vtEnvVar"};
// * A derived class's table extends its base's (an entry with a base property's name
//   replaces it); every class with KY_XML_CLASS needs a KY_XML_PROPERTIES, even an empty one.
// * Objects are created with Class::Create(owner) (the constructors are protected), which
//   runs CreateSubLists after construction so list-typed properties exist from the start.
//   KY_XML_CLASS inherits the base's constructors; a class may declare its own:
//     protected: explicit TkyMainDatabase(TXMLObject* owner) : TXMLObject(owner) { ... }
// * Starting values other than zero/empty/false (a Boolean that starts true, say) belong in
//   an override of CreateSubLists (call the base first). Reading an element resets every
//   simple property to zero and then calls CreateSubLists, so a value set only in a member
//   initialiser or constructor would read back as zero when its attribute is absent (it is
//   left out when it equals the fresh instance's value). Virtual hooks (CanWrite,
//   XMLNameToProp, ...) are overridden as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ky {

class TXMLObject;
class TXMLTag;
class TXMLClass;

// A set of an enumeration with ordinals 0 to 31.
template <class E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E e : members) Include(e);
  }
  static constexpr TSet FromBits(std::uint32_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr std::uint32_t Bits() const { return bits_; }
  constexpr bool Has(E e) const { return Ordinal(e) < 32 && ((bits_ >> Ordinal(e)) & 1u) != 0; }
  constexpr TSet& Include(E e) {
    if (Ordinal(e) < 32) bits_ |= 1u << Ordinal(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    if (Ordinal(e) < 32) bits_ &= ~(1u << Ordinal(e));
    return *this;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }
  friend constexpr TSet operator|(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr TSet operator&(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }

private:
  static constexpr unsigned Ordinal(E e) { return static_cast<unsigned>(e); }
  std::uint32_t bits_ = 0;
};

enum class TXMLPropKind { String, Integer, Boolean, Enum, Set, Float, Comp, Object, Tag, Items };

using TXMLEnumNames = std::span<const char* const>;

namespace xmlprop {

// What a handler is bound to: a data member or an accessor method, as a pointer to a member of
// TXMLObject (converted from the declaring class's, so the handler code is per type only).
struct TDatum {
  alignas(void*) unsigned char Bytes[2 * sizeof(void*)] = {};
};

template <class M>
TDatum Store(M m) {
  static_assert(sizeof(M) <= sizeof(TDatum::Bytes) && std::is_trivially_copyable_v<M>);
  TDatum d;
  std::memcpy(d.Bytes, &m, sizeof m);
  return d;
}
template <class M>
M Load(const TDatum& d) {
  M m;
  std::memcpy(&m, d.Bytes, sizeof m);
  return m;
}

}  // namespace xmlprop

// A property accessor: a plain function and the member it is bound to. Copies without allocating;
// empty (false) when the property has no such accessor.
template <class Sig>
class TXMLHandler;
template <class R, class... A>
class TXMLHandler<R(A...)> {
public:
  using Fn = R (*)(const xmlprop::TDatum&, A...);
  TXMLHandler() = default;
  TXMLHandler(Fn fn, const xmlprop::TDatum& datum) : fn_(fn), datum_(datum) {}
  explicit operator bool() const { return fn_ != nullptr; }
  R operator()(A... args) const { return fn_(datum_, std::forward<A>(args)...); }

private:
  Fn fn_ = nullptr;
  xmlprop::TDatum datum_;
};

// One entry of a property table. Built with KY_PROP, Prop or ItemElement; the machinery reads and
// writes through the accessors that fit the kind (a missing setter makes it read-only).
struct TXMLProp {
  std::string Name;
  TXMLPropKind Kind = TXMLPropKind::String;
  std::string XmlName;                         // empty: the property name
  std::string EnumPrefix;                      // Enum and Set
  TXMLEnumNames EnumNames;                     // Enum and Set, ordinal order
  const TXMLClass& (*Class)() = nullptr;       // Object: declared class; Items: item class

  TXMLHandler<std::string(const TXMLObject&)> GetString;
  TXMLHandler<void(TXMLObject&, const std::string&)> SetString;
  TXMLHandler<std::int64_t(const TXMLObject&)> GetInt;  // Integer, Boolean, Enum, Set, Comp
  TXMLHandler<void(TXMLObject&, std::int64_t)> SetInt;
  TXMLHandler<double(const TXMLObject&)> GetFloat;
  TXMLHandler<void(TXMLObject&, double)> SetFloat;
  TXMLHandler<TXMLObject*(const TXMLObject&)> GetObject;
  TXMLHandler<void(TXMLObject&, std::unique_ptr<TXMLObject>)> SetObject;
  TXMLHandler<TXMLTag*(const TXMLObject&)> GetTag;
  TXMLHandler<void(TXMLObject&, std::unique_ptr<TXMLTag>)> SetTag;

  TXMLProp Xml(std::string xmlName) && {
    XmlName = std::move(xmlName);
    return std::move(*this);
  }
  TXMLProp Prefix(std::string prefix) && {
    EnumPrefix = std::move(prefix);
    return std::move(*this);
  }

  bool IsSimple() const { return Kind != TXMLPropKind::Object && Kind != TXMLPropKind::Tag && Kind != TXMLPropKind::Items; }
  bool IsObjectTyped() const { return Kind == TXMLPropKind::Object || Kind == TXMLPropKind::Tag; }
  // Kinds whose written text is compared with a fresh instance's (all simple kinds but strings).
  bool IsCompared() const { return IsSimple() && Kind != TXMLPropKind::String; }
};

// The run-time description of a persistent class: name, base, factory and property table.
class TXMLClass {
public:
  using Factory = TXMLObject* (*)(TXMLObject* owner);
  using Declare = std::vector<TXMLProp> (*)();

  TXMLClass(const char* name, const TXMLClass* parent, Factory factory, Declare declare);
  TXMLClass(const TXMLClass&) = delete;
  TXMLClass& operator=(const TXMLClass&) = delete;

  const std::string& Name() const { return name_; }
  const TXMLClass* Parent() const { return parent_; }
  bool InheritsFrom(const TXMLClass& other) const;  // true for the class itself too

  // A new instance with `owner`, its list-typed properties created (CreateSubLists).
  std::unique_ptr<TXMLObject> Create(TXMLObject* owner) const;

  const TXMLProp* FindProp(std::string_view name) const;  // ignoring case
  // Sorted by name, ignoring case.
  const std::vector<const TXMLProp*>& SimpleProps() const { return simple_; }
  const std::vector<const TXMLProp*>& ObjectProps() const { return objects_; }
  const std::vector<const TXMLProp*>& ItemElements() const { return items_; }

private:
  std::string name_;
  const TXMLClass* parent_;
  Factory factory_;
  std::vector<TXMLProp> own_;
  std::vector<const TXMLProp*> simple_, objects_, items_;
  std::unordered_map<std::string, const TXMLProp*> byName_;  // lower-cased names
};

namespace xmlprop {

template <class T>
struct IsUniquePtr : std::false_type {};
template <class T>
struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {
  using Element = T;
};
template <class T>
struct IsSet : std::false_type {};
template <class E>
struct IsSet<TSet<E>> : std::true_type {};

// How a simple property's value of type T travels: as a string, a 64-bit integer or a double.
template <class T>
constexpr TXMLPropKind KindOf() {
  if constexpr (std::is_same_v<T, std::string>) return TXMLPropKind::String;
  else if constexpr (std::is_same_v<T, bool>) return TXMLPropKind::Boolean;
  else if constexpr (std::is_same_v<T, std::int32_t>) return TXMLPropKind::Integer;
  else if constexpr (std::is_same_v<T, std::int64_t>) return TXMLPropKind::Comp;
  else if constexpr (std::is_same_v<T, double>) return TXMLPropKind::Float;
  else if constexpr (std::is_enum_v<T>) return TXMLPropKind::Enum;
  else if constexpr (IsSet<T>::value) return TXMLPropKind::Set;
  else static_assert(sizeof(T) == 0, "unsupported property type");
}
template <class T>
using Wire = std::conditional_t<std::is_same_v<T, std::string>, std::string,
                                std::conditional_t<std::is_same_v<T, double>, double, std::int64_t>>;
template <class T>
using WireArg = std::conditional_t<std::is_same_v<T, std::string>, const std::string&, Wire<T>>;

template <class T, class V>
Wire<T> ToWire(const V& v) {
  if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
  else if constexpr (IsSet<T>::value) return v.Bits();
  else if constexpr (std::is_enum_v<T>) return static_cast<std::int64_t>(v);
  else return v;
}
template <class T>
T FromWire(WireArg<T> v) {
  if constexpr (std::is_same_v<T, bool>) return v != 0;
  else if constexpr (IsSet<T>::value) return T::FromBits(static_cast<std::uint32_t>(v));
  else return static_cast<T>(v);
}

// The handlers, one per value type (and accessor signature).
template <class T>
Wire<T> GetField(const TDatum& d, const TXMLObject& o) {
  return ToWire<T>(o.*Load<T TXMLObject::*>(d));
}
template <class T>
void SetField(const TDatum& d, TXMLObject& o, WireArg<T> v) {
  o.*Load<T TXMLObject::*>(d) = FromWire<T>(v);
}
template <class T, class R>
Wire<T> GetCall(const TDatum& d, const TXMLObject& o) {
  return ToWire<T>((o.*Load<R (TXMLObject::*)() const>(d))());
}
template <class T, class A>
void SetCall(const TDatum& d, TXMLObject& o, WireArg<T> v) {
  (o.*Load<void (TXMLObject::*)(A)>(d))(FromWire<T>(v));
}
template <class U, class B>
B* GetOwned(const TDatum& d, const TXMLObject& o) {
  return (o.*Load<std::unique_ptr<U> TXMLObject::*>(d)).get();
}
template <class U, class V>
void SetOwned(const TDatum& d, TXMLObject& o, std::unique_ptr<V> v) {
  (o.*Load<std::unique_ptr<U> TXMLObject::*>(d)).reset(static_cast<U*>(v.release()));
}

// A simple property of type T with the given handlers (a null setter: read-only).
template <class T>
TXMLProp Simple(const char* name, Wire<T> (*get)(const TDatum&, const TXMLObject&), const TDatum& getDatum,
                void (*set)(const TDatum&, TXMLObject&, WireArg<T>), const TDatum& setDatum, TXMLEnumNames names) {
  TXMLProp p;
  p.Name = name;
  p.Kind = KindOf<T>();
  p.EnumNames = names;
  if constexpr (std::is_same_v<Wire<T>, std::string>) {
    p.GetString = {get, getDatum};
    if (set) p.SetString = {set, setDatum};
  } else if constexpr (std::is_same_v<Wire<T>, double>) {
    p.GetFloat = {get, getDatum};
    if (set) p.SetFloat = {set, setDatum};
  } else {
    p.GetInt = {get, getDatum};
    if (set) p.SetInt = {set, setDatum};
  }
  return p;
}

template <class C, class T>
TXMLProp Member(const char* name, T C::*member, TXMLEnumNames names) {
  static_assert(std::is_base_of_v<TXMLObject, C>, "properties belong to TXMLObject classes");
  const TDatum d = Store(static_cast<T TXMLObject::*>(member));
  if constexpr (IsUniquePtr<T>::value) {
    using U = typename IsUniquePtr<T>::Element;
    TXMLProp p;
    p.Name = name;
    if constexpr (std::is_same_v<U, TXMLTag>) {
      p.Kind = TXMLPropKind::Tag;
      p.GetTag = {&GetOwned<TXMLTag, TXMLTag>, d};
      p.SetTag = {&SetOwned<TXMLTag, TXMLTag>, d};
    } else {
      static_assert(std::is_base_of_v<TXMLObject, U>, "object properties hold TXMLObject classes or TXMLTag");
      p.Kind = TXMLPropKind::Object;
      p.Class = &U::StaticClass;
      p.GetObject = {&GetOwned<U, TXMLObject>, d};
      p.SetObject = {&SetOwned<U, TXMLObject>, d};
    }
    return p;
  } else {
    return Simple<T>(name, &GetField<T>, d, &SetField<T>, d, names);
  }
}

template <class T, class C, class R, class A>
TXMLProp Accessors(const char* name, R (C::*getter)() const, void (C::*setter)(A), TXMLEnumNames names) {
  static_assert(std::is_base_of_v<TXMLObject, C>, "properties belong to TXMLObject classes");
  return Simple<T>(name, &GetCall<T, R>, Store(static_cast<R (TXMLObject::*)() const>(getter)),
                   setter ? &SetCall<T, A> : nullptr,
                   Store(static_cast<void (TXMLObject::*)(A)>(setter)), names);
}

template <class T>
constexpr bool kNeedsNames = std::is_enum_v<T> || IsSet<T>::value;

}  // namespace xmlprop

// A property bound to a data member (see the header comment).
template <class C, class T>
TXMLProp Prop(const char* name, T C::*member) {
  static_assert(!xmlprop::kNeedsNames<T>, "enumeration and set properties need their names array");
  return xmlprop::Member(name, member, {});
}
template <class C, class T, std::size_t N>
TXMLProp Prop(const char* name, T C::*member, const char* const (&names)[N]) {
  static_assert(xmlprop::kNeedsNames<T>, "a names array belongs to enumeration and set properties");
  static_assert(N <= 32 || std::is_enum_v<T>, "sets hold at most 32 members");
  return xmlprop::Member(name, member, TXMLEnumNames(names, N));
}

// A property bound to accessor methods.
template <class C, class R, class A>
TXMLProp Prop(const char* name, R (C::*getter)() const, void (C::*setter)(A)) {
  using T = std::decay_t<R>;
  static_assert(std::is_same_v<T, std::decay_t<A>>, "getter and setter types differ");
  static_assert(!xmlprop::kNeedsNames<T>, "enumeration and set properties need their names array");
  return xmlprop::Accessors<T>(name, getter, setter, {});
}
template <class C, class R, class A, std::size_t N>
TXMLProp Prop(const char* name, R (C::*getter)() const, void (C::*setter)(A),
              const char* const (&names)[N]) {
  using T = std::decay_t<R>;
  static_assert(std::is_same_v<T, std::decay_t<A>>, "getter and setter types differ");
  static_assert(xmlprop::kNeedsNames<T>, "a names array belongs to enumeration and set properties");
  return xmlprop::Accessors<T>(name, getter, setter, TXMLEnumNames(names, N));
}
template <class C, class R>
TXMLProp Prop(const char* name, R (C::*getter)() const, std::nullptr_t) {
  using T = std::decay_t<R>;
  static_assert(!xmlprop::kNeedsNames<T>, "enumeration and set properties need their names array");
  return xmlprop::Accessors<T>(name, getter, static_cast<void (C::*)(T)>(nullptr), {});
}

// The item element `elementName` of a list class holds items of class TItem.
template <class TItem>
TXMLProp ItemElement(const char* elementName) {
  TXMLProp p;
  p.Name = elementName;
  p.Kind = TXMLPropKind::Items;
  p.Class = &TItem::StaticClass;
  return p;
}

}  // namespace ky

// Inside the body of a persistent class (first line): class description, Create(owner),
// protected constructors inherited from Base. Leaves the access at public.
#define KY_XML_CLASS(Cls, Base)                                                          \
 public:                                                                                 \
  using XmlSelf = Cls;                                                                   \
  using XmlBase = Base;                                                                  \
  static const ::ky::TXMLClass& StaticClass() {                                          \
    static const ::ky::TXMLClass cls(#Cls, &Base::StaticClass(), &Cls::XmlNew,            \
                                     &Cls::DeclareProperties);                           \
    return cls;                                                                          \
  }                                                                                      \
  const ::ky::TXMLClass& ClassType() const override { return StaticClass(); }            \
  static std::unique_ptr<Cls> Create(::ky::TXMLObject* owner = nullptr) {                \
    std::unique_ptr<Cls> obj(new Cls(owner));                                            \
    obj->CreateSubLists();                                                               \
    return obj;                                                                          \
  }                                                                                      \
  static std::vector<::ky::TXMLProp> DeclareProperties();                                \
                                                                                         \
 protected:                                                                              \
  using XmlBase::XmlBase;                                                                \
  static ::ky::TXMLObject* XmlNew(::ky::TXMLObject* owner) { return new Cls(owner); }    \
                                                                                         \
 public:

// Defines the property table of Cls; followed by a body that returns the entries.
#define KY_XML_PROPERTIES(Cls) std::vector<::ky::TXMLProp> Cls::DeclareProperties()

// One entry bound to the data member of the same name: KY_PROP(Name), KY_PROP(VarType, names).
#define KY_PROP(Member, ...) ::ky::Prop(#Member, &XmlSelf::Member __VA_OPT__(, ) __VA_ARGS__)
