// The install type page and the feature tree. Every change goes through the engine's feature
// commands, so its dependency and exclusion rules apply; the tree shows what the engine
// reports back through EV_FEATURESTATECHANGED.
#include "wizard.h"

namespace wizard {

namespace {

constexpr int kBox = 16;
// State images: 1 off, 2 on, 3 partly on, 4 on and not changeable.
enum { kOff = 1, kOn = 2, kPartial = 3, kFixed = 4 };

// Cell 0 of the five stays blank because a tree view takes state image 0 as no image, so the
// enum's values are direct cell indexes. The caller owns the returned list.
HIMAGELIST CreateStateImages(HWND window) {
  HDC screen = GetDC(window);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 5 * kBox, kBox);
  HGDIOBJ old = SelectObject(dc, bmp);
  const COLORREF mask = RGB(255, 0, 255);
  HBRUSH brush = CreateSolidBrush(mask);
  RECT all{0, 0, 5 * kBox, kBox};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  const UINT styles[5] = {0, DFCS_BUTTONCHECK | DFCS_FLAT, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_FLAT,
                          DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_FLAT,
                          DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE | DFCS_FLAT};
  for (int i = 1; i < 5; ++i) {
    RECT r{i * kBox + 2, 2, i * kBox + kBox - 1, kBox - 1};
    DrawFrameControl(dc, &r, DFC_BUTTON, styles[i]);
  }
  // The bitmap has to leave the device context before ImageList_AddMasked reads it. That call
  // copies the pixels, so the bitmap can be deleted afterwards.
  SelectObject(dc, old);
  HIMAGELIST list = ImageList_Create(kBox, kBox, ILC_COLOR24 | ILC_MASK, 5, 0);
  ImageList_AddMasked(list, bmp, mask);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(window, screen);
  return list;
}

int ImageOf(int state, bool required) {
  if (state == 0) return kOff;
  if (state == 2) return kPartial;
  return required ? kFixed : kOn;
}

}  // namespace

bool TWizard::HasFeatures() { return !engine_.Features().empty(); }

// The active install type comes from the engine's own functions.
bool TWizard::FeaturesChoosable() {
  if (!HasFeatures()) return false;
  // When modifying, or with no install types to pick from, the features are open to choice;
  // otherwise that depends on the active type being custom.
  if (Mode() == TMode::Modify || engine_.InstallTypes().empty()) return true;
  const std::string custom = engine_.Calc("IsActiveInstallTypeCustom");
  return !custom.empty() && custom[0] == '1';
}

std::string TWizard::ActiveTypeName() {
  const std::string active = engine_.Calc("ActiveInstallType");
  for (const auto& t : engine_.InstallTypes())
    if (lstrcmpiA(t.id.c_str(), active.c_str()) == 0) return t.name;
  return std::string();
}

std::string TWizard::SelectedFeatureNames() {
  std::string names;
  for (const auto& f : engine_.Features()) {
    // Only state 0 is left out: features A, B and C with states 1, 0 and 2 give "A, C", so a
    // partly chosen feature is listed.
    if (engine_.FeatureState(f.id) == 0) continue;
    if (!names.empty()) names += ", ";
    names += f.name;
  }
  return names;
}

// ---- install types -----------------------------------------------------------------------------

void TWizard::ShowType() {
  frame_.BeginPage(texts_.Get("TypeTitle"), texts_.Get("TypeSubtitle"));
  const auto types = engine_.InstallTypes();
  // A choice already held in installType_ is kept; the engine's active type and then the first
  // type are the fallbacks.
  if (installType_.empty()) installType_ = engine_.Calc("ActiveInstallType");
  if (installType_.empty() && !types.empty()) installType_ = types[0].id;
  HWND focus = nullptr;
  // LeaveType turns a button's number back into an index with the same limit and the engine's
  // order, so the two loops must match.
  for (size_t i = 0; i < types.size() && i < 100; ++i) {
    const bool checked = lstrcmpiA(types[i].id.c_str(), installType_.c_str()) == 0;
    HWND r = frame_.Radio(ID_TYPE_FIRST + static_cast<int>(i), types[i].name, i == 0, checked);
    if (checked || !focus) focus = r;
    std::string about = types[i].description;
    const std::string size = FormatSize(engine_.InstallTypeSize(types[i].id));
    about = about.empty() ? size : about + " (" + size + ")";
    frame_.Text(about, ID_TYPE_TEXT_FIRST + static_cast<int>(i), GetSystemMetrics(SM_CXMENUCHECK) + 6);
  }
  frame_.EndPage(focus);
}

bool TWizard::LeaveType() {
  const auto types = engine_.InstallTypes();
  for (size_t i = 0; i < types.size() && i < 100; ++i) {
    HWND r = frame_.Item(ID_TYPE_FIRST + static_cast<int>(i));
    if (r && SendMessageA(r, BM_GETCHECK, 0, 0) == BST_CHECKED) {
      installType_ = types[i].id;
      engine_.SetInstallType(installType_);
      return true;
    }
  }
  return false;
}

// ---- the feature tree --------------------------------------------------------------------------

