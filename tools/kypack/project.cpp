/*
 * Loads project.xml into a tag tree and derives from it the checked lists of packages and
 * components. The packages are read first, because each component's package name is looked up
 * among them. Package entries point into the tree that TProject owns, so they are valid only as
 * long as it is. The constructor throws at the first problem, so a finished project has its main
 * package in front. The free functions search and edit such trees, comparing names without regard
 * to case.
 */
#include "kypack/project.h"

#include <filesystem>
#include <set>

#include "sys/errors.h"
#include "xml/text.h"

using namespace ky::xmltext;

namespace ky::kypack {

namespace fs = std::filesystem;

const TXMLTag* FindChild(const TXMLTag& tag, const std::string& name) {
  for (const auto& c : tag.Children)
    if (c->Kind == TXMLTagKind::Element && SameText(c->Name(), name)) return c.get();
  return nullptr;
}

// The pointers still belong to the tag, so they must not outlive it or the removal of a child.
std::vector<const TXMLTag*> ChildElements(const TXMLTag& tag, const std::string& name) {
  std::vector<const TXMLTag*> out;
  for (const auto& c : tag.Children)
    if (c->Kind == TXMLTagKind::Element && SameText(c->Name(), name)) out.push_back(c.get());
  return out;
}

// Attributes are kept as "name=value" lines. The first line with this name is replaced whole, so
// it also takes on the caller's spelling of the name; without a match a new line is added.
void SetAttribute(TXMLTag& tag, const std::string& name, const std::string& value) {
  for (std::string& line : tag.Attributes)
    if (SameText(AttributeName(line), name)) {
      line = name + "=" + value;
      return;
    }
  tag.Attributes.push_back(name + "=" + value);
}

std::unique_ptr<TXMLTag> CopyTag(const TXMLTag& tag) {
  auto copy = std::make_unique<TXMLTag>();
  copy->Assign(tag);
  return copy;
}

namespace {

// Only the first character counts: "1" is true, while "true" and "yes" are not.
bool IsTrue(const std::string& v) { return !v.empty() && v[0] == '1'; }

// The TkyFlags set as written in XML: names separated by commas or spaces.
bool HasFlag(const std::string& flags, const std::string& flag) {
  // Either separator ends a name, so "a, external" splits into "a", an empty piece and "external";
  // the empty piece matches no real flag.
  size_t start = 0;
  while (start < flags.size()) {
    size_t end = flags.find_first_of(", ", start);
    if (end == std::string::npos) end = flags.size();
    if (SameText(Trim(flags.substr(start, end - start)), flag)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

TProject::TProject(const std::string& folder) : folder_(folder) {
  const std::string file = (fs::path(folder) / "project.xml").string();
  if (!fs::is_regular_file(file)) throw Exception(file + ": no such file (a project folder holds project.xml)");
  root_ = std::make_unique<TXMLTag>();
  try {
    if (!root_->LoadFromFile(file)) throw Exception(file + ": cannot read the file");
  } catch (const TXMLParserError& e) {
    throw Exception(file + ": " + e.what());
  }
  if (!SameText(root_->Name(), "kyproject"))
    throw Exception(file + ": the root element is <" + root_->Name() + ">, expected <kyproject>");

  // Packages: the one marked main="1" comes first; without one, a main package "setup".
  std::set<std::string> names;
  if (const TXMLTag* list = FindChild(*root_, "packages")) {
    for (const TXMLTag* p : ChildElements(*list, "package")) {
      TProjectPackage pkg;
      pkg.Element = p;
      pkg.Main = IsTrue(p->AttributeValue("main"));
      // Only the main package may leave out its file name; another one without it ends up empty
      // and is refused below.
      pkg.FileName = p->AttributeValue("filename", pkg.Main ? "setup" : "");
      pkg.Id = p->AttributeValue("id");
      std::string flags = p->AttributeValue("flags", "0");
      if (!TryStrToInt32(flags, pkg.Flags))
        throw Exception(file + ": package \"" + pkg.FileName + "\": flags \"" + flags + "\" is not a number");
      // Keeps only the two bits a project may set: 13 (8 + 4 + 1) becomes 4.
      pkg.Flags &= 2 | 4;
      if (pkg.FileName.empty() || pkg.FileName.find_first_of("\\/:*?\"<>|.") != std::string::npos)
        throw Exception(file + ": a package needs a plain file name without extension (got \"" + pkg.FileName + "\")");
      // Names are compared in lower case because PackageOf ignores case too; two names differing
      // only in case would make its answer depend on their order.
      if (!names.insert(LowerCase(pkg.FileName)).second)
        throw Exception(file + ": package \"" + pkg.FileName + "\" is defined twice");
      if (const TXMLTag* plugins = FindChild(*p, "plugins"))
        for (const TXMLTag* pl : ChildElements(*plugins, "plugin"))
          pkg.Plugins.push_back({pl->AttributeValue("id"), !pl->AttributeValue("debugdll").empty()});
      // A main package is put at the front as soon as it is read, so looking at the front entry is
      // enough to find an earlier one.
      if (pkg.Main && !packages_.empty() && packages_.front().Main)
        throw Exception(file + ": more than one package is marked main=\"1\"");
      if (pkg.Main)
        packages_.insert(packages_.begin(), std::move(pkg));
      else
        packages_.push_back(std::move(pkg));
    }
  }
  if (packages_.empty() || !packages_.front().Main) {
    // The implied main package takes the name "setup", so a further package that already has it
    // would clash.
    if (names.count("setup")) throw Exception(file + ": package \"setup\" must be marked main=\"1\"");
    TProjectPackage pkg;
    pkg.FileName = "setup";
    pkg.Main = true;
    packages_.insert(packages_.begin(), std::move(pkg));
  }

  std::set<std::string> ids;
  if (const TXMLTag* list = FindChild(*root_, "components")) {
    for (const TXMLTag* c : ChildElements(*list, "component")) {
      TProjectComponent comp;
      comp.Id = c->AttributeValue("id");
      comp.Package = c->AttributeValue("package");
      if (comp.Id.empty() || comp.Id.find_first_of("\\/:*?\"<>|") != std::string::npos)
        throw Exception(file + ": a component needs an id usable as a folder name (got \"" + comp.Id + "\")");
      if (!ids.insert(LowerCase(comp.Id)).second)
        throw Exception(file + ": component \"" + comp.Id + "\" is defined twice");
      PackageOf(comp);  // checks the name
      if (const TXMLTag* files = FindChild(*c, "files"))
        for (const TXMLTag* f : ChildElements(*files, "file")) {
          // These items put no data into the package. They are passed over before src is looked
          // at, so they may lack one.
          if (SameText(f->AttributeValue("action"), "remove") || HasFlag(f->AttributeValue("flags"), "external"))
            continue;
          std::string src = f->AttributeValue("src");
          if (src.empty()) throw Exception(file + ": component \"" + comp.Id + "\": a file item without src");
          // back() needs a non-empty string, which the check before it ensures.
          if (src.back() == '\\' || src.back() == '/') continue;  // a folder item: nothing to store
          comp.Files.push_back({src});
        }
      components_.push_back(std::move(comp));
    }
  }
}

// An empty package name means the main package. The result refers to an entry of packages_, so it
// lasts as long as the project does.
const TProjectPackage& TProject::PackageOf(const TProjectComponent& c) const {
  if (c.Package.empty()) return packages_.front();
  for (const auto& p : packages_)
    if (SameText(p.FileName, c.Package)) return p;
  throw Exception((fs::path(folder_) / "project.xml").string() + ": component \"" + c.Id +
                  "\" names package \"" + c.Package + "\", which <packages> does not define");
}

}  // namespace ky::kypack
