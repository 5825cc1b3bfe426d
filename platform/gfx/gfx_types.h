#pragma once
// Vocabulary of the software graphics device: colours, rectangles, row-vector affine
// matrices, pixel formats, interpolation and composite modes, and the result codes the
// device reports. Drawing code above the platform layer speaks only these terms.
#include <cmath>
#include <cstdint>

#include "platform/win/types.h"

namespace plat::gfx {

// Result codes of the device (the Direct3D and Direct2D values the callers' failure paths test for).
constexpr HRESULT kDeviceRemoved = static_cast<HRESULT>(0x887A0005u);   // device removed
constexpr HRESULT kDeviceReset = static_cast<HRESULT>(0x887A0007u);     // device reset
constexpr HRESULT kRecreateTarget = static_cast<HRESULT>(0x8899000Cu);  // target must be re-created
constexpr HRESULT kWrongResourceDomain = static_cast<HRESULT>(0x88990015u);  // object of another device
constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT kMaxTextureSizeExceeded = static_cast<HRESULT>(0x8899000Fu);
constexpr HRESULT kWrongState = static_cast<HRESULT>(0x88990001u);  // BeginDraw/EndDraw out of order

// Largest side of a bitmap the device accepts.
constexpr uint32_t kMaxBitmapSide = 16384;

enum class PixelFormat : uint8_t {
  Bgra8Premultiplied = 0,     // 8-bit B, G, R, A in memory, alpha premultiplied
  RgbaHalfPremultiplied = 1,  // IEEE half R, G, B, A in memory, alpha premultiplied
};

inline uint32_t BytesPerPixel(PixelFormat f) { return f == PixelFormat::RgbaHalfPremultiplied ? 8u : 4u; }

enum class Interpolation : uint8_t {
  NearestNeighbor = 0,
  Linear = 1,
  Cubic = 2,
  HighQualityCubic = 3,
};

enum class CompositeMode : uint8_t { SourceOver = 0, SourceCopy = 1 };
enum class AntialiasMode : uint8_t { PerPrimitive = 0, Aliased = 1 };

struct ColorF {
  float r = 0, g = 0, b = 0, a = 1;
};

struct RectF {
  float left = 0, top = 0, right = 0, bottom = 0;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
};

struct SizeF {
  float width = 0, height = 0;
};

struct PointF {
  float x = 0, y = 0;
};

struct SizeU {
  uint32_t width = 0, height = 0;
};

// Row-vector affine matrix: a point (x, y) maps to (x*m11 + y*m21 + dx, x*m12 + y*m22 + dy).
struct Matrix {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

  static Matrix Identity() { return {}; }
  static Matrix Translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Matrix Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Scale about a centre point.
  static Matrix Scale(float sx, float sy, float cx, float cy) { return {sx, 0, 0, sy, cx - sx * cx, cy - sy * cy}; }

  // this followed by b (a point goes through this first).
  Matrix Then(const Matrix& b) const {
    return {m11 * b.m11 + m12 * b.m21,       m11 * b.m12 + m12 * b.m22,       m21 * b.m11 + m22 * b.m21,
            m21 * b.m12 + m22 * b.m22,       dx * b.m11 + dy * b.m21 + b.dx, dx * b.m12 + dy * b.m22 + b.dy};
  }
  void Map(float x, float y, float& ox, float& oy) const {
    ox = x * m11 + y * m21 + dx;
    oy = x * m12 + y * m22 + dy;
  }
  bool IsIdentity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0; }
};

inline bool operator==(const Matrix& a, const Matrix& b) {
  return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22 && a.dx == b.dx && a.dy == b.dy;
}

// Opaque identity of a display output (the layer's screen object); null for none.
using MonitorHandle = const void*;

}  // namespace plat::gfx
