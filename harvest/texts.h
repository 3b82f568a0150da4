// harvest/texts.h: every text the engine shows to the user, in UTF-8 as every text
// inside the engine is, and the same table in GBK for the legacy reading's log.
#pragma once

#include <string>

namespace harvest {

// The causes a log line gives for a product or picture that was not stored, by code
// (harvest/failure_cause.h).
struct CauseTexts {
  std::string http_status;     // "网站返回 HTTP ", then the status
  std::string http_not_found;  // behind a 404 or 410
  std::string http_refused;    // behind a 401 or 403
  std::string http_too_many;   // behind a 429
  std::string http_server;     // behind a 5xx
  std::string time_out;
  std::string no_such_host;
  std::string connection;
  std::string stopped;
  std::string disk_full;
  std::string no_address;
  std::string no_item_id;
  std::string not_a_picture;
  std::string empty;
  std::string cut_short;
  std::string memory;
  std::string too_large;
  std::string bad_address;
  std::string no_font;
  std::string not_found;  // a file or folder
  std::string tls;
  std::string robot_check;
  std::string host_not_answering;
  std::string read_only;
  std::string permission;
  std::string file_in_the_way;
  std::string no_drive;
  std::string broken_picture;
  // As Texts::not_found, unrecognised and skipped.
  std::string no_such_product;
  std::string unrecognised_page;
  std::string done_before;
  // Why the kinds of pictures a mode asks for were not read: no browser read the page,
  // the site API did not answer with the product, or the browser could not read it.
  std::string needs_browser;
  std::string api_failed;
  std::string browser_failed;
  // A line naming a product an earlier line names.
  std::string same_product;
  // What came in place of a description page: the marketplace's busy page, or bytes
  // that are no text.
  std::string marketplace_busy;
  std::string undecodable;
  std::string hls_only;
  std::string not_a_video;
  // Why no browser read a page whose kinds only a browser reads, when one is installed:
  // the seller turned it off, or it cannot start.
  std::string browser_off;
  std::string browser_unusable;
  std::string other;  // followed by the engine's own words
};

// The picture settings' texts: a setting that cannot be used, followed by the value
// as written in “”, and the lines a picture that does not come out as asked adds to
// the log behind its name.
struct PictureTexts {
  std::string setting_preset;
  std::string setting_kinds;
  std::string setting_fit;
  std::string setting_width;
  std::string setting_pad;
  std::string setting_file_size;
  std::string setting_count;
  std::string setting_names;
  std::string setting_on_off;
  std::string setting_unknown;  // followed by the key
  std::string low_resolution;   // then the picture's size, "800x800"
  std::string over_file_size;
  std::string caption_shortened;
  // Behind the name of a picture made as a copy: intro + the file it copies + outro.
  std::string copied_intro;
  std::string copied_outro;
};

struct Texts {
  std::string preparing;              // the first line of every run
  std::string skip_line;              // the one line of a product that failed
  std::string start_intro;            // "==> 开始解析第", then the sequence number
  std::string start_middle;           // "条 - ", then up to 30 bytes of the item id
  std::string start_outro;            // " ……"
  std::string end_intro;              // "==> 解析完第 ", then the sequence number
  std::string end_middle;             // " 条 / 总数 ", then the run's item total
  // The current reading's end line: end_intro + the line + count_intro + products ended
  // so far + count_middle + the run's products + count_outro.
  std::string end_count_intro;
  std::string end_count_middle;
  std::string end_count_outro;
  std::string job_list_hint;          // the one line of a new job list
  std::string caption_label;          // "官网：", opening the caption
  std::string caption_contact_label;  // "/QQ微信:", before the contact number
  std::string no_caption_font;        // once per run when no font can draw the caption

