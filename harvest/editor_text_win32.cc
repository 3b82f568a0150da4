#include "harvest/editor_text.h"

namespace harvest {

// Notepad keeps the mark when it saves, so the list stays UTF-8 as the seller edits it.
std::string_view EditorTextMark() { return "\xEF\xBB\xBF"; }

}  // namespace harvest
