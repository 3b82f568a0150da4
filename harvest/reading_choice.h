// harvest/reading_choice.h: which reading of a product page stands when the browser
// may read it beside the plain client. Which pages go to the browser at all is
// browser_use.h's; these say how a plain fetch counts for that choice and which of
// the two readings a product then goes on with. Pure; any thread.
#pragma once

#include <optional>

#include "harvest/browser_use.h"
#include "harvest/read_page.h"

namespace harvest {

// How the plain fetch ended, for LoadInBrowser: `plain` is its reading, none when the
// fetch failed or gave no success status; `fetched` whether it was made at all.
PlainPage ClassifyPlain(const std::optional<PageReading>& plain, bool fetched);

// Whether the browser's window waits for a person to pass a robot check: with
// BrowserUse::kVisible, when the plain reading gave nothing or the robot check.
bool WaitsForPerson(BrowserUse use, const std::optional<PageReading>& plain);

enum class DocumentChoice {
  kKeepPlain,       // the plain reading stands
  kTakeDocument,    // the plain fetch gave no reading: the document's stands, whatever it is
  kBetterDocument,  // the document gives a product the plain reading did not
};

// When the site API's answer gave no product: the browser's `document` (read as a
// plain page is) against the plain reading. The document is better when it gives a
// product and the plain reading gave none or only the client-rendered shell, and the
// document itself is more than that shell.
DocumentChoice ChooseDocument(const std::optional<PageReading>& plain,
                              const PageReading& document);

}  // namespace harvest
