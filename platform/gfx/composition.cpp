/*
 * Decides which swap chain each window shows. One map for the whole process links a window to its
 * chain, and Commit rewrites it from the visual trees of the live targets, so edits to a tree have
 * no effect here until then. SwapChain::Present looks up the same map through WindowsShowing to
 * learn which windows get a new frame. The map holds chains weakly, so being shown does not keep a
 * chain alive.
 */
#include "platform/gfx/composition.h"

#include <QImage>
#include <algorithm>
#include <map>

#include "platform/gfx/device.h"
#include "platform/gfx/gfx_private.h"
#include "platform/gfx/swap_chain_state.h"
#include "platform/gfx/window_bridge.h"

namespace plat::gfx {

namespace {
// What each window shows after the last commit that reached it.
std::map<HWND, std::weak_ptr<SwapChain>>& Shown() {
  static std::map<HWND, std::weak_ptr<SwapChain>> shown;
  return shown;
}

// Depth first, children before the visual's own chain: a root with chain A and children B, C is
// searched as C's subtree, B's subtree, then A. Surface content is not considered, and a null
// visual, such as the root of a target without one, gives null.
std::shared_ptr<SwapChain> FirstChain(const std::shared_ptr<Visual>& v) {
  if (!v) return nullptr;
  // Topmost first: children are kept bottom to top.
  const auto& kids = v->Children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (auto c = FirstChain(*it)) return c;
  return v->ChainContent();
}
}  // namespace

std::shared_ptr<SwapChain> ShownChainOf(HWND hwnd) {
  auto it = Shown().find(hwnd);
  // An entry whose chain has been destroyed reads as null, the same as no entry.
  return it == Shown().end() ? nullptr : it->second.lock();
}

std::vector<HWND> WindowsShowing(const SwapChain* chain) {
  std::vector<HWND> out;
  for (auto& [hwnd, weak] : Shown()) {
    auto c = weak.lock();
    // The test of c keeps an expired entry from matching a null `chain`.
    if (c && c.get() == chain) out.push_back(hwnd);
  }
  return out;
}

CompositionSurface::CompositionSurface(uint64_t domain, uint32_t width, uint32_t height) {
  auto impl = std::make_unique<BitmapImpl>();
  impl->image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
  impl->image.fill(Qt::transparent);
  pixels_ = std::make_shared<Bitmap>(std::move(impl), domain, PixelFormat::Bgra8Premultiplied,
                                     BitmapOptions{true, true});
}

HRESULT CompositionSurface::BeginDraw(BitmapPtr& bitmap, POINT& offset) {
  // Draws cannot nest: a second BeginDraw before EndDraw is refused and leaves both out parameters
  // untouched.
  if (drawing_) return kWrongState;
  drawing_ = true;
  bitmap = pixels_;
  offset = {0, 0};
  return S_OK;
}

HRESULT CompositionSurface::EndDraw() {
  if (!drawing_) return kWrongState;
  drawing_ = false;
  return S_OK;
}

HRESULT Visual::AddVisual(std::shared_ptr<Visual> child, bool insertAbove, const std::shared_ptr<Visual>& reference) {
  if (!child) return E_INVALIDARG;
  if (!reference) {
    if (insertAbove) children_.push_back(std::move(child));
    else children_.insert(children_.begin(), std::move(child));
    return S_OK;
  }
  auto it = std::find(children_.begin(), children_.end(), reference);
  if (it == children_.end()) return E_INVALIDARG;
  // With children A, B and reference A, inserting above gives A, new, B and inserting below gives
  // new, A, B.
  children_.insert(insertAbove ? it + 1 : it, std::move(child));
  return S_OK;
}

HRESULT CompositionDevice::Create(const std::shared_ptr<Device>& device, std::shared_ptr<CompositionDevice>& out) {
  out.reset();
  if (!device) return E_POINTER;
  if (Faults().failComposition) return E_OUTOFMEMORY;
  if (device->GetDeviceRemovedReason() != S_OK) return device->GetDeviceRemovedReason();
  out = std::make_shared<CompositionDevice>();
  out->device_ = device;
  return S_OK;
}

HRESULT CompositionDevice::CreateTargetForHwnd(HWND hwnd, bool topmost, std::shared_ptr<CompositionTarget>& out) {
  out.reset();
  if (!hwnd) return E_INVALIDARG;
  DeviceFaults& f = Faults();
  if (f.failTargetCreate > 0) {
    --f.failTargetCreate;
    return E_FAIL;
  }
  // One target per window at a time, as the composition engine allows.
  for (auto& weak : targets_) {
    auto t = weak.lock();
    // Targets are held weakly, so releasing the old target frees its window for a new one.
    if (t && t->Window() == hwnd) return static_cast<HRESULT>(0x80070005u);
  }
  out = std::make_shared<CompositionTarget>(hwnd, topmost);
  targets_.push_back(out);
  return S_OK;
}

HRESULT CompositionDevice::CreateVisual(std::shared_ptr<Visual>& out) {
  out = std::make_shared<Visual>();
  return S_OK;
}

HRESULT CompositionDevice::CreateSurface(uint32_t width, uint32_t height, PixelFormat format,
                                         std::shared_ptr<CompositionSurface>& out) {
  out.reset();
  if (width == 0 || height == 0 || format != PixelFormat::Bgra8Premultiplied) return E_INVALIDARG;
  out = std::make_shared<CompositionSurface>(device_->Domain(), width, height);
  return S_OK;
}

HRESULT CompositionDevice::Commit() {
  DeviceFaults& f = Faults();
  if (f.failCommit > 0) {
    --f.failCommit;
    return E_FAIL;
  }
  if (device_->GetDeviceRemovedReason() != S_OK) return device_->GetDeviceRemovedReason();
  // Expired targets must go first, because the loop below uses each locked target without a null
  // check.
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](auto& w) { return w.expired(); }), targets_.end());
  for (auto& weak : targets_) {
    auto t = weak.lock();
    auto chain = FirstChain(t->Root());
    // Read before the map changes; afterwards it would equal `chain` and no frame would be sent.
    auto before = ShownChainOf(t->Window());
    if (chain) Shown()[t->Window()] = chain;
    else Shown().erase(t->Window());
    // A newly shown chain brings its last presented frame with it.
    if (chain && chain != before && chain->State()->presentedOnce && Bridge().present)
      Bridge().present(t->Window(), chain->State()->FrontImage());
  }
  // Counts completed commits only; the failures above return earlier.
  ++commits_;
  return S_OK;
}

}  // namespace plat::gfx
