/*
 * Maps the run's enumerations to fixed names, and picture kinds and harvest targets back from
 * them. The reverse lookups search by calling the forward functions, so each spelling is written
 * once. Every switch is followed by a fallback return for a value outside the enumerators.
 */
#include "harvest/run_events.h"

namespace harvest {

// Without a default label, compilers can warn when a new enumerator has no case here. The views
// point at string literals, so they stay valid for the whole program.
std::string_view FormatName(PageFormat format) {
  switch (format) {
    case PageFormat::kLegacy: return "legacy";
    case PageFormat::kModule: return "module";
    case PageFormat::kComponent: return "component";
    case PageFormat::kUpper: return "upper";
    case PageFormat::kDcData: return "dcdata";
    case PageFormat::kSiteApi: return "site-api";
  }
  return "legacy";
}

std::string FileNameOf(const base::SystemPath& file) {
  const std::string path = file.ToUtf8();
  // For "a/b.jpg" rfind gives 1 and the name starts at 2. Without a slash, npos + 1 wraps to 0 and
  // the whole text is returned; a path ending in "/" gives an empty name.
  return path.substr(path.rfind('/') + 1);
}

std::string FileNameOf(const PictureDone& picture) { return FileNameOf(picture.file); }

std::string_view KindName(PictureKind kind) {
  switch (kind) {
    case PictureKind::kSku: return "sku";
    case PictureKind::kMain: return "main";
    case PictureKind::kDesc: return "desc";
    case PictureKind::kVideo: return "video";
  }
  return "main";
}

std::optional<PictureKind> KindFromName(std::string_view name) {
  // A new kind must be added to this list as well as to KindName, or its name will not be read
  // back. The match is exact: "Main" gives nullopt.
  for (PictureKind kind :
       {PictureKind::kSku, PictureKind::kMain, PictureKind::kDesc, PictureKind::kVideo})
    if (name == KindName(kind)) return kind;
  return std::nullopt;
}

std::string_view WayName(PictureWay way) {
  switch (way) {
    case PictureWay::kAsItCame:
      return "as-it-came";
    case PictureWay::kCoefficients:
      return "coefficients";
    case PictureWay::kReencoded:
      return "re-encoded";
  }
  return "re-encoded";
}

// RunCsv writes these names into its outcome column, so changing one changes the files users get.
std::string_view OutcomeName(ItemOutcome outcome) {
  switch (outcome) {
    case ItemOutcome::kHarvested: return "harvested";
    case ItemOutcome::kPartial: return "partial";
    case ItemOutcome::kInvalid: return "invalid";
    case ItemOutcome::kFailed: return "failed";
    case ItemOutcome::kBlocked: return "blocked";
    case ItemOutcome::kNotFound: return "not-found";
    case ItemOutcome::kUnrecognised: return "unrecognised";
    case ItemOutcome::kSkipped:
      return "skipped";
  }
  return "failed";
}

// The result is a character, '2' for kAll, not the number 2, and does not depend on the
// enumerators' numeric values.
char ModeDigit(HarvestTarget target) {
  switch (target) {
    case HarvestTarget::kMain: return '0';
    case HarvestTarget::kDescription: return '1';
    case HarvestTarget::kAll: return '2';
    case HarvestTarget::kVideo: return '3';
  }
  return '0';
}

const char* ModeName(HarvestTarget target) {
  switch (target) {
    case HarvestTarget::kMain: return "main";
    case HarvestTarget::kDescription: return "desc";
    case HarvestTarget::kAll: return "all";
    case HarvestTarget::kVideo: return "video";
  }
  return "main";
}

// Comparing a string_view with ModeName's pointer compares the text: "desc" gives kDescription,
// while "description" gives nullopt.
std::optional<HarvestTarget> ModeFromName(std::string_view name) {
  for (const HarvestTarget target : {HarvestTarget::kMain, HarvestTarget::kDescription,
                                     HarvestTarget::kAll, HarvestTarget::kVideo})
    if (name == ModeName(target)) return target;
  return std::nullopt;
}

}  // namespace harvest
