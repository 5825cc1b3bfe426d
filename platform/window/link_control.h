#pragma once
// The link control of template dialogs: class "SysLink" (by name in a template). Its text is
// markup with one link, `<a href="ADDRESS">SHOWN</a>` (or `<a>SHOWN</a>`, whose address is the
// shown text); text around the link shows as plain text. A click on the link, or Enter while
// the control has the focus, tells the parent WM_NOTIFY NM_CLICK or NM_RETURN with an NMLINK
// whose item holds the address (szUrl) and the link's index 0.
#include "platform/win/types.h"
#include "platform/window/list_view.h"  // NMHDR, NM_CLICK

constexpr UINT NM_RETURN = NM_FIRST - 4;

constexpr size_t L_MAX_URL_LENGTH = 2084;
constexpr size_t MAX_LINKID_TEXT = 48;

struct LITEM {
  UINT mask;
  int iLink;
  UINT state;
  UINT stateMask;
  wchar_t szID[MAX_LINKID_TEXT];
  wchar_t szUrl[L_MAX_URL_LENGTH];
};

struct NMLINK {
  NMHDR hdr;
  LITEM item;
};
