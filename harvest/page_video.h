// harvest/page_video.h: the address of a product's video, as a page names it. Pages
// rendered by a browser (2024-) carry it twice: a schema.org VideoObject whose
// contentUrl names the MP4 itself, and the player's <video> with its <source>
// elements (the same MP4 with "?from=chrome", and an h265 variant beside it). The
// runParams module pages of 2020-2023 name only the video's owner and id
// (imageModule.videoUid, imageModule.videoId), from which the address is built. Pure;
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace harvest {

// The video address `page` names, "//" completed to https, "&amp;" decoded, only http
// and https ones; empty when it names none. A field that names the address beats the
// player: the first contentUrl of a VideoObject in a <script type="application/ld+json">
// element, else the <video>'s own src or its first <source> whose address is no h265
// variant ("definition=h265"), else its first <source>. The address is given as the
// page wrote it, an HLS playlist (".m3u8") too: the harvest tells it apart.
std::string PageVideo(std::string_view page);

// True when `address`'s path (before any "?" or "#") ends in ".m3u8" (ASCII case
// ignored): an HLS playlist, not one video file.
bool IsHlsAddress(std::string_view address);

// "https://cloud.video.taobao.com/play/u/<uid>/p/1/e/6/t/10301/<id>.mp4", the MP4 of a
// module page's videoUid and videoId; empty unless both are non-empty and all digits.
std::string ModuleVideo(std::string_view video_uid, std::string_view video_id);

}  // namespace harvest