void TWizard::ShowFeatures() {
  frame_.BeginPage(texts_.Get("FeaturesTitle"), texts_.Get("FeaturesSubtitle"));
  frame_.Text(texts_.Get("FeaturesText"));
  const int line = frame_.TextHeight("Ag", 400, frame_.Font());
  // Leaves room for the total below: after Gap adds height + 8, line + 4 pixels remain, enough for
  // that one-line label.
  const int height = frame_.Remaining() - line - 12;
  const int width = frame_.PageWidth() * 11 / 20;
  HWND tree = frame_.Tree(ID_FEATURES, height, width);
  frame_.Beside(tree, ID_FEATURE_TEXT, "", height - 2 * line - 24);
  HWND size = frame_.Beside(tree, ID_FEATURE_SIZE, "", 2 * line + 4);
  RECT r{};
  GetWindowRect(size, &r);
  POINT p{r.left, r.top};
  ScreenToClient(frame_.Handle(), &p);
  // Beside puts the label level with the tree's top. Its height is 2 * line + 4, so this move
  // brings its bottom edge level with the tree's and leaves 20 pixels below the description.
  SetWindowPos(size, nullptr, p.x, p.y + height - 2 * line - 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  frame_.Gap(height + 8);
  frame_.Text(" ", ID_SPACE_TOTAL);
  // Made once and kept in states_, since the tree is destroyed with its page and the list is not.
  if (!states_) states_ = CreateStateImages(frame_.Handle());
  TreeView_SetImageList(tree, states_, TVSIL_STATE);
  FillTree();
  UpdateTotal();
  frame_.EndPage(tree);
}

void TWizard::FillTree() {
  HWND tree = frame_.Item(ID_FEATURES);
  TreeView_DeleteAllItems(tree);
  tree_.clear();
  const auto features = engine_.Features();
  tree_.reserve(features.size());
  for (const auto& f : features) {
    // A parent is found only among rows already added, so a child listed before its parent ends up
    // at the root.
    HTREEITEM parent = TVI_ROOT;
    for (const auto& t : tree_)
      if (!f.parent.empty() && lstrcmpiA(t.id.c_str(), f.parent.c_str()) == 0) parent = t.item;
    TVINSERTSTRUCTA ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_STATE | TVIF_PARAM;
    ins.item.pszText = const_cast<char*>(f.name.c_str());
    ins.item.stateMask = TVIS_STATEIMAGEMASK | TVIS_EXPANDED;
    ins.item.state = INDEXTOSTATEIMAGEMASK(ImageOf(engine_.FeatureState(f.id), f.required)) | TVIS_EXPANDED;
    ins.item.lParam = static_cast<LPARAM>(tree_.size());
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    tree_.push_back({f.id, item, f.required, f.description});
  }
  for (const auto& t : tree_) TreeView_Expand(tree, t.item, TVE_EXPAND);
  // Selecting sends TVN_SELCHANGEDA, through which OnNotify fills the description and size labels.
  // Both labels, tree_ and page_ must therefore be set up before this line.
  if (!tree_.empty()) TreeView_SelectItem(tree, tree_[0].item);
}

// Changes only the row's image, using the state passed in; the size labels are left to
// ToggleFeature. Reports that come while another page is shown are dropped, as ShowFeatures reads
// the states afresh.
void TWizard::FeatureChanged(const std::string& id, int state) {
  if (page_ != TPage::Features || !frame_.Exists()) return;
  for (const auto& t : tree_) {
    if (lstrcmpiA(t.id.c_str(), id.c_str()) != 0) continue;
    TVITEMA item{};
    item.mask = TVIF_STATE;
    item.hItem = t.item;
    item.stateMask = TVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(ImageOf(state, t.required));
    SendMessageA(frame_.Item(ID_FEATURES), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
}

void TWizard::ToggleFeature(HTREEITEM item) {
  for (const auto& t : tree_) {
    if (t.item != item) continue;
    if (t.required) return;
    const int state = engine_.FeatureState(t.id);
    // State 1 turns the feature off; 0 and the partly-on 2 both turn it on.
    engine_.SetFeatureState(t.id, state != 1);
    // The change can alter the sizes, so both texts are read again.
    SelectFeature(item);
    UpdateTotal();
    return;
  }
}

// Fills the two labels but does not move the tree's selection.
void TWizard::SelectFeature(HTREEITEM item) {
  for (const auto& t : tree_) {
    if (t.item != item) continue;
    frame_.SetText(ID_FEATURE_TEXT, t.description);
    frame_.SetText(ID_FEATURE_SIZE, texts_.Format("FeatureSize", {FormatSize(engine_.FeatureSize(t.id))}));
    return;
  }
}

void TWizard::UpdateTotal() {
  frame_.SetText(ID_SPACE_TOTAL, texts_.Format("SpaceTotal", {FormatSize(engine_.SetupSize())}));
}

LRESULT TWizard::OnNotify(NMHDR* header) {
  if (page_ != TPage::Features || header->idFrom != ID_FEATURES) return 0;
  HWND tree = header->hwndFrom;
  switch (header->code) {
    case NM_CLICK: {
      const DWORD pos = GetMessagePos();
      TVHITTESTINFO hit{};
      // The cast keeps the sign for monitors left of or above the primary one: x = -10 arrives as
      // the word 65526 and becomes -10 again.
      hit.pt.x = static_cast<short>(LOWORD(pos));
      hit.pt.y = static_cast<short>(HIWORD(pos));
      ScreenToClient(tree, &hit.pt);
      HTREEITEM item = TreeView_HitTest(tree, &hit);
      if (item && (hit.flags & TVHT_ONITEMSTATEICON)) {
        // Selecting first shows the feature's texts even when ToggleFeature returns early for a
        // required one.
        TreeView_SelectItem(tree, item);
        ToggleFeature(item);
        // Nonzero stops the tree's own handling of the click.
        return 1;
      }
      return 0;
    }
    case TVN_KEYDOWN:
      if (reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_SPACE) {
        if (HTREEITEM item = TreeView_GetSelection(tree)) ToggleFeature(item);
        // Nonzero keeps the space out of the tree's search by typed letters.
        return 1;
      }
      return 0;
    case TVN_SELCHANGEDA:
      SelectFeature(reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem);
      return 0;
  }
  return 0;
}

}  // namespace wizard
