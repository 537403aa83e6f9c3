// The standalone program's face outside the editor: a small floating toolbar
// that stays on top and collapses into a translucent logo when the mouse
// leaves it, a tray icon with its menu, and four global hot keys. Making the
// window starts the program object; destroying it shuts the program down.
//
// A hidden companion window owns the tray icon and the hot keys and listens
// on the per-user message bus for a second start ("Ol2_APPLICATION_RESTORE":
// open the file it hands over, bring the editor forward) and for
// "Ol2_APPLICATION_TERMINATE".
//
// Definitions by concern: uMainToolbar.cpp (making and destroying, layout,
// the collapsed state, placement, the commands), uMainToolbarTray.cpp (tray
// icon and menu, hot keys, bus messages), uMainToolbarCapture.cpp (the
// captures).
#pragma once
#include "app/uDLLMain.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/x11/WindowSystem.h"

#include <QElapsedTimer>
#include <QImage>
#include <cstdint>
#include <memory>
#include <set>

class TBevel;
class TCanvas;
class TImageList;
class TMForm;
class TPanel;
class TSpeedButton;
class TTimer;
namespace ol::ipc {
class BusListener;
}
namespace ol::ui {
enum class TrayEvent;
}

// The names the program's instances share.
inline const QString kStartedMutexName = QStringLiteral("Ol2_APPLICATION_STARTED");
inline const QString kTerminateMessage = QStringLiteral("Ol2_APPLICATION_TERMINATE");
inline const QString kRestoreMessage = QStringLiteral("Ol2_APPLICATION_RESTORE");
inline const QString kSharedMemName = QStringLiteral("Ol_SHARED_MEM");
// Where plain starts post their notice while on their way (platform/win32/Ipc.h).
inline const QString kStartingNoticeGroup = QStringLiteral("starting");

// The hot-key ids.
constexpr int hotCreateOlId = 0x1D03;
constexpr int hotContinueEditingId = 0x1D04;
constexpr int hotCaptureTopWindowId = 0x1D05;
constexpr int hotSilentCaptureId = 0x1D06;
// The tray icon's id.
constexpr int kTrayIconId = 1005;

// The region button's drop-down: pops up the shape menu with the toolbar
// kept open meanwhile.
class TMyPopup : public TPopupMenu {
  Q_OBJECT
public:
  explicit TMyPopup(TMForm* owner);
  void Popup(int x, int y);

private:
  TMForm* pForm;
};

// While it lives, the Options item is disabled: the mark that a modal window
// of the toolbar is open (hot keys then only bring it forward; the tray
// menu, the delayed capture and the logo do nothing).
class TModalScope {
public:
  explicit TModalScope(TMenuItem* marker) : pMarker(marker) { pMarker->SetEnabled(false); }
  ~TModalScope() { pMarker->SetEnabled(true); }
  TModalScope(const TModalScope&) = delete;
  TModalScope& operator=(const TModalScope&) = delete;

private:
  TMenuItem* pMarker;
};

class TMForm : public TForm {
  Q_OBJECT
public:
  // FormCreate: the tray icon, the program object and its start-up, the
  // welcome, a file named on the command line, the layout and placement.
  explicit TMForm(QWidget* owner = nullptr);
  // FormDestroy: the program object shut down (no longer reachable through
  // _pProgram meanwhile), the tray icon removed, the placement saved.
  ~TMForm() override;

  // Registers the four global hot keys again from the options. A key the
  // desktop refuses gets a note in the options; the first time any is
  // refused, the user is told (by the tray icon, or in a box).
  void registerHotKeys();

  // ---- toolbar state
  // 1 collapsed into the logo, 2 expanded (0 while being made).
  void setToolbarState(uint8_t state, bool hideEditor);
  void showToolbar(bool keepFocus);
  void hideToolbar();
  void layoutToolbar();
  // The welcome dialog with the two shortcuts' names.
  void showWelcome();
  QString welcomeText() const;
  // A shortcut's name as the user knows the key ("Shift+Print Screen").
  static QString hotKeyName(int shortcut);

