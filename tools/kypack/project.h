// A kypack project folder: project.xml (the main database as authored, root "kyproject"),
// languages.xml, the files of every component, the plug-ins and the window art of every
// package. See docs/packaging.md.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xml/tag.h"

namespace ky::kypack {

struct TProjectFileItem {
  std::string Src;  // relative to files/<component id>/, backslash-separated; may hold * and ?
};

struct TProjectComponent {
  std::string Id;
  std::string Package;  // file name of the package carrying its data (empty: main package)
  std::vector<TProjectFileItem> Files;  // the items stored in the package, in item order
};

struct TProjectPlugin {
  std::string Id;
  bool HasDebugDll = false;
};

struct TProjectPackage {
  std::string FileName;  // without extension
  std::string Id;
  bool Main = false;
  int32_t Flags = 0;     // bits 2 and 4 (no pre-setup window, quiet)
  const TXMLTag* Element = nullptr;  // its element in project.xml (none for an implied main)
  std::vector<TProjectPlugin> Plugins;
};

class TProject {
public:
  // Reads PROJECT_DIR/project.xml; raises ky::Exception naming the file and the problem.
  explicit TProject(const std::string& folder);

  const std::string& Folder() const { return folder_; }
  const TXMLTag& Root() const { return *root_; }
  const std::vector<TProjectPackage>& Packages() const { return packages_; }  // main first
  const std::vector<TProjectComponent>& Components() const { return components_; }
  const TProjectPackage& Main() const { return packages_.front(); }
  // The package a component's data travel in.
  const TProjectPackage& PackageOf(const TProjectComponent& c) const;

private:
  std::string folder_;
  std::unique_ptr<TXMLTag> root_;
  std::vector<TProjectPackage> packages_;
  std::vector<TProjectComponent> components_;
};

// XML helpers over the tag tree.
const TXMLTag* FindChild(const TXMLTag& tag, const std::string& name);
std::vector<const TXMLTag*> ChildElements(const TXMLTag& tag, const std::string& name);
void SetAttribute(TXMLTag& tag, const std::string& name, const std::string& value);
std::unique_ptr<TXMLTag> CopyTag(const TXMLTag& tag);

}  // namespace ky::kypack
