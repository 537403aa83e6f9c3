// The browser's automation object and its page's document and elements, with
// the methods the add-in and the installers call, in the platform's order.
// The identifiers are this platform's own.
#pragma once
#include "platform/com/Com.h"

inline constexpr IID IID_IWebBrowser2{0x76C44002, 0xE6E2, 0x42A6, {0xB8, 0xED, 0x36, 0xEF, 0xA5, 0x13, 0x0A, 0xBE}};
inline constexpr IID IID_IHTMLDocument2{0x30BD6CB4, 0xA0F2, 0x4FCD, {0xA6, 0x5E, 0x51, 0xC1, 0xE6, 0x99, 0x92, 0x97}};
inline constexpr IID IID_IHTMLDocument3{0xB9FB1BAE, 0xC663, 0x4AB8, {0x8A, 0x4A, 0x67, 0x0E, 0x20, 0xE4, 0xEF, 0xB9}};
inline constexpr IID IID_IHTMLElement{0x856DABF2, 0xECD3, 0x40DF, {0x96, 0x6A, 0xFE, 0x46, 0x1F, 0x0C, 0x7E, 0x90}};
inline constexpr IID IID_IHTMLElement2{0xD0235975, 0xCEFF, 0x4945, {0x9B, 0x31, 0xDC, 0x30, 0x16, 0xD2, 0x16, 0x4F}};
inline constexpr IID IID_IHTMLElementCollection{
    0x6A1F3B52, 0x24C9, 0x4E7D, {0x8B, 0x05, 0xC3, 0x9E, 0x71, 0x4A, 0xD2, 0x60}};
inline constexpr IID IID_IHTMLStyle{0x4C8E2D71, 0x95B3, 0x4F0A, {0xA6, 0x1D, 0x3B, 0x72, 0xE0, 0x5C, 0x98, 0x14}};
inline constexpr IID IID_IHTMLCurrentStyle{
    0xB73E6A05, 0x1D42, 0x4C98, {0x9E, 0x27, 0x50, 0xAF, 0x83, 0x16, 0xC4, 0xDB}};
inline constexpr IID IID_IHTMLFrameElement3{
    0x5A0C7E19, 0xB3D4, 0x4E62, {0x8F, 0x17, 0x29, 0x6B, 0xD0, 0x4A, 0x83, 0xC5}};
inline constexpr IID IID_IHTMLRect{0x2E95C7D3, 0x6B80, 0x4A1F, {0xB4, 0x3C, 0x81, 0x0D, 0x5E, 0xF2, 0x67, 0xA9}};
// The service of a band's site that gives the browser's automation object.
inline constexpr GUID SID_SWebBrowserApp{0x940B6CA1, 0x6ED1, 0x4937, {0xA0, 0x02, 0xE3, 0xE1, 0x34, 0x66, 0x5E, 0x39}};
// The browser's application class (a local server).
inline constexpr CLSID CLSID_InternetExplorer{
    0x9626B02D, 0x10DE, 0x40D9, {0xAD, 0xC7, 0xE4, 0x7F, 0x11, 0x69, 0xCD, 0x19}};

using SHANDLE_PTR = LONG_PTR;

// Navigate2 flags.
constexpr int32_t navOpenInNewTab = 0x0800;

// The browser cannot answer now: its page waits for the user to answer one
// of its script's dialogs (alert, confirm, prompt).
constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = static_cast<HRESULT>(0x8001010Au);

// An element's own (inline) style.
struct IHTMLStyle : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLStyle;
  // All of it as declarations ("position: relative; top: auto !important;").
  // Setting it returns once the page shows the change.
  virtual HRESULT put_cssText(BSTR text) = 0;
  virtual HRESULT get_cssText(BSTR* text) = 0;

protected:
  ~IHTMLStyle() = default;
};

// The style an element is shown with, all style sheets applied.
struct IHTMLCurrentStyle : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLCurrentStyle;
  virtual HRESULT get_position(BSTR* position) = 0;
  // The offsets as the style sheets give them (a string VARIANT): "auto"
  // where none is given.
  virtual HRESULT get_top(VARIANT* top) = 0;
  virtual HRESULT get_bottom(VARIANT* bottom) = 0;
  virtual HRESULT get_left(VARIANT* left) = 0;
  virtual HRESULT get_right(VARIANT* right) = 0;
  // The height as the style sheets give it, units kept ("100vh", "50%",
  // "calc(100vh - 60px)"); "auto" where none is given. The least and the
  // most height likewise.
  virtual HRESULT get_height(VARIANT* height) = 0;
  virtual HRESULT get_minHeight(VARIANT* height) = 0;
  virtual HRESULT get_maxHeight(VARIANT* height) = 0;
  // What the element does with content beyond its box on each axis, as the
  // page shows it: "visible", "hidden", "clip", "scroll" or "auto".
  virtual HRESULT get_overflowX(BSTR* overflow) = 0;
  virtual HRESULT get_overflowY(BSTR* overflow) = 0;

