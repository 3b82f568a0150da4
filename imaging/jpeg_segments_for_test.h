// imaging/jpeg_segments_for_test.h: reads the marker segments of a JPEG file, so tests
// can check what an encoder wrote (frame type, components, tables, APPn blocks)
// without going through the decoder that is under test. Tests only.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imaging::testing {

struct Segment {
  unsigned char marker = 0;  // the byte after 0xFF: 0xE0 APP0, 0xC0 SOF0, 0xDB DQT, ...
  std::string payload;       // without the marker and the length field
};

// The segments from SOI up to and including SOS; nullopt when the bytes do not
// start with SOI or a segment runs past the end.
inline std::optional<std::vector<Segment>> JpegSegments(std::string_view jpeg) {
  if (jpeg.size() < 2 || jpeg.substr(0, 2) != "\xFF\xD8") return std::nullopt;
  std::vector<Segment> segments;
  std::size_t at = 2;
  while (true) {
    if (at + 4 > jpeg.size() || static_cast<unsigned char>(jpeg[at]) != 0xFF) {
      return std::nullopt;
    }
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t length = static_cast<unsigned char>(jpeg[at + 2]) * 256u +
                               static_cast<unsigned char>(jpeg[at + 3]);
    if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
    segments.push_back({marker, std::string(jpeg.substr(at + 4, length - 2))});
    if (marker == 0xDA) return segments;
    at += 2 + length;
  }
}

inline const Segment* FindSegment(const std::vector<Segment>& segments,
                                  unsigned char marker) {
  for (const Segment& segment : segments) {
    if (segment.marker == marker) return &segment;
  }
  return nullptr;
}

// The 8-bit quantisation tables of the DQT segments, by table number, in natural
// (row by row) order; tables a file does not define stay empty.
inline std::array<std::vector<int>, 4> QuantTables(const std::vector<Segment>& segments) {
  static constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18,
                                      11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20,
                                      13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43,
                                      36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45,
                                      38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  std::array<std::vector<int>, 4> tables;
  for (const Segment& segment : segments) {
    if (segment.marker != 0xDB) continue;
    const std::string& p = segment.payload;
    for (std::size_t at = 0; at + 65 <= p.size(); at += 65) {
      const int id = static_cast<unsigned char>(p[at]) & 3;
      if ((static_cast<unsigned char>(p[at]) >> 4) != 0) break;  // 16-bit: not ours
      std::vector<int>& table = tables[id];
      table.assign(64, 0);
      for (int k = 0; k < 64; ++k) {
        table[kZigzag[k]] = static_cast<unsigned char>(p[at + 1 + k]);
      }
    }
  }
  return tables;
}

// `jpeg` with its last scan (from its SOS marker to the EOI marker that ends the
// file) repeated `extra` more times: a picture that costs a full pass per scan.
inline std::string RepeatLastScan(const std::string& jpeg, int extra) {
  const std::size_t sos = jpeg.rfind("\xFF\xDA");
  const std::size_t eoi = jpeg.rfind("\xFF\xD9");
  if (sos == std::string::npos || eoi == std::string::npos || eoi < sos) return jpeg;
  std::string repeated = jpeg.substr(0, eoi);
  for (int i = 0; i < extra; ++i) repeated += jpeg.substr(sos, eoi - sos);
  return repeated + jpeg.substr(eoi);
}

}  // namespace imaging::testing
