// tools/demo_store.h: a small fake marketplace on 127.0.0.1, so that the demo, the
// end-to-end tests and the benchmarks harvest real pages and pictures without the
// internet. Its bundled catalogue has pages in the legacy format (the SKU list, the
// main-picture list and the description address the legacy reader cuts by) and in today's
// formats (runParams with modules or components, the client-rendered shell), and one
// robot-check page; description pages hold <img src> tags, and pictures are photo-like
// JPEGs made at start-up, the same bytes on every run. Every address a page names
// points at the store itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tools {

struct StoreOptions {
  // 0: the bundled demo catalogue, a handful of products with Chinese UTF-8 pages, one
  // of each case the harvest must handle. N > 0: N plain products, for tests and
  // benchmarks.
  int products = 0;
  // Generated catalogues only: split over the SKU, main and description sections.
  int pictures_per_product = 18;
  // Width and height of every big picture, in pixels (both catalogues).
  int picture_size = 800;
  // Each response waits this long before it is sent, as a slow network would.
  int delay_ms = 0;
  // Requests served at once; 0: enough for one product per processor.
  int threads = 0;
};

// One product of the catalogue, as a harvest of its page sees it.
struct DemoProduct {
  std::string item_id;  // ASCII; the harvest's folder name
  // "/item/<item_id>/<number>.html" for the legacy format, "/item/<item_id>.html" (the
  // id all digits) for today's formats and the robot check.
  std::string page_path;
  // The page's format as the harvest's events name it: "legacy", "module",
  // "component" or "dcdata"; "robot-check" for the robot-check page; "site-api" for a
  // shell whose script asks the store's stand-in of the site API after load: read
  // through a browser it names all three kinds, read plainly it is "dcdata" with its
  // main pictures only.
  std::string format = "legacy";
  // The picture addresses the page names in its SKU list, main-picture list and
  // description page: each pass's match count, so a mode-2 harvest writes files 1..n
  // of each prefix, minus `missing_file`.
  int sku = 0, main = 0, desc = 0;
  bool has_sku_list = true, has_desc_url = true;
  // The page address answers 404: the harvest writes only its failure line.
  bool page_fails = false;
  // The page is the robot check (HTTP 200): the harvest reports the product blocked
  // and writes no picture. It is the catalogue's last line, so no other product is held
  // back by it.
  bool blocked = false;
  // The page's player names a product video the store serves as a small MP4 (the
  // runParams formats), which a harvest of today's reading with every kind stores as
  // "[D]VIDEO_001.mp4".
  bool has_video = false;
  // The one file name (e.g. "[A]Main_002.jpg") whose picture address answers 404, so
  // the harvest leaves its number unused; empty when every picture is served.
  std::string missing_file;
};

// Serves the catalogue from a background thread until Stop or destruction. The
// catalogue and its pictures are made by the constructor; pages name the port, so
// their text is fixed by Start. Start, Stop and the destructor belong to one thread;
// the accessors may be called from any thread once Start has returned.
class DemoStore {
 public:
  explicit DemoStore(StoreOptions options = {});
  ~DemoStore();
  DemoStore(const DemoStore&) = delete;
  DemoStore& operator=(const DemoStore&) = delete;

  // Listens on 127.0.0.1 at `port` (0 picks a free one). Fails with kNetwork when the
  // port cannot be bound, kInvalidArgument when the store is already running.
  base::Result<void> Start(int port = 0);
  // Pages name their pictures at `base` (scheme, host and port, such as a proxy's
  // "https://127.0.0.1:8443") instead of at the store itself; the paths stay the same.
  // Call before Start.
  void SetPictureBase(std::string base);
  // The job list and the pages name the pages at `authority` ("127.0.0.1:<port>" of a
  // proxy in front of the store) instead of at the store itself. Call before Start.
  void SetPageAuthority(std::string authority);
  // The port listened on; 0 before Start.
  int port() const;
  // Closes the listening socket and waits for the server thread. Idempotent.
  void Stop();

  // "http://127.0.0.1:<port>" (or the page authority) + product.page_path.
  std::string PageUrl(const DemoProduct& product) const;
  // Every product's page address in catalogue order, each line ended by CR LF: the
  // contents of a job list for this store.
  std::string JobList() const;
  const std::vector<DemoProduct>& products() const;
  // The served bytes of every picture address the pages name, in catalogue and page
  // order (SKU, main, description), one entry per address; addresses that answer 404
  // are left out. Views into the store, valid while it lives.
  std::vector<std::string_view> PictureBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tools
