// The band object as the browser meets it: band information, siting, its
// windows, showing and hiding, the site it keeps.
#include "tests/ieaddin/AddinFixture.h"

#include <QWidget>

using namespace ol::test;
using ol::com::ComPtr;

namespace {
// Starts each test with the add-in installed under its default names and registered, so the band's
// class can be created at once.
class Band : public AddinFixture {
protected:
  void SetUp() override {
    AddinFixture::SetUp();
    ASSERT_FALSE(install().isEmpty());
  }
  // Makes a band through COM without siting it, which is enough for questions that need no window.
  // The returned pointer owns the reference.
  static ComPtr<IUnknown> createBand() {
    ComPtr<IUnknown> band;
    EXPECT_EQ(CoCreateInstance(kBandClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, band.putVoid()), S_OK);
    return band;
  }
};
} // namespace

// Each case asks for some fields through the mask and checks that the others keep what was put
// there. The last case also asks for a background colour, and that bit must be gone from the mask
// afterwards while the other two stay.
TEST_F(Band, BandInformationFillsOnlyWhatIsAskedForAndDropsTheBackgroundRequest) {
  const ComPtr<IDeskBand> band = createBand().as<IDeskBand>();
  ASSERT_TRUE(band);
  struct Case {
    DWORD mask;
    POINTL min, max, integral, actual;
    DWORD maskAfter;
  };
  // A marker that differs from the sizes the band reports, (100, 26), (0, -1) and (0, 0), so a
  // field that was written can be told from one left alone.
  const POINTL untouched{-7, -7};
  const Case cases[] = {
      {DBIM_ACTUAL, untouched, untouched, untouched, {100, 26}, DBIM_ACTUAL},
      {DBIM_MINSIZE | DBIM_MAXSIZE, {100, 26}, {0, -1}, untouched, untouched, DBIM_MINSIZE | DBIM_MAXSIZE},
      {DBIM_INTEGRAL | DBIM_BKCOLOR | DBIM_MODEFLAGS,
       untouched,
       untouched,
       {0, 0},
       untouched,
       DBIM_INTEGRAL | DBIM_MODEFLAGS},
  };
  for (const Case& c : cases) {
    DESKBANDINFO info;
    info.dwMask = c.mask;
    info.ptMinSize = info.ptMaxSize = info.ptIntegral = info.ptActual = untouched;
    info.wszTitle[0] = u'x';
    info.dwModeFlags = 0x55;
    EXPECT_EQ(band->GetBandInfo(3, 1, &info), S_OK);
    auto same = [](POINTL a, POINTL b) { return a.x == b.x && a.y == b.y; };
    EXPECT_TRUE(same(info.ptMinSize, c.min)) << c.mask;
    EXPECT_TRUE(same(info.ptMaxSize, c.max)) << c.mask;
    EXPECT_TRUE(same(info.ptIntegral, c.integral)) << c.mask;
    EXPECT_TRUE(same(info.ptActual, c.actual)) << c.mask;
    EXPECT_EQ(info.dwMask, c.maskAfter);
    EXPECT_EQ(info.wszTitle[0], u'x') << "the title is only touched when asked for";
    // Holds in the last case as well, where DBIM_MODEFLAGS is asked for: the bit stays in the
    // mask, but the value is left as the caller set it.
    EXPECT_EQ(info.dwModeFlags, 0x55u);
  }
  DESKBANDINFO titled;
  titled.dwMask = DBIM_TITLE;
  titled.wszTitle[0] = u'x';
  band->GetBandInfo(0, 0, &titled);
  // When the title is asked for, the band answers with an empty one, so the 'x' has to be
  // overwritten.
  EXPECT_EQ(titled.wszTitle[0], u'\0');
  EXPECT_EQ(band->GetBandInfo(0, 0, nullptr), S_OK);
}

