// harvest/harvest_target.h: which pictures a run harvests, and how it reads the pages.
#pragma once

#include <optional>
#include <string_view>

namespace harvest {

// kMain: the main and the SKU pictures; kDescription: the description pictures; kAll:
// all three, and in today's reading the product's video too; kVideo: the video alone
// (today's reading only). The mode digit of a prepared job-list line ("0", "1", "2",
// "3") is made and read only by ModeDigit and the item-line code.
enum class HarvestTarget { kMain, kDescription, kAll, kVideo };

// "0", "1", "2" or "3".
char ModeDigit(HarvestTarget target);
// The mode's name as the command line and the window's settings write it: "main",
// "desc", "all" or "video"; and back, nullopt for any other text.
const char* ModeName(HarvestTarget target);
std::optional<HarvestTarget> ModeFromName(std::string_view name);

// kCurrent reads today's marketplace (https, page formats since 2019, robot checks);
// kLegacy keeps the classic pages, addresses and requests exactly.
enum class Reading { kCurrent, kLegacy };

}  // namespace harvest
