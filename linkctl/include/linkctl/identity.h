#pragma once
// Who the control module is: class ids, program identifiers, type library,
// string resources and version data, as registration records them.
#include "host/registry.h"

#include <string>

namespace linkctl {

inline constexpr char kTypeLibGuid[] = "{0D2710BB-FD4C-471A-9525-FFAC303FC7C1}";
inline constexpr char kDispatchGuid[] = "{42931200-E31F-4420-A123-65C5F72B2716}";
inline constexpr char kEventsGuid[] = "{F018193F-F4AC-4568-B6D2-A12C79D51692}";
inline constexpr char kControlClsid[] = "{0691DA94-C40D-4450-8904-A2F69ADC5E0C}";
inline constexpr char kPropPageClsid[] = "{281E7633-521E-41D7-9BC1-1A2E2676E5F0}";

inline constexpr char kControlProgId[] = "QZ5PARSER.QZ5ParserCtrl.1";
inline constexpr char kPropPageProgId[] = "QZ5PARSER.QZ5ParserPropPage.1";

// The property page's size in dialog units.
inline constexpr int kPropPageWidth = 250;
inline constexpr int kPropPageHeight = 62;

// String resources.
inline constexpr int IDS_QZ5PARSER = 1;
inline constexpr int IDS_QZ5PARSER_PPG = 2;
inline constexpr int IDS_QZ5PARSER_PPG_CAPTION = 200;
// The text of a string resource; empty for an unknown id.
std::string LoadModuleString(int id);

// Insertable control, apartment-threaded, with these status bits: set client
// site first, invisible at run time, activate when visible, inside-out,
// cannot link inside, recompose on resize.
inline constexpr std::uint32_t kMiscStatus = 0x20591;

const host::ModuleInfo& ModuleInfoOf();
// Live objects of this module, for DllCanUnloadNow.
host::ObjectCounter& ModuleObjects();

} // namespace linkctl