TEST_F(Band, SitingMakesAHiddenContainerWithTheToolbarOverTheBandArea) {
  EmulatedBrowser browser;
  ASSERT_EQ(browser.openBand(kBandClsid), S_OK);
  auto* window = browser.bandAs<IOleWindow>();
  ASSERT_TRUE(window);
  HWND container = nullptr;
  ASSERT_EQ(window->GetWindow(&container), S_OK);
  EXPECT_EQ(window->GetWindow(nullptr), E_INVALIDARG);
  ASSERT_TRUE(IsWindow(container));
  EXPECT_EQ(GetParent(container), browser.bandArea());
  EXPECT_TRUE(GetClassName(container).startsWith(QLatin1String("ATL:")));
  // "ATL:" and eight more characters make 12.
  EXPECT_EQ(GetClassName(container).size(), 12);
  RECT area, client;
  GetClientRect(browser.bandArea(), &area);
  GetClientRect(container, &client);
  // The container fills the band area's whole client rectangle.
  EXPECT_EQ(client, area);
  const HWND toolbar = AddinFixture::toolbarOf(browser);
  ASSERT_TRUE(toolbar);
  EXPECT_EQ(GetParent(toolbar), container);
  // It lives inside the browser's band area widget.
  ASSERT_TRUE(ol::win::windowWidget(container));
  EXPECT_EQ(ol::win::windowWidget(container)->parentWidget(), ol::win::windowWidget(browser.bandArea()));

  // The browser showed it; CloseDW and ShowDW hide it again, ShowDW shows it.
  auto* docking = browser.bandAs<IDockingWindow>();
  EXPECT_TRUE(IsWindowVisible(container));
  EXPECT_EQ(docking->CloseDW(0), S_OK);
  EXPECT_FALSE(IsWindowVisible(container));
  // Checked on the widget as well, because the window's visible state and the widget's have to
  // change together.
  EXPECT_FALSE(ol::win::windowWidget(container)->isVisibleTo(ol::win::windowWidget(browser.bandArea())));
  EXPECT_EQ(docking->ShowDW(TRUE), S_OK);
  EXPECT_TRUE(IsWindowVisible(container));
  EXPECT_EQ(docking->ResizeBorderDW(nullptr, nullptr, FALSE), E_NOTIMPL);
  EXPECT_EQ(docking->ContextSensitiveHelp(TRUE), S_OK);

  // Closing the band takes its windows away.
  browser.closeBand();
  // The handles were taken before closing, so this shows that the windows themselves are destroyed
  // and not just hidden.
  EXPECT_FALSE(IsWindow(container));
  EXPECT_FALSE(IsWindow(toolbar));
}

TEST_F(Band, SitingFailsWithoutASiteWindowOrAnInputObjectSiteButNotWithoutABrowser) {
  struct Case {
    const char* name;
    EmulatedBrowser::Options options;
    HRESULT expected;
    bool hasContainer;
  };
  // The second case shows the order of siting: the container is made before the input-object site
  // is asked for, so it exists although siting fails. Without a site window there is no parent to
  // make it in. A missing browser does not stop siting.
  const Case cases[] = {
      {"no site window", {false, true, true, true}, E_FAIL, false},
      {"no input-object site", {true, false, true, true}, E_FAIL, true},
      {"no browser", {true, true, false, true}, S_OK, true},
  };
  for (const Case& c : cases) {
    EmulatedBrowser browser(c.options);
    EXPECT_EQ(browser.openBand(kBandClsid), c.expected) << c.name;
    EXPECT_EQ(FindWindowEx(browser.bandArea(), nullptr, QString(), QString()) != nullptr, c.hasContainer) << c.name;
    browser.closeBand();
  }
}

// GetSite must hand out the interface of the very site the browser gave, and nothing once the site
// is null.
TEST_F(Band, TheBandKeepsTheSitesInputObjectSiteUntilItIsSitedWithNull) {
  EmulatedBrowser browser;
  ASSERT_EQ(browser.openBand(kBandClsid), S_OK);
  auto* withSite = browser.bandAs<IObjectWithSite>();
  ComPtr<IServiceProvider> services;
  ASSERT_EQ(withSite->GetSite(IID_IServiceProvider, services.putVoid()), S_OK);
  IUnknown* fromSite = nullptr;
  browser.site()->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&fromSite));
  EXPECT_EQ(static_cast<IUnknown*>(services.get()), fromSite);
  // QueryInterface added a reference to the raw pointer, which has to be given back by hand;
  // `services` releases its own.
  fromSite->Release();

  EXPECT_EQ(withSite->SetSite(nullptr), S_OK);
  // Starts as a non-null value, so the check below shows that a failing GetSite also clears the
  // caller's pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(withSite->GetSite(IID_IServiceProvider, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
}

TEST_F(Band, InputObjectAnswersAsTheBandKeepsNoFocusOfItsOwn) {
  EmulatedBrowser browser;
  ASSERT_EQ(browser.openBand(kBandClsid), S_OK);
  auto* input = browser.bandAs<IInputObject>();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->UIActivateIO(TRUE, nullptr), S_FALSE);
  EXPECT_EQ(input->TranslateAcceleratorIO(nullptr), S_FALSE);
  EXPECT_EQ(input->HasFocusIO(), S_FALSE);
  HWND container = nullptr;
  browser.bandAs<IOleWindow>()->GetWindow(&container);
  // The answer follows the window that has the focus: S_OK with the focus on the container, and
  // S_FALSE again once it moves to the band area, the container's parent.
  SetFocus(container);
  EXPECT_EQ(input->HasFocusIO(), S_OK);
  SetFocus(browser.bandArea());
  EXPECT_EQ(input->HasFocusIO(), S_FALSE);

  // Starts at 9 so that the 0 expected below must have been written by the call.
  UINT count = 9;
  auto* dispatch = browser.bandAs<IDispatch>();
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
}
