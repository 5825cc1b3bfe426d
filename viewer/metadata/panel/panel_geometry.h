#pragma once
// The metadata panel's lengths at a DPI: width, title bar, rows, margins and the header buttons.
namespace metadata {

// Button centres from the panel's left edge, in D.
inline constexpr float kButtonX[3] = {28.0f, 70.0f, 112.0f};

struct Metrics {
  float d;   // px per D
  float W;   // panel width
  float T;   // title-bar height
  float R;   // row height
  float P;   // side margin
  float cy;  // centre line of the buttons
  float Y0;  // top of the first row
  float r;   // button radius
};

inline Metrics MetricsFor(int dpi) {
  Metrics m{};
  m.d = static_cast<float>(dpi) / 96.0f;
  m.W = static_cast<float>(dpi) * 600.0f / 96.0f;
  m.T = static_cast<float>(dpi) * 58.0f / 144.0f;
  m.R = 19.0f * m.d;
  m.P = 10.0f * m.d;
  m.cy = 4.0f * m.d + m.T + 15.0f * m.d;
  m.Y0 = m.cy + 30.0f * m.d;
  m.r = 15.0f * m.d;
  return m;
}

}  // namespace metadata