  // Lines of the current reading's outcomes: "第" + sequence number + "条：" + the
  // outcome's text.
  std::string item_intro;    // "第"
  std::string item_outro;    // "条："
  std::string blocked;       // the robot check answered; what the seller can do
  std::string blocked_in_window;  // the same, with the window's commands
  std::string held_back;     // not fetched, because the host blocked an earlier line
  std::string not_found;     // the marketplace's 404 page
  std::string unrecognised;  // a page no reader can read
  // The run's closing line when products were blocked: intro + count + outro.
  std::string blocked_summary_intro;
  std::string blocked_summary_outro;
  std::string blocked_summary_window_outro;
  // The closing line of a run that was stopped (the window's Stop, Ctrl-C).
  std::string stopped;
  // The run's one line when its browser cannot be used: none is installed, or it cannot
  // run safely or broke twice. The run goes on with plain reading.
  std::string browser_missing;
  std::string browser_unusable;
  // "第" + sequence number + "条：" + this, when a page waits in the browser window.
  std::string browser_window;
  // "第" + sequence number + "条：" + these: a product an earlier run harvested whole;
  // one whose description page could not be fetched; then the text behind a product
  // stopped because the save folder's disk is full.
  std::string skipped;
  // "第" + sequence number + "条：" + intro + the line of the same product + outro.
  std::string same_product_intro;
  std::string same_product_outro;
  std::string description_failed;
  // The robot check served in place of the description page: what the seller can do.
  std::string description_blocked;
  // "第" + sequence number + "条：" + one of these + the cause: the kinds of pictures the
  // line's mode asks for that the page as read did not carry.
  // "第" + sequence number + "条：" + intro + count + outro: pictures an earlier run
  // stored that the page no longer shows, moved into the product's removed folder.
  // A dry run's line of a picture, behind its name: what a run would do with it.
  std::string would_fetch;  // then the picture's address
  std::string would_keep;
  std::string would_copy_intro;  // then the file of the same picture, then the outro
  std::string would_copy_outro;
  // A dry run's closing line: intro + products + middle + pictures to fetch + keep_intro
  // + pictures kept + outro.
  std::string dry_run_intro;
  std::string dry_run_middle;
  std::string dry_run_keep;
  std::string dry_run_outro;
  // Behind the outro when a run would copy pictures: intro + their number + outro.
  std::string dry_run_copy_intro;
  std::string dry_run_copy_outro;
  std::string removed_intro;
  std::string removed_outro;
  std::string unread_sku_desc;
  std::string unread_sku;
  std::string unread_desc;
  std::string out_of_room;
  // Behind `unrecognised`, before the path of the page kept for a report.
  std::string page_kept;

  // Once per run when the caption holds characters no installed font can draw:
  // intro + the characters + outro.
  std::string missing_glyphs_intro;
  std::string missing_glyphs_outro;
  // A caption setting that cannot be used, followed by the value as written in “”.
  std::string setting_colour;
  std::string setting_position;
  std::string setting_opacity;
  std::string setting_size;
  std::string setting_unknown;  // followed by the key
  // A caption text too long: intro + the bound + middle + its length + outro.
  std::string setting_text_intro;
  std::string setting_text_middle;
  std::string setting_text_outro;
  // A logo file that cannot be read, followed by its path in “”.
  std::string setting_logo;

  // The current reading's lines of a product by its job-list line: line_intro + the
  // 1-based line number + line_outro open each of them.
  std::string line_intro;      // "[第"
  std::string line_outro;      // "行] "
  std::string item_failed;     // then the cause
  // A product the run's stop ended: "已停止：保存了 ", the pictures stored, then the
  // outro, or when it stored a video the videos' intro, their number and their outro;
  // `item_stopped_none` when it stored nothing.
  std::string item_stopped_intro;
  std::string item_stopped_videos_intro;
  std::string item_stopped_videos_outro;
  std::string item_stopped_outro;
  std::string item_stopped_none;
  std::string picture_failed;  // between the picture's name and the cause
  std::string video_skipped;   // between the video's name and why it was left out
  CauseTexts causes;
  PictureTexts pictures;
};

// The texts, UTF-8. Any thread; made once.
const Texts& UserTexts();

// The same texts in GBK, for the legacy reading's log alone: its lines are GBK bytes,
// as they always were (see LogObserver). Any thread; made once.
const Texts& GbkTexts();

// A line of 37 asterisks; the start and end texts open with it and a CR LF.
inline constexpr char kAsterisks[] = "*************************************";

}  // namespace harvest
