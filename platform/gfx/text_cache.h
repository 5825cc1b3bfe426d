#pragma once
// Laid-out text kept between frames: a view that draws the same labels every frame (a grid
// of file names, a header) shapes each once instead of on every draw. An entry is keyed by
// everything its layout depends on: the text, the format's font, alignment, wrap and
// trimming, and the box width; the box's place and height only move the finished layout.
#include <QRectF>
#include <QTextLayout>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gfx/device_context.h"

namespace plat::gfx {

struct LaidOutText {
  std::wstring text;
  TextFormat format;
  float width = 0;
  uint64_t hash = 0;
  std::unique_ptr<QTextLayout> layout;  // lines placed for the box width
  QRectF bounds;                        // the layout's bounding rectangle
};

class TextLayoutCache {
 public:
  explicit TextLayoutCache(size_t capacity) : capacity_(capacity) {}
  // The layout of `text` in `format` for a box `width` wide, made by `make` when missing.
  template <typename Make>
  const LaidOutText& Get(const std::wstring& text, const TextFormat& format, float width, Make&& make) {
    const uint64_t h = Hash(text, format, width);
    const auto hit = index_.find(h);
    if (hit != index_.end()) {
      LaidOutText& e = *hit->second;
      if (Same(e, text, format, width)) {
        entries_.splice(entries_.begin(), entries_, hit->second);
        return e;
      }
      entries_.erase(hit->second);  // another text with the same hash: the newer one stays
      index_.erase(hit);
    }
    if (entries_.size() >= capacity_ && !entries_.empty()) {
      index_.erase(entries_.back().hash);
      entries_.pop_back();
    }
    entries_.emplace_front();
    LaidOutText& e = entries_.front();
    e.text = text;
    e.format = format;
    e.width = width;
    e.hash = h;
    make(e);
    index_[h] = entries_.begin();
    return e;
  }
  size_t Size() const { return entries_.size(); }
  void Clear() {
    index_.clear();
    entries_.clear();
  }

 private:
  static uint64_t Hash(const std::wstring& text, const TextFormat& f, float width);
  static bool Same(const LaidOutText& e, const std::wstring& text, const TextFormat& f, float width);

  size_t capacity_;
  std::list<LaidOutText> entries_;  // most recent first
  std::unordered_map<uint64_t, std::list<LaidOutText>::iterator> index_;
};

}  // namespace plat::gfx
