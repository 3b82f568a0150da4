/*
 * Returns an empty mark, so MakeJobList's file begins directly with its hint.
 */
#include "harvest/editor_text.h"

namespace harvest {

std::string_view EditorTextMark() { return {}; }

}  // namespace harvest
