/*
 * Decides, before a product costs any request, whether it goes on. Each check returns true and
 * leaves `end` alone, or writes the ending through EndItem and returns false, so the caller stops
 * at the first false with `end` ready to report.
 */
#include "harvest/item_checks.h"

#include <optional>

#include "harvest/item_end.h"
#include "harvest/picture_address.h"

namespace harvest {

bool CheckLine(const ItemLine& line, ItemEnded& end) {
  // Asked first: ReadItemLine reads no field of such a line, so a later check would blame a
  // missing address.
  if (line.too_long) {
    EndItem(end, ItemOutcome::kInvalid,
            "the line is longer than " + std::to_string(kMaxItemLineBytes) + " bytes",
            base::Cause::kBadAddress);
    return false;
  }
  // The place is 0-based and the text counts from 1: a control byte at place 0 is told as byte 1.
  if (line.control_byte) {
    EndItem(
        end, ItemOutcome::kInvalid,
        "the line holds a control byte at byte " + std::to_string(*line.control_byte + 1),
        base::Cause::kBadAddress);
    return false;
  }
  if (!line.address) {
    EndItem(end, ItemOutcome::kInvalid, "the line holds no address",
            base::Cause::kNoAddress);
    return false;
  }
  if (!IsWebAddress(*line.address)) {
    EndItem(end, ItemOutcome::kInvalid,
            "the address is not an http or https address: " + *line.address,
            base::Cause::kBadAddress);
    return false;
  }
  // An absent id passes here and is left to CheckItemId. The fields are UTF-8 by now whatever the
  // job list was in, hence kCurrent: the GBK rules would misread their bytes.
  if (const std::optional<std::string> problem =
          line.item_id ? ItemIdProblem(*line.item_id, Reading::kCurrent) : std::nullopt) {
    EndItem(end, ItemOutcome::kInvalid,
            "the item id \"" + *line.item_id +
                "\" would not name a folder of its own: " + *problem,
            base::Cause::kNoItemId);
    return false;
  }
  return true;
}

bool CheckItemId(const ItemLine& line, Reading reading, ItemEnded& end) {
  if (line.sequence && line.item_id) return true;
  EndItem(end, ItemOutcome::kInvalid,
          reading == Reading::kLegacy
              ? "the address holds no item id (item/<id>/)"
              : "the address gives no item id (neither item/<id>/ nor "
                "/item/<digits>.html)",
          base::Cause::kNoItemId);
  return false;
}

bool NeedsHarvest(const ProductRepeat* repeat, ItemEnded& end) {
  // No records, or a record without a skip cause, both mean harvest.
  const std::optional<std::string> done = repeat ? repeat->SkipCause() : std::nullopt;
  if (!done) return true;
  EndItem(end, ItemOutcome::kSkipped, *done, base::Cause::kDoneBefore);
  return false;
}

bool HostOpen(const BlockedHosts& blocked, const std::string& host, ItemEnded& end) {
  // The line number goes along because only a block met by an earlier line holds this one back.
  if (!blocked.HoldsBack(host, end.line)) return true;
  // Tells this product from one that met the robot check itself, as both end kBlocked.
  end.held_back = true;
  EndItem(end, ItemOutcome::kBlocked,
          "not fetched: " + host + " answered an earlier product with its robot check",
          base::Cause::kRobotCheck);
  return false;
}

}  // namespace harvest
