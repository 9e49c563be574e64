// Throughput of the XML layer on a generated main database (about 20 MB, 200,000 elements):
// parsing into a tag tree, writing the tree, reading it into persistent objects and writing
// those back. libxml2 parsing and serialising the same text, and xmllint --stream reading it,
// are measured in the same run as the floor. Usage: xml_bench [megabytes] [repetitions]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "xml/object_list.h"
#include "xml/tag.h"

#ifdef KY_BENCH_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

namespace ky::bench {

// ---- a model shaped like the main database (variables, components with files and registry)

inline constexpr const char* kFlagNames[] = {"dont_log", "no_version", "reg_server", "reg_font", "dont_ask",
                                             "dont_overwrite", "external", "shared", "dont_wait",
                                             "check_exitcode", "encrypt", "add_path", "sys_envvar",
                                             "dont_parse", "dont_parse_identifiers", "calc_expression"};
// No code here names a flag, so one enumerator is enough; the texts used in the XML come from
// kFlagNames, passed along with the property.
enum TFlag { fDontLog };
inline constexpr const char* kActionNames[] = {"add", "remove"};
// Must stay in the order of kActionNames: the array holds only texts, so the position is what
// links acAdd to "add".
enum TAction { acAdd, acRemove };
inline constexpr const char* kVarTypeNames[] = {"vtNormal", "vtReg", "vtIni", "vtEnvVar"};
// The same order as kVarTypeNames, for the same reason.
enum TVarType { vtNormal, vtReg, vtIni, vtEnvVar };

// The defaults below matter for reading: the generated variables carry no action, and four in five
// carry no type.
class TVar : public TXMLObject {
  KY_XML_CLASS(TVar, TXMLObject)
  std::string Condition, ID, Name, Value, DefValue, RegKey, RegParam, IniFile, IniSection, IniParam;
  TSet<TFlag> Flags;
  TAction Action = acAdd;
  TVarType VarType = vtNormal;
};
// Unlike the other lists this one is a parameter list, which asks ParamClass for the class of its
// items.
class TVars : public TXMLParamList {
  KY_XML_CLASS(TVars, TXMLParamList)
  const TXMLClass& ParamClass() const override { return TVar::StaticClass(); }
};
class TFile : public TXMLObject {
  KY_XML_CLASS(TFile, TXMLObject)
  std::string Condition, ID, Src, Dst;
  TSet<TFlag> Flags;
  TAction Action = acAdd;
};
class TFiles : public TXMLObjectList {
  KY_XML_CLASS(TFiles, TXMLObjectList)
};
class TReg : public TXMLObject {
  KY_XML_CLASS(TReg, TXMLObject)
  std::string Condition, ID, Key, Param, Type, Value;
  TSet<TFlag> Flags;
  TAction Action = acAdd;
};
class TRegistry : public TXMLObjectList {
  KY_XML_CLASS(TRegistry, TXMLObjectList)
};
// The two child lists are owned through unique_ptr, so they are destroyed with their component.
class TComponent : public TXMLObject {
  KY_XML_CLASS(TComponent, TXMLObject)
  std::string Condition, Dst, ID, KeyItemID, Name, Package;
  std::int64_t Size = 0;
  std::unique_ptr<TFiles> Files;
  std::unique_ptr<TRegistry> Registry;
};
class TComponents : public TXMLObjectList {
  KY_XML_CLASS(TComponents, TXMLObjectList)
};
// The root of the object tree: it owns the variables and the components, and through them
// everything below.
class TProject : public TXMLObject {
  KY_XML_CLASS(TProject, TXMLObject)
  std::string Version, Password, ActiveInstallType;
  bool RebootOnFinish = false;
  std::unique_ptr<TVars> Variables;
  std::unique_ptr<TComponents> Components;
};

// VarType goes by the attribute name type instead of its own, and the prefix vt is left out of its
// values, so type="reg" in the document stands for vtReg.
KY_XML_PROPERTIES(TVar) {
  return {KY_PROP(Action, kActionNames), KY_PROP(Condition), KY_PROP(DefValue), KY_PROP(Flags, kFlagNames),
          KY_PROP(ID),       KY_PROP(IniFile),   KY_PROP(IniParam), KY_PROP(IniSection),
          KY_PROP(Name),     KY_PROP(RegKey),    KY_PROP(RegParam), KY_PROP(Value),
          KY_PROP(VarType, kVarTypeNames).Xml("type").Prefix("vt")};
}
// Ties the element name var to the class TVar. The other lists do the same for file, reg and
// component, and these names must match the ones Generate writes.
KY_XML_PROPERTIES(TVars) { return {ItemElement<TVar>("var")}; }
KY_XML_PROPERTIES(TFile) {
  return {KY_PROP(Action, kActionNames), KY_PROP(Condition), KY_PROP(Dst), KY_PROP(Flags, kFlagNames),
          KY_PROP(ID), KY_PROP(Src)};
}
KY_XML_PROPERTIES(TFiles) { return {ItemElement<TFile>("file")}; }
KY_XML_PROPERTIES(TReg) {
  return {KY_PROP(Action, kActionNames), KY_PROP(Condition), KY_PROP(Flags, kFlagNames), KY_PROP(ID),
          KY_PROP(Key), KY_PROP(Param), KY_PROP(Type), KY_PROP(Value)};
}
KY_XML_PROPERTIES(TRegistry) { return {ItemElement<TReg>("reg")}; }
KY_XML_PROPERTIES(TComponent) {
  return {KY_PROP(Condition), KY_PROP(Dst),  KY_PROP(ID),    KY_PROP(KeyItemID), KY_PROP(Name),
          KY_PROP(Package),   KY_PROP(Size), KY_PROP(Files), KY_PROP(Registry)};
}
KY_XML_PROPERTIES(TComponents) { return {ItemElement<TComponent>("component")}; }
// Variables and Components are objects themselves, so they appear as nested elements, while the
// plain values are attributes of the root.
KY_XML_PROPERTIES(TProject) {
  return {KY_PROP(ActiveInstallType), KY_PROP(Password), KY_PROP(RebootOnFinish), KY_PROP(Version),
          KY_PROP(Variables), KY_PROP(Components)};
}

// ---- the document

struct Document {
  std::string text;
  // Counted by hand while the text is written, so an element added to Generate needs its own
  // increment.
  long elements = 0;
};

// Writes 20,000 variables and then whole components until the target size is reached. The size is
// checked only between components, so the text ends somewhat above the target, and a target
// smaller than the variables gives no components at all.
Document Generate(double megabytes) {
  Document d;
  std::string& t = d.text;
  const size_t target = static_cast<size_t>(megabytes * 1024 * 1024);
  t.reserve(target + 4096);
  t += "<kyproject version=\"2.1.0\" activeinstalltype=\"typical\" rebootonfinish=\"1\">\r\n";
  t += "\t<variables>\r\n";
  d.elements += 2;
  // Each formatted piece must fit in 512 bytes with its terminator; snprintf would cut a longer
  // one and leave broken XML.
  char buf[512];
  for (int i = 0; i < 20000; ++i) {
    // The character reference in the value gives the parsers something to decode. Every fifth
    // variable, 4000 in all, also gets the registry attributes and flags.
    std::snprintf(buf, sizeof buf,
                  "\t\t<var id=\"v%d\" name=\"Variable%d\" value=\"C:\\Program Files\\Product\\Sub%d &#x26; more\"%s/>\r\n", i,
                  i, i % 97,
                  i % 5 == 0 ? " type=\"reg\" regkey=\"HKLM\\Software\\Vendor\\Product\" regparam=\"Path\" flags=\"dont_parse,shared\"" : "");
    t += buf;
    ++d.elements;
  }
  t += "\t</variables>\r\n\t<components>\r\n";
  d.elements += 1;
  // A component adds 51 elements: itself, the files list with 40 files, and the registry list with
  // 8 entries.
  for (int c = 0; t.size() < target; ++c) {
    // Percent signs are doubled because this is a format string, so the text reads %InstallPath%.
    // The size grows with the index: component 10 gets 100,170.
    std::snprintf(buf, sizeof buf,
                  "\t\t<component id=\"c%d\" name=\"Component %d\" dst=\"%%InstallPath%%\\bin%d\" package=\"main.kyp\" size=\"%d\">\r\n"
                  "\t\t\t<files>\r\n",
                  c, c, c % 13, 100000 + c * 17);
    t += buf;
    d.elements += 2;
    for (int f = 0; f < 40; ++f) {
      // The even files, 20 of 40, get flags and a condition. That part is an argument and not the
      // format, so its percent signs stand single.
      std::snprintf(buf, sizeof buf,
                    "\t\t\t\t<file id=\"f%d_%d\" src=\"data\\c%d\\file%d.dll\" dst=\"%%InstallPath%%\\bin\"%s/>\r\n",
                    c, f, c, f, f % 2 == 0 ? " flags=\"reg_server,shared\" condition=\"%Version% &gt; 5\"" : "");
      t += buf;
      ++d.elements;
    }
    t += "\t\t\t</files>\r\n\t\t\t<registry>\r\n";
    ++d.elements;
    for (int r = 0; r < 8; ++r) {
      std::snprintf(buf, sizeof buf,
                    "\t\t\t\t<reg id=\"r%d_%d\" key=\"HKLM\\Software\\Vendor\\%d\" param=\"V%d\" value=\"%d\"/>\r\n",
                    c, r, c, r, r * c);
      t += buf;
      ++d.elements;
    }
    t += "\t\t\t</registry>\r\n\t\t</component>\r\n";
  }
  t += "\t</components>\r\n</kyproject>\r\n";
  return d;
}

// Best wall time of `reps` runs, in seconds.
double Time(int reps, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (s < best) best = s;
  }
  return best;
}

