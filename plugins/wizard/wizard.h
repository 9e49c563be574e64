// The wizard: which pages a run shows, in which order, and what the engine's events do to
// them. The pages themselves are built in pages.cpp and feature_page.cpp, the questions asked
// during the installation in asks.cpp.
#pragma once
#include <string>
#include <vector>

#include "engine.h"

#include <commctrl.h>
#include "frame.h"
#include "texts.h"

namespace wizard {

enum class TPage { None, Language, Maintenance, Welcome, License, Password, Folder, Type, Features, Ready, Progress, Finish };

// What the run does, from the variables InstallMode and MaintenanceMode.
enum class TMode { Install, Modify, Repair, Remove };

// Control identifiers of the pages (docs/wizard.md).
enum : int {
  ID_LANGUAGE = 3001,
  ID_MAINT_MODIFY = 3011, ID_MAINT_REPAIR = 3012, ID_MAINT_REMOVE = 3013,
  ID_WELCOME_TEXT = 3020,
  ID_LICENSE_TEXT = 3030, ID_LICENSE_ACCEPT = 3031, ID_LICENSE_DECLINE = 3032,
  ID_PASSWORD = 3040,
  ID_FOLDER = 3050, ID_FOLDER_BROWSE = 3051, ID_SPACE_REQUIRED = 3052, ID_SPACE_FREE = 3053,
  ID_TYPE_FIRST = 3060,  // one radio button per install type
  ID_FEATURES = 3070, ID_FEATURE_TEXT = 3071, ID_FEATURE_SIZE = 3072, ID_SPACE_TOTAL = 3073,
  ID_SUMMARY = 3080, ID_READY_TEXT = 3081,
  ID_PROGRESS_ACTION = 3090, ID_PROGRESS_ITEM = 3091, ID_PROGRESS_BAR = 3092,
  ID_FINISH_TEXT = 3100,
  ID_TYPE_TEXT_FIRST = 3200,  // the description below each install type
};

class TWizard final : public IFrameHandler {
public:
  TWizard() : texts_(engine_), frame_(*this) {}
  TEngine& Engine() { return engine_; }
  void SetModule(HINSTANCE module) { module_ = module; }
  int OnMessage(int message, const char* name, int params, int result);

  // IFrameHandler
  void OnCommand(int id, int code, HWND control) override;
  LRESULT OnNotify(NMHDR* header) override;
  void OnCancelRequest() override;

private:
  enum { kNext = 1, kCancelled = 2, kDone = 3 };

  // events
  int SelectInstallMode();
  int ShowDialogs(bool afterInstall);
  void Progress(const std::string& action, const std::string& item, int percent);
  void Finish(bool succeeded);
  int FileConflict(const std::string& path);
  int GetPackage(const std::string& file, const std::string& folder, int result);
  void QueryReboot();

  // the window and its pages
  bool Silent();
  bool OpenWindow();
  void CloseWindow();
  TMode Mode();
  TPage NextPage(TPage from);
  bool Wanted(TPage page);
  void Show(TPage page);
  bool Leave(TPage page);  // applies the page's choices; false keeps the page open
  void GoNext();
  void GoBack();
  int RunPages(TPage first);
  void UpdateButtons();
  bool Ask(const std::string& text, UINT style = MB_YESNO | MB_ICONQUESTION);
  void Tell(const std::string& text, UINT icon = MB_ICONEXCLAMATION);

  // pages.cpp
  void ShowLanguage();
  bool LeaveLanguage();
  void ShowMaintenance();
  bool LeaveMaintenance();
  void ShowWelcome();
  void ShowLicense();
  void ShowPassword();
  bool LeavePassword();
  void ShowFolder();
  bool LeaveFolder();
  void BrowseFolder();
  void UpdateSpace();
  void ShowReady();
  void ShowProgress();
  void ShowFinish(bool succeeded);
  std::string LicenseText();

  // feature_page.cpp
  void ShowType();
  bool LeaveType();
  void ShowFeatures();
  void FillTree();
  void ToggleFeature(HTREEITEM item);
  void SelectFeature(HTREEITEM item);
  void FeatureChanged(const std::string& id, int state);
  void UpdateTotal();
  bool HasFeatures();
  bool FeaturesChoosable();
  std::string SelectedFeatureNames();
  std::string ActiveTypeName();

  TEngine engine_;
  TTexts texts_;
  TFrame frame_;
  HINSTANCE module_ = nullptr;
  TPage page_ = TPage::None;
  std::vector<TPage> history_;
  bool silentKnown_ = false, silent_ = false;
  bool finishShown_ = false, cancelled_ = false, installing_ = false, aborted_ = false;
  bool licenseAccepted_ = false;
  std::string installType_;  // the type chosen on the type page
  struct TTreeItem {
    std::string id;
    HTREEITEM item;
    bool required;
    std::string description;
  };
  std::vector<TTreeItem> tree_;
  HIMAGELIST states_ = nullptr;
};

}  // namespace wizard
