// The texts the window shows of its own, beside the engine's messages (messages.h), exactly as
// the user reads them: the shared rules' (user_texts.h, also the Win32 window's), as Qt takes
// them.
#pragma once

#include <QString>
#include <string_view>

#include "user_texts.h"

namespace window_texts {

using window_rules::kAskStop;
using window_rules::kAskStopTitle;
using window_rules::kDecouperTip;
using window_rules::kJoindreTip;
using window_rules::kNo;
using window_rules::kNotNumeric;
using window_rules::kNotNumericTitle;
using window_rules::kYes;

// A text of the engine or the window as Qt takes it.
inline QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace window_texts