// The rate is based on the size of the source document for each step, the writing ones included,
// so the rows compare directly.
void Report(const char* what, double seconds, double megabytes) {
  std::printf("  %-38s %8.3f s %9.1f MB/s\n", what, seconds, megabytes / seconds);
}

// The steps build on each other: the text is parsed into a tag, the tag is written and assigned to
// the project, and the project is saved.
int Run(double megabytes, int reps) {
  Document doc = Generate(megabytes);
  // The real size of the text is used for the rates, not the requested one, as the generator goes
  // past its target.
  const double mb = static_cast<double>(doc.text.size()) / (1024.0 * 1024.0);
  std::printf("document: %.1f MB, %ld elements, best of %d runs\n", mb, doc.elements, reps);

  std::printf("ky (this library):\n");
  // A new tag in each run means that freeing the tree is timed as well, just as the libxml2 run
  // below includes xmlFreeDoc.
  double kyParse = Time(reps, [&] {
    TXMLTag tag;
    tag.Parse(doc.text);
  });
  Report("TXMLTag::Parse", kyParse, mb);
  // This untimed parse provides the tree that the next steps work on, since the timed ones are
  // gone with their runs.
  TXMLTag tag;
  tag.Parse(doc.text);
  std::string written;
  double kyWrite = Time(reps, [&] { written = tag.AsString(); });
  Report("TXMLTag::AsString", kyWrite, mb);
  auto project = TProject::Create();
  // The runs assign to the same project, so from the second one on it already holds objects.
  double kyRead = Time(reps, [&] { project->Assign(tag); });
  Report("TXMLObject::Assign (tree to objects)", kyRead, mb);
  std::string saved;
  double kySave = Time(reps, [&] { saved = project->SaveToString("kyproject"); });
  Report("TXMLObject::SaveToString", kySave, mb);
  std::printf("  objects: %d variables, %d components; saved text %.1f MB\n", project->Variables->Count(),
              project->Components->Count(), static_cast<double>(saved.size()) / (1024.0 * 1024.0));

  // Zero stands for not measured; the ratio against libxml2 is printed only when the value is
  // above zero.
  double floorParse = 0;
  std::printf("floor:\n");
#ifdef KY_BENCH_LIBXML2
  floorParse = Time(reps, [&] {
    // The length parameter is an int, hence the cast. XML_PARSE_NONET forbids network access, and
    // the file name only labels the document, which is read from memory.
    xmlDocPtr d = xmlReadMemory(doc.text.data(), static_cast<int>(doc.text.size()), "maindb.xml", nullptr, XML_PARSE_NONET);
    if (!d) std::abort();
    xmlFreeDoc(d);
  });
  Report("libxml2 xmlReadMemory (DOM)", floorParse, mb);
  // Parsed once outside the clock, so that the next measurement covers writing alone; freed after
  // the last run.
  xmlDocPtr d = xmlReadMemory(doc.text.data(), static_cast<int>(doc.text.size()), "maindb.xml", nullptr, XML_PARSE_NONET);
  double floorWrite = Time(reps, [&] {
    xmlChar* out = nullptr;
    int size = 0;
    // The buffer is allocated by libxml2 and belongs to the caller, so it has to be released with
    // xmlFree in each run.
    xmlDocDumpMemory(d, &out, &size);
    xmlFree(out);
  });
  xmlFreeDoc(d);
  Report("libxml2 xmlDocDumpMemory", floorWrite, mb);
#else
  // Declared in this branch too, because the ratios after the #endif read it in both builds.
  double floorWrite = 0;
  std::printf("  libxml2 not found at build time\n");
#endif
  const std::string file = "/tmp/ky_xml_bench_maindb.xml";
  {
    // The inner block closes the stream, so the whole text is in the file before xmllint, a
    // separate process, opens it.
    std::ofstream f(file, std::ios::binary);
    f << doc.text;
  }
  // Includes starting the shell and the process and reading the file, which the in-memory
  // measurements do not have.
  double lint = Time(reps, [&] {
    if (std::system(("xmllint --stream --noout " + file).c_str()) != 0) std::printf("  (xmllint failed)\n");
  });
  std::remove(file.c_str());
  Report("xmllint --stream --noout (process)", lint, mb);

  std::printf("ratios (time ky / time floor, lower is better):\n");
  if (floorParse > 0) std::printf("  parse  vs libxml2 DOM:    %.2f\n", kyParse / floorParse);
  if (floorWrite > 0) std::printf("  write  vs libxml2 dump:   %.2f\n", kyWrite / floorWrite);
  std::printf("  parse  vs xmllint stream: %.2f\n", kyParse / lint);
  // Adds up the path from text to objects and back to text. The time of AsString is left out, as
  // the objects are saved by SaveToString.
  std::printf("  parse+objects+save vs xmllint stream: %.2f\n", (kyParse + kyRead + kySave) / lint);
  return 0;
}

}  // namespace ky::bench

int main(int argc, char** argv) {
  double megabytes = argc > 1 ? std::atof(argv[1]) : 20.0;
  int reps = argc > 2 ? std::atoi(argv[2]) : 3;
  // Text that is not a number is read as 0, so it ends here with the usage line and exit code 2.
  if (megabytes <= 0 || reps <= 0) {
    std::fprintf(stderr, "usage: xml_bench [megabytes] [repetitions]\n");
    return 2;
  }
  return ky::bench::Run(megabytes, reps);
}
