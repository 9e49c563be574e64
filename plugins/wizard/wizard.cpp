/*
 * Drives the wizard from the engine's events. An event opens the window and runs a modal loop over
 * the pages; button clicks move between them through a leave check, a fixed page order and a test
 * of which pages this run needs. Once Ready is confirmed the loop ends with the progress page
 * showing, and control returns to the engine, whose progress events then update it. The final page
 * runs in a second loop, after success or failure. Flags for cancelled, aborted, installing and
 * finish shown carry the outcome between these separate calls.
 */
#include "wizard.h"

#include <string.h>

namespace wizard {

// The return value goes back to the engine as the answer; 0 also stands for a message that is not
// handled. Names are compared only for message numbers that match no case.
int TWizard::OnMessage(int message, const char* name, int params, int result) {
  switch (message) {
    case EV_LOAD:
      return 0;
    case EV_UNLOAD:
      CloseWindow();
      return 0;
    case EV_LANGUAGECHANGED:
      // The language is set before the captions are fetched, because that empties the text cache.
      texts_.SetLanguage(engine_.Str(params, 0));
      if (frame_.Exists()) frame_.SetCaption(texts_.Get("Caption"), texts_.Get("Product"));
      return 0;
    case EV_SELECTINSTALLMODE:
      return SelectInstallMode();
    case EV_SHOWDIALOGS:
      return ShowDialogs(engine_.Bool(params, 0));
    case EV_INSTALLPROGRESS:
      Progress(engine_.Str(params, 0), engine_.Str(params, 1), engine_.Int(params, 2));
      return 0;
    case EV_FEATURESTATECHANGED:
      FeatureChanged(engine_.Str(params, 0), engine_.Int(params, 1));
      return 0;
    case EV_FILEVERSIONCONFLICT:
      return FileConflict(engine_.Str(params, 0));
    case EV_GETPACKAGE:
      return GetPackage(engine_.Str(params, 0), engine_.Str(params, 1), result);
    case EV_QUERYREBOOT:
      QueryReboot();
      return 0;
    case EV_ABORTINSTALL:
      aborted_ = true;
      if (frame_.Exists() && page_ == TPage::Progress) frame_.SetButtons("", false, "", false, texts_.Get("Cancel"), false);
      return 0;
    case EV_FINISH:
      Finish(engine_.Bool(params, 0));
      return 0;
  }
  if (!name) return 0;
  // Messages the engine sends by name.
  if (lstrcmpiA(name, CM_GETACTIVEWINDOW_NAME) == 0)
    return frame_.Exists() && IsWindowVisible(frame_.Handle()) ? static_cast<int>(reinterpret_cast<INT_PTR>(frame_.Handle())) : 0;
  if (lstrcmpiA(name, CM_SHOWSTATUSTEXT_NAME) == 0) {
    if (!frame_.Exists()) return 0;
    // The status lines belong to the progress page, so it is built first if another page is up.
    // The finish page is not replaced.
    if (page_ != TPage::Progress && page_ != TPage::Finish) Show(TPage::Progress);
    frame_.SetText(ID_PROGRESS_ACTION, engine_.Str(params, 0));
    frame_.SetText(ID_PROGRESS_ITEM, "");
    frame_.SetButtons("", false, "", false, texts_.Get("Cancel"), false);
    frame_.Pump();
    return 1;
  }
  if (lstrcmpiA(name, CM_HIDESTATUSTEXT_NAME) == 0) {
    if (!frame_.Exists()) return 0;
    frame_.SetText(ID_PROGRESS_ACTION, "");
    frame_.Pump();
    return 1;
  }
  return 0;
}

// ---- the run ------------------------------------------------------------------------------

bool TWizard::Silent() {
  if (!silentKnown_) {
    // Read once and remembered for the rest of the wizard's life.
    silent_ = engine_.VarInt("SilentMode", 0) != 0;
    silentKnown_ = true;
  }
  return silent_;
}

// Reads the variables afresh at each call, so a choice made on the maintenance page takes effect
// at once. InstallMode 2 means Modify unless MaintenanceMode is 2.
TMode TWizard::Mode() {
  const int install = engine_.VarInt("InstallMode", 0);
  if (install == 1) return TMode::Remove;
  if (install == 2) return engine_.VarInt("MaintenanceMode", 0) == 2 ? TMode::Repair : TMode::Modify;
  return TMode::Install;
}

bool TWizard::OpenWindow() {
  if (frame_.Exists()) return true;
  // If no language event has come yet, LangID supplies the language; the captions below would
  // otherwise be cached from the English defaults.
  if (texts_.Language().empty()) texts_.SetLanguage(engine_.Var("LangID"));
  if (!frame_.Create(texts_.Get("Caption"), texts_.Get("Product"), engine_.InstallIcon(false))) return false;
  finishShown_ = false;
  return true;
}

// May run more than once, for example at the end of the run and again on EV_UNLOAD. Clearing
// states_ keeps the image list from being destroyed twice.
void TWizard::CloseWindow() {
  frame_.Destroy();
  page_ = TPage::None;
  history_.clear();
  tree_.clear();
  if (states_) {
    ImageList_Destroy(states_);
    states_ = nullptr;
  }
}

int TWizard::SelectInstallMode() {
  // The user chooses only in a maintenance run that was not told what to do.
  if (Silent() || engine_.VarInt("InstallMode", 0) != 2 || engine_.VarInt("MaintenanceMode", 0) != 0) return 0;
  // Without a window the run goes on with the variables as they are.
  if (!OpenWindow()) return 0;
  const int r = RunPages(TPage::Maintenance);
  if (r == kCancelled) {
    // The event is broadcast, so the answer alone would not end the run: the abort does.
    cancelled_ = true;
    CloseWindow();
    engine_.AbortInstall();
    return 1;
  }
  return 0;
}

// Called before the installation to collect the choices, where 1 reports a cancel, and again
// afterwards to show the finish page.
int TWizard::ShowDialogs(bool afterInstall) {
  if (afterInstall) {
    installing_ = false;
    // An aborted run gets no success page here; Finish shows the failure page instead.
    if (frame_.Exists() && !aborted_) {
      ShowFinish(true);
      frame_.RunModal();
      finishShown_ = true;
    }
    return 0;
  }
  if (Silent()) return 0;
  if (!OpenWindow()) return 0;
  history_.clear();
  TPage first = TPage::None;
  // Ready is wanted in every mode, so a first page is found. Repair and removal start at Ready
  // straight away.
  for (TPage p = NextPage(TPage::None); p != TPage::None; p = NextPage(p))
    if (Wanted(p)) { first = p; break; }
  const int r = RunPages(first);
  if (r == kCancelled) {
    cancelled_ = true;
    CloseWindow();
    return 1;
  }
  // Tells Finish that the installation had begun. The window stays open on the progress page.
  installing_ = true;
  return 0;
}

// The result is the value GoNext or OnCancelRequest passes to EndModal.
int TWizard::RunPages(TPage first) {
  Show(first);
  return frame_.RunModal();
}

// The order of the pages; Wanted decides which of them this run shows.
TPage TWizard::NextPage(TPage from) {
  switch (from) {
    case TPage::None: return TPage::Language;
    case TPage::Language: return TPage::Welcome;
    case TPage::Welcome: return TPage::License;
    case TPage::License: return TPage::Password;
    case TPage::Password: return TPage::Folder;
    case TPage::Folder: return TPage::Type;
    case TPage::Type: return TPage::Features;
    case TPage::Features: return TPage::Ready;
    default: return TPage::None;
  }
}

// Asked again at each step forward, since earlier answers can change the result.
bool TWizard::Wanted(TPage page) {
  const TMode mode = Mode();
  const bool install = mode == TMode::Install;
  switch (page) {
    case TPage::Language:
      return install && engine_.VarInt("AutoSelectLanguage", 1) == 0 && engine_.Languages().size() > 1;
    case TPage::Welcome:
    case TPage::Folder:
      return install;
    case TPage::License:
      return install && !engine_.Var("LicenseFile").empty();
    case TPage::Password:
      return install && !engine_.PasswordValid();
    case TPage::Type:
      return install && engine_.InstallTypes().size() > 1;
    case TPage::Features:
      return (install || mode == TMode::Modify) && FeaturesChoosable();
    case TPage::Ready:
      return true;
    default:
      return false;
  }
}

// page_ is set first because UpdateButtons and OnCommand act on it. The finish page is built by
// ShowFinish.
void TWizard::Show(TPage page) {
  page_ = page;
  switch (page) {
    case TPage::Language: ShowLanguage(); break;
    case TPage::Maintenance: ShowMaintenance(); break;
    case TPage::Welcome: ShowWelcome(); break;
    case TPage::License: ShowLicense(); break;
    case TPage::Password: ShowPassword(); break;
    case TPage::Folder: ShowFolder(); break;
    case TPage::Type: ShowType(); break;
    case TPage::Features: ShowFeatures(); break;
    case TPage::Ready: ShowReady(); break;
    case TPage::Progress: ShowProgress(); break;
    case TPage::Finish: break;
    case TPage::None: break;
  }
  UpdateButtons();
  frame_.Refresh();
}

void TWizard::UpdateButtons() {
  const std::string back = texts_.Get("Back");
  const std::string cancel = texts_.Get("Cancel");
  const bool canBack = !history_.empty();
  switch (page_) {
    case TPage::Ready: {
      const TMode mode = Mode();
      const char* key = mode == TMode::Remove ? "Remove" : mode == TMode::Repair ? "Repair"
                        : mode == TMode::Modify ? "Change" : "Install";
      frame_.SetButtons(back, canBack, texts_.Get(key), true, cancel, true);
      break;
    }
    case TPage::License:
      // Next stays disabled until the agreement is accepted.
      frame_.SetButtons(back, canBack, texts_.Get("Next"), licenseAccepted_, cancel, true);
      break;
    case TPage::Progress:
      frame_.SetButtons("", false, "", false, cancel, !aborted_);
      break;
    case TPage::Finish:
      frame_.SetButtons("", false, texts_.Get("Finish"), true, "", false);
      break;
    default:
      frame_.SetButtons(back, canBack, texts_.Get("Next"), true, cancel, true);
  }
}

// Checks and stores a page's input when moving forward; false keeps the user on the page.
bool TWizard::Leave(TPage page) {
  switch (page) {
    case TPage::Language: return LeaveLanguage();
    case TPage::Maintenance: return LeaveMaintenance();
    case TPage::License: return licenseAccepted_;
    case TPage::Password: return LeavePassword();
    case TPage::Folder: return LeaveFolder();
    case TPage::Type: return LeaveType();
    default: return true;
  }
}

void TWizard::GoNext() {
  if (!IsWindowEnabled(frame_.Item(ID_NEXT)) || !IsWindowVisible(frame_.Item(ID_NEXT))) return;
  const TPage current = page_;
  if (current == TPage::Finish) {
    frame_.EndModal(kDone);
    return;
  }
  if (!Leave(current)) return;
  if (current == TPage::Maintenance) {
    // The maintenance choice has its own modal loop. The window stays open for ShowDialogs, and
    // the page is not put in the history, so Back cannot return to it.
    frame_.EndModal(kNext);
    return;
  }
  if (current == TPage::Ready) {
    history_.clear();
    // The progress page is put up before the loop ends, so it is in place when the engine starts
    // work.
    Show(TPage::Progress);
    frame_.EndModal(kNext);
    return;
  }
  // Unwanted pages are passed over. With no licence file and a valid password, Welcome leads
  // straight to Folder.
  TPage next = NextPage(current);
  while (next != TPage::None && !Wanted(next)) next = NextPage(next);
  if (next == TPage::None) next = TPage::Ready;
  // Pages passed over are not recorded, so Back returns to pages the user has seen.
  history_.push_back(current);
  Show(next);
}

// Leave is not called here, so input on the page being left is neither checked nor stored.
void TWizard::GoBack() {
  if (history_.empty() || !IsWindowEnabled(frame_.Item(ID_BACK))) return;
  const TPage previous = history_.back();
  history_.pop_back();
  if (page_ == TPage::Features || page_ == TPage::Type) installType_.clear();
  Show(previous);
}

void TWizard::OnCommand(int id, int code, HWND control) {
  if (id == ID_NEXT && code == BN_CLICKED) return GoNext();
  if (id == ID_BACK && code == BN_CLICKED) return GoBack();
  if (code != BN_CLICKED) {
    if (page_ == TPage::Folder && id == ID_FOLDER && code == EN_CHANGE) UpdateSpace();
    return;
  }
  switch (page_) {
    case TPage::License:
      if (id == ID_LICENSE_ACCEPT || id == ID_LICENSE_DECLINE) {
        // Read from the Accept radio whichever of the two was clicked, and kept in a member
        // because the controls go with the page.
        licenseAccepted_ = SendMessageA(frame_.Item(ID_LICENSE_ACCEPT), BM_GETCHECK, 0, 0) == BST_CHECKED;
        UpdateButtons();
      }
      break;
    case TPage::Folder:
      if (id == ID_FOLDER_BROWSE) BrowseFolder();
      break;
    default:
      break;
  }
}

void TWizard::OnCancelRequest() {
  if (page_ == TPage::Finish) return;
  if (!Ask(texts_.Get("CancelQuestion"))) return;
  if (page_ == TPage::Progress) {
    // The installation runs: it is aborted and rolled back by the engine.
    aborted_ = true;
    // Greys out Cancel so that the abort is asked for once. The page loop has already ended by
    // now, so the engine is told directly instead of through EndModal.
    UpdateButtons();
    engine_.AbortInstall();
    return;
  }
  // The caller of RunPages sees this value, sets cancelled_ and closes the window, so no failure
  // page follows.
  frame_.EndModal(kCancelled);
}

bool TWizard::Ask(const std::string& text, UINT style) {
  return MessageBoxA(frame_.Handle(), text.c_str(), texts_.Get("Caption").c_str(), style) == IDYES;
}

void TWizard::Tell(const std::string& text, UINT icon) {
  MessageBoxA(frame_.Handle(), text.c_str(), texts_.Get("Caption").c_str(), MB_OK | icon);
}

void TWizard::Progress(const std::string& action, const std::string& item, int percent) {
  if (!frame_.Exists()) return;
  if (page_ != TPage::Progress) Show(TPage::Progress);
  // An unchanged text is not set again, which avoids needless redrawing on frequent events.
  if (frame_.GetText(ID_PROGRESS_ACTION) != action) frame_.SetText(ID_PROGRESS_ACTION, action);
  if (frame_.GetText(ID_PROGRESS_ITEM) != item) frame_.SetText(ID_PROGRESS_ITEM, item);
  // Values outside the bar's range are clamped: -5 becomes 0 and 130 becomes 100.
  SendMessageA(frame_.Item(ID_PROGRESS_BAR), PBM_SETPOS, percent < 0 ? 0 : percent > 100 ? 100 : percent, 0);
  frame_.Pump();
}

void TWizard::Finish(bool succeeded) {
  // A run that failed (or was cancelled on the progress page) ends on the finish page; one
  // that succeeded has shown it already, one cancelled before the installation shows nothing.
  if (frame_.Exists() && !finishShown_ && !cancelled_ && (installing_ || aborted_ || !succeeded)) {
    // For an abort on the progress page, ShowDialogs has shown nothing and aborted_ is set, so the
    // failure page appears here and waits for the user.
    ShowFinish(false);
    frame_.RunModal();
    finishShown_ = true;
  }
  CloseWindow();
  installing_ = false;
}

}  // namespace wizard