  // ---- handlers
  void mnuContinueClick(TObject* sender);
  void tbtnFullClick(TObject* sender);
  void tbtnWindowClick(TObject* sender);
  void tbtnShapeClick(TObject* sender);
  void tbtnShapeDropDownClick(TObject* sender);
  void mnuPolygonClick(TObject* sender);
  void mnuAnnotateClick(TObject* sender);
  void mnuAnnotateTopWindowClick(TObject* sender);
  void mnuTakeSilentScreenshotClick(TObject* sender);
  void mnuDelayedAnnotateClick(TObject* sender);
  void tmrDelayTimer(TObject* sender);
  void mnuLoadFileClick(TObject* sender);
  void tbtnSaveClick(TObject* sender);
  void mnuDisplayToolbarClick(TObject* sender);
  // Shows or hides the toolbar as the option "Display program Toolbar" now
  // says, when the tray's tick says otherwise (the options were changed).
  void applyToolbarOption();
  void mnuOptionsClick(TObject* sender);
  void tbtnHelpClick(TObject* sender);
  void mnuCheckForUpdateClick(TObject* sender);
  void mnuAboutClick(TObject* sender);
  void mnuExitClick(TObject* sender);
  void tmrHideToolbarTimer(TObject* sender);
  void tmrUpdateCheckTimer(TObject* sender);
  void tbtnFullMouseMove();
  void imgLogoMouseMove(TObject* sender);
  void pmMainMenuPopup(TObject* sender);
  void mnuExitMeasureItem(TObject* sender, TCanvas* canvas, int& width, int& height);
  void mnuExitDrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, bool selected);
  void br1DrawItem(TObject* sender, TCanvas* canvas, const TRect& rect, bool selected);
  // A global hot key of the tray window was pressed.
  void onHotKey(int id);
  // The tray icon was activated or asked for its menu.
  void onTrayEvent(ol::ui::TrayEvent event);
  // A message of the bus.
  int64_t onBusMessage(const QString& name, const QByteArray& payload = {});

  // ---- controls
  TPanel* pnlButtons;
  TSpeedButton* tbtnShowEditor;
  TBevel* Bevel2;
  TSpeedButton* tbtnFull;
  TSpeedButton* tbtnWindow;
  TSpeedButton* tbtnShape;
  TSpeedButton* tbtnShapeDropDown;
  TBevel* Bevel1;
  TSpeedButton* tbtnPreferences;
  TSpeedButton* tbtnExit;
  TPanel* pnlSplitter;

  TPopupMenu* pmMainMenu;
  TMenuItem* mnuContinue;
  TMenuItem* mnuTakeSilentScreenshot;
  TMenuItem* mnuCaptureWindow;
  TMenuItem* Capture1;
  TMenuItem* mnuRectangle1;
  TMenuItem* mnuEllipse1;
  TMenuItem* mnuAnnotate;
  TMenuItem* mnuAnnotateTopWindow;
  TMenuItem* mnuDelayedAnnotate;
  TMenuItem* br1;
  TMenuItem* mnuLoadFile;
  TMenuItem* mnuPublish;
  TMenuItem* mnuDisk;
  TMenuItem* mnuClipboard;
  TMenuItem* mnuMail;
  TMenuItem* mnuExternalEditor;
  TMenuItem* br3;
  TMenuItem* mnuDisplayToolbar;
  TMenuItem* mnuOptions;
  TMenuItem* br2;
  TMenuItem* mnuHelp;
  TMenuItem* mnuCheckForUpdate;
  TMenuItem* mnuAbout;
  TMenuItem* mnuExit;

  TPopupMenu* pmShapes;
  TMenuItem* mnuRectangle;
  TMenuItem* mnuEllipse;
  TMenuItem* mnuPolygon;

  TTimer* tmrDelay;
  TTimer* tmrHideToolbar;
  TTimer* tmrUpdateCheck;
  std::unique_ptr<TImageList> ilstPopupIcons;
  std::unique_ptr<TImageList> ilstPopupIconsActive;
  std::unique_ptr<TImageList> ilstPopupIconsDisabled;
  // The tray menu's left bar; the same without the name, for a menu shorter
  // than the bar (the region sub-menu), which would cut the name.
  QImage imgBar;
  QImage imgBarLens;

  // ---- state
  bool bSelectionFade = false;
  bool bToolbarDisplayed = false;
  bool bEditorHidden = false;
  // The foreground window when the mouse reached the collapsed logo.
  HWND hLastForeground = nullptr;
  std::unique_ptr<TMyPopup> pShapesPopup;
  uint8_t nToolbarState = 0;
  // The hidden window of the tray icon and the hot keys.
  std::unique_ptr<TForm> pTrayForm;
  // 0 rectangle, 1 ellipse, 2 polygon: the shape of the next region capture.
  uint8_t nRegionShape = 0;
  // The desktop shows the tray icon.
  bool bTrayIcon = false;
  // The user has been told of hot keys the desktop refused (once a run).
  bool bHotKeysRefusedTold = false;

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void createControls();
  void createMenus();
  void createTrayIcon();
  void removeTrayIcon();
  // The form and its panel take the size of the laid-out buttons.
  void fitToButtons();
  // A second start's restore message: its file joins the queue.
  void onRestore(const QByteArray& payload);
  // Opens the queued files one after the other, never while a file is
  // being opened, nor before the window is made, nor while a start that
  // began before the first of them is still on its way.
  void openHandedOver();
  struct THandedOver;
  void queueHandedOver(THandedOver item);
  // A start that began before the first queued file's holds its notice
  // still, and its file was not taken yet; once such starts have held the
  // queue for kEarlierStartWaitMs, they hold it no more (for no later file
  // either).
  bool earlierStartOnItsWay();
  void unregisterHotKeys();
  void tellRefusedHotKeys(const QStringList& refused);

  // Listens for the other instances' messages while the tray window exists.
  std::unique_ptr<ol::ipc::BusListener> pBus;
  // Files handed over by second starts and this start's own, in the order
  // the starts began; `existed` false: the start handed over nothing (no
  // block of an older start).
  struct THandedOver {
    uint64_t started;
    QString text;
    bool existed;
  };
  std::vector<THandedOver> vectHandedOver;
  bool bOpeningHandedOver = false;
  // The window is made: queued files may open.
  bool bReadyToOpen = false;
  static constexpr int kEarlierStartWaitMs = 30000;
  bool bWaitingForEarlier = false;
  QElapsedTimer waitedForEarlier;
  // The starts (by when they began) that were waited for as long as any is.
  std::set<uint64_t> setGivenUpStarts;
  // The starts (when they began, their process) whose file was taken, while
  // their notices last: a start may stop after its file was taken and
  // before it takes its notice back, and is no longer on its way.
  std::set<std::pair<uint64_t, int64_t>> setTakenStarts;
  // Guards the enter and leave mirroring of the region button and its arrow.
  bool bMirroringHover = false;
};

OLX_EXPORT TMForm* _MForm;