protected:
  ~IHTMLCurrentStyle() = default;
};

// An element's box in the coordinates of the page's window.
struct IHTMLRect : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLRect;
  virtual HRESULT get_left(LONG* left) = 0;
  virtual HRESULT get_top(LONG* top) = 0;
  virtual HRESULT get_right(LONG* right) = 0;
  virtual HRESULT get_bottom(LONG* bottom) = 0;

protected:
  ~IHTMLRect() = default;
};

struct IHTMLElement : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLElement;
  virtual HRESULT setAttribute(BSTR name, VARIANT value, LONG flags) = 0;
  virtual HRESULT get_style(IHTMLStyle** style) = 0;
  // The element's parent element; S_FALSE and null for the root element.
  virtual HRESULT get_parentElement(IHTMLElement** parent) = 0;
  // The element's name in upper case ("IFRAME").
  virtual HRESULT get_tagName(BSTR* name) = 0;

protected:
  ~IHTMLElement() = default;
};

struct IHTMLElement2 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLElement2;
  virtual HRESULT get_clientHeight(LONG* height) = 0;
  virtual HRESULT get_clientWidth(LONG* width) = 0;
  virtual HRESULT get_scrollHeight(LONG* height) = 0;
  virtual HRESULT get_scrollWidth(LONG* width) = 0;
  virtual HRESULT put_scrollTop(LONG top) = 0;
  virtual HRESULT get_scrollTop(LONG* top) = 0;
  virtual HRESULT put_scrollLeft(LONG left) = 0;
  virtual HRESULT get_scrollLeft(LONG* left) = 0;
  virtual HRESULT get_currentStyle(IHTMLCurrentStyle** style) = 0;
  virtual HRESULT getBoundingClientRect(IHTMLRect** rect) = 0;
  // The widths of the element's left and top borders: where its client
  // area begins inside its box.
  virtual HRESULT get_clientLeft(LONG* left) = 0;
  virtual HRESULT get_clientTop(LONG* top) = 0;

protected:
  ~IHTMLElement2() = default;
};

// A frame element (frame or iframe).
struct IHTMLFrameElement3 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLFrameElement3;
  // The document the frame shows; S_FALSE and null where the page may not
  // reach it (a document of another site).
  virtual HRESULT get_contentDocument(IDispatch** document) = 0;

protected:
  ~IHTMLFrameElement3() = default;
};

// The elements of a document, in document order.
struct IHTMLElementCollection : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLElementCollection;
  virtual HRESULT get_length(LONG* length) = 0;
  // The element at the index `name` holds (a VT_I4); `index` is unused here.
  virtual HRESULT item(VARIANT name, VARIANT index, IDispatch** element) = 0;

protected:
  ~IHTMLElementCollection() = default;
};

struct IHTMLDocument2 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLDocument2;
  virtual HRESULT get_body(IHTMLElement** body) = 0;
  virtual HRESULT get_all(IHTMLElementCollection** all) = 0;
  // The element shown at (x, y) of the document's window; S_FALSE and null
  // where none is.
  virtual HRESULT elementFromPoint(LONG x, LONG y, IHTMLElement** element) = 0;

protected:
  ~IHTMLDocument2() = default;
};

struct IHTMLDocument3 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IHTMLDocument3;
  virtual HRESULT get_documentElement(IHTMLElement** root) = 0;
  // The element whose scrolling is the document's (the body or the root
  // element, by the document's rendering mode); S_FALSE and null where the
  // document names none.
  virtual HRESULT get_scrollingElement(IHTMLElement** element) = 0;

protected:
  ~IHTMLDocument3() = default;
};

struct IWebBrowser2 : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_IWebBrowser2;
  virtual HRESULT get_Document(IDispatch** document) = 0;
  virtual HRESULT get_LocationName(BSTR* name) = 0;
  virtual HRESULT get_LocationURL(BSTR* url) = 0;
  virtual HRESULT Quit() = 0;
  virtual HRESULT get_HWND(SHANDLE_PTR* window) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
  virtual HRESULT Navigate2(VARIANT* url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                            VARIANT* headers) = 0;
  virtual HRESULT ShowBrowserBar(VARIANT* clsid, VARIANT* show, VARIANT* size) = 0;
  // Whether the browser is still fetching something for its page.
  virtual HRESULT get_Busy(VARIANT_BOOL* busy) = 0;

protected:
  ~IWebBrowser2() = default;
};

namespace ol::com {

// IDispatch for an object whose dispatch interface has no members of its own.
template <typename Base> class NoMembersDispatch : public Base {
public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, IUnknown** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT GetIDsOfNames(REFIID, char16_t**, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; ids && i < count; ++i)
      ids[i] = -1;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, void*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

} // namespace ol::com
